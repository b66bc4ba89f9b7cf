#pragma once
// The scene classes whose schemas stand apart from their behaviour, as the
// schema and the behaviour registration lists must both make them: each
// template by its name, and the entity its template makes by the entity's
// name. IsTemplateBehaviour / IsEntityBehaviour tell the behaviour class from
// its schema.

#include "scene/Entity.h"
#include "scene/EntityTemplate.h"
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

namespace scenetest {

struct SplitSceneClass {
    const char* templateName;
    const char* entityName;
    bool (*IsTemplateBehaviour)(const EntityTemplate*);
    bool (*IsEntityBehaviour)(const Entity*);
};

template <class Behaviour, class Base>
bool Is(const Base* object)
{
    return dynamic_cast<const Behaviour*>(object) != nullptr;
}

inline const SplitSceneClass kSplitSceneClasses[] = {
    {"LightTemplate", "LightEntity", &Is<LightTemplate, EntityTemplate>, &Is<LightEntity, Entity>},
    {"SceneParametersTemplate", "SceneParametersEntity", &Is<SceneParametersTemplate, EntityTemplate>,
     &Is<SceneParametersEntity, Entity>},
    {"ParticleTemplate", "ParticleEntity", &Is<ParticleTemplate, EntityTemplate>, &Is<ParticleEntity, Entity>},
    {"GraphTemplate", "GraphEntity", &Is<GraphTemplate, EntityTemplate>, &Is<GraphEntity, Entity>},
    {"MeshTemplate", "MeshEntity", &Is<MeshTemplate, EntityTemplate>, &Is<MeshEntity, Entity>},
    // The SFX template is data alone (its definition comes from the effects system).
    {"SFXTemplate", "SFXEntity", nullptr, &Is<SFXEntity, Entity>},
    // The envelope templates are data alone; their entities hold the playback.
    {"ColorEnvelopeTemplate", "ColorEnvelopeEntity", nullptr, &Is<ColorEnvelopeEntity, Entity>},
    {"VectorEnvelopeTemplate", "VectorEnvelopeEntity", nullptr, &Is<VectorEnvelopeEntity, Entity>},
};

}  // namespace scenetest
