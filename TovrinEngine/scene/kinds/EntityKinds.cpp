#include "scene/kinds/EntityKinds.h"

#include "render/particles/ParticleEmitter.h"
#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/CompoundTemplate.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"

namespace {

void ReleaseParticleEmitter(ParticleEmitter* emitter)
{
    emitter->Release();
}

} // namespace

void RegisterEntityKinds()
{
    // SFX entities hand the emitters they were given back through this.
    SetParticleEmitterReleaser(&ReleaseParticleEmitter);
    LightTemplate::GetStaticClassDescriptor();
    LightEntity::GetStaticClassDescriptor();
    SFXTemplate::GetStaticClassDescriptor();
    SFXEntity::GetStaticClassDescriptor();
    ParticleSystem::GetStaticClassDescriptor();
    ParticleTemplate::GetStaticClassDescriptor();
    ParticleEntity::GetStaticClassDescriptor();
    CompoundTemplateElement::GetStaticClassDescriptor();
    CompoundTemplate::GetStaticClassDescriptor();
    CompoundEntity::GetStaticClassDescriptor();
    ColorEnvelopeTemplate::GetStaticClassDescriptor();
    ColorEnvelopeEntity::GetStaticClassDescriptor();
    VectorEnvelopeTemplate::GetStaticClassDescriptor();
    VectorEnvelopeEntity::GetStaticClassDescriptor();
}
