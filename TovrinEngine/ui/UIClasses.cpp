#include "ui/UIClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "ui/UIElement.h"
#include "ui/UIInGameEntity.h"

void RegisterUIClasses()
{
    // The behaviour classes take their schemas' names first (the schema list
    // then keeps them).
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<InGameUIEntity>(),
    };
    RegisterClasses(kBehaviours);
    RegisterUIClassSchemas();
}
