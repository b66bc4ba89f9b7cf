#pragma once
// The SFX element kinds, whose schemas stand apart from their playing, as
// the schema and the engine's registration lists must both make them by
// name. IsKind tells the kind itself from its schema.

#include "scene/sfx/SFXElementDefinitions.h"

namespace sfxtest {

struct SplitSFXKind {
    const char* name;
    bool (*IsKind)(const SFXElementDefinition*);
};

template <class Kind>
bool Is(const SFXElementDefinition* element)
{
    return dynamic_cast<const Kind*>(element) != nullptr;
}

inline const SplitSFXKind kSplitSFXKinds[] = {
    {"SFXQuadElementDefinition", &Is<SFXQuadElementDefinition>},
    {"SFXParticleElementDefinition", &Is<SFXParticleElementDefinition>},
    {"SFXMeshElementDefinition", &Is<SFXMeshElementDefinition>},
    {"SFXPointLightElementDefinition", &Is<SFXPointLightElementDefinition>},
    {"SFXSpotLightElementDefinition", &Is<SFXSpotLightElementDefinition>},
    {"SFXSoundElementDefinition", &Is<SFXSoundElementDefinition>},
};

}  // namespace sfxtest
