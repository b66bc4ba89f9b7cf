/*
 * Collects the entries of three creatable sound classes in one static table and passes it to
 * RegisterClasses.
 */
#include "sound/SoundClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "sound/SoundEntriesContainer.h"

void RegisterSoundClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<SoundEntryParams>(),
        CreatableClass<SoundEntry>(),
        CreatableClass<SoundEntriesContainer>(),
    };
    RegisterClasses(kClasses);
}
