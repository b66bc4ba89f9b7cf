/*
 * Registers the class descriptions that template cooking needs, beginning with core, then scene,
 * SFX, UI and game entities.
 */
#include "TemplateClasses.h"

#include "core/CoreClasses.h"
#include "game/entities/EntityClasses.h"
#include "scene/SceneClasses.h"
#include "scene/sfx/SFXClasses.h"
#include "ui/UIClasses.h"

void RegisterTemplateCookingClasses()
{
    RegisterCoreClasses();
    RegisterSceneClassSchemas();
    RegisterSFXClassSchemas();
    RegisterUIClassSchemas();
    RegisterEntityClassSchemas();
}
