#include "net/NetClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "net/InGameStore.h"

void RegisterNetClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<InGameStoreItemImage>(), CreatableClass<InGameStoreItem>(), CreatableClass<InGameStore>(),
        DescribedClass<InGameBackpackItem>(),   CreatableClass<InGameBackpack>(),
    };
    RegisterClasses(kClasses);
}
