#include "scene/kinds/EntityKinds.h"

#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/CompoundTemplate.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"

void RegisterEntityKinds()
{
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
