#include "sequences/SequenceClasses.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceActionRegistration.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"

#include "core/reflection/ClassDescriptor.h"

void RegisterSequenceClasses()
{
    // The system's own classes, then the engine's actions (which also enter
    // the action factory), before any game action registers.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<SequenceSystem>(),
        DescribedClass<Sequence>(),
        DescribedClass<SequenceTrack>(),
    };
    RegisterClasses(kClasses);
    RegisterEngineSequenceActions();
}
