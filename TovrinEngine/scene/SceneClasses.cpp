/*
 * Registers the behaviour classes that share a name with a schema type, then runs the schema
 * registration for everything else, so a full program gets working objects where a content tool
 * gets plain schemas.
 */
#include "scene/SceneClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/SceneParametersEntity.h"
#include "scene/SceneParametersTemplate.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"

void RegisterSceneClasses()
{
    // The behaviour classes take their schemas' names first (the schema list
    // then keeps them).
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<LightTemplate>(),
        CreatableClass<LightEntity>(),
        CreatableClass<ColorEnvelopeEntity>(),
        CreatableClass<VectorEnvelopeEntity>(),
        CreatableClass<SceneParametersTemplate>(),
        CreatableClass<SceneParametersEntity>(),
        CreatableClass<ParticleTemplate>(),
        CreatableClass<ParticleEntity>(),
        CreatableClass<GraphTemplate>(),
        CreatableClass<GraphEntity>(),
        CreatableClass<MeshTemplate>(),
        CreatableClass<MeshEntity>(),
        CreatableClass<SFXEntity>(),
    };
    // Has to stay ahead of the schema call: LightEntity must hold its name before
    // LightEntitySchema arrives with the same one.
    RegisterClasses(kBehaviours);
    // Still needed after the behaviours, because classes without a separate schema, such as Entity
    // and FlagTemplate, are registered only there.
    RegisterSceneClassSchemas();
}
