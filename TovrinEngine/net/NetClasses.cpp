/*
 * Hands the store, backpack and player classes to the class registry as one table, in a single
 * call, when RegisterNetClasses runs.
 */
#include "net/NetClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "net/InGameStore.h"
#include "net/Player.h"

void RegisterNetClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<InGameStoreItemImage>(), CreatableClass<InGameStoreItem>(), CreatableClass<InGameStore>(),
        DescribedClass<InGameBackpackItem>(),   CreatableClass<InGameBackpack>(),  DescribedClass<Player>(),
    };
    RegisterClasses(kClasses);
}
