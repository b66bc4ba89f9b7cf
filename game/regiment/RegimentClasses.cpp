/*
 * Registers the squad's reflected classes: PathRecord and TransporterUnit can be created through
 * reflection, while Regiment is only described, as its constructor needs a road path.
 */
#include "game/regiment/RegimentClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/gameplay/Tower.h"
#include "game/regiment/PathRecord.h"
#include "game/regiment/Regiment.h"
#include "game/regiment/TransporterUnit.h"
#include "scene/roads/FlagEntity.h"

void RegisterRegimentClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<PathRecord>(),
        CreatableClass<TransporterUnit>(),
        DescribedClass<Regiment>(),
    };
    RegisterClasses(kClasses);
}
