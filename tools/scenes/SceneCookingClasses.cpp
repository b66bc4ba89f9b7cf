#include "SceneCookingClasses.h"

#include "TemplateClasses.h"
#include "game/sequences/GameSequenceActionSchemas.h"
#include "sequences/SequenceClasses.h"

void RegisterSceneCookingClasses()
{
    RegisterTemplateCookingClasses();
    RegisterSequenceClasses();
    RegisterGameSequenceActionSchemas();
}
