/*
 * Collects the scene classes into one table of reflection entries and registers them in a single
 * call. CreatableClass marks a class that also gets a factory entry, while DescribedClass gives a
 * descriptor alone. A class whose behaviour is a separate type is listed by its Schema type, such
 * as LightEntitySchema for LightEntity; others, such as CompoundTemplate, are listed directly. The
 * table is the same whether this runs alone or after the behaviour classes.
 */
#include "scene/SceneClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntitySet.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTemplateStub.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersEntity.h"
#include "scene/SceneParametersTemplate.h"
#include "scene/TriggerEntity.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/GameCameraControllerCamera.h"
#include "scene/camera/PerspectiveCamera.h"
#include "scene/camera/QCBaseCameraSubcontroller.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"
#include "scene/camera/TargetViewCamera.h"
#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/CompoundTemplate.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"
#include "scene/roads/RoadMoverEntity.h"
#include "scene/roads/RoadMoverTemplate.h"

// Run alone, this leaves the shared names to the schema types. A program that needs the behaviour
// classes has to enter through RegisterSceneClasses instead, since this function does not register
// them.
void RegisterSceneClassSchemas()
{
    // Built on the first call and reused by later ones. The wrapper is chosen per class:
    // TriggerTemplate is creatable, but TriggerEntity is only described. A class split into schema
    // and behaviour needs two entries, its schema here and its behaviour in kBehaviours; with the
    // schema alone, a full program would find the schema under that name.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<EntityTemplateStub>(),
        DescribedClass<SceneEntity>(),
        DescribedClass<EntitySet>(),
        CreatableClass<SceneParametersEntitySchema>(),
        CreatableClass<TriggerTemplate>(),
        DescribedClass<TriggerEntity>(),
        CreatableClass<SceneParametersTemplateSchema>(),
        DescribedClass<EntityDelegate>(),
        DescribedClass<Entity>(),
        CreatableClass<EntityTemplate>(),
        CreatableClass<EntityLayer>(),
        CreatableClass<EntityLayerGroup>(),
        CreatableClass<EntityLayerSystem>(),
        DescribedClass<CompoundTemplateElement>(),
        CreatableClass<CompoundTemplate>(),
        CreatableClass<SFXTemplate>(),
        CreatableClass<SFXEntitySchema>(),
        CreatableClass<LightTemplateSchema>(),
        CreatableClass<LightEntitySchema>(),
        CreatableClass<ColorEnvelopeTemplate>(),
        CreatableClass<VectorEnvelopeTemplate>(),
        CreatableClass<ColorEnvelopeEntitySchema>(),
        CreatableClass<VectorEnvelopeEntitySchema>(),
        CreatableClass<ParticleTemplateSchema>(),
        CreatableClass<ParticleEntitySchema>(),
        DescribedClass<CompoundEntity>(),
        CreatableClass<MeshEntitySchema>(),
        CreatableClass<MeshTemplateAnimationDefinition>(),
        CreatableClass<MeshTemplateSchema>(),
        CreatableClass<RoadMoverTemplate>(),
        DescribedClass<RoadMoverEntity>(),
        CreatableClass<FlagTemplate>(),
        CreatableClass<FlagEntityConnectionControlPoint>(),
        CreatableClass<FlagEntityConnection>(),
        DescribedClass<FlagEntity>(),
        CreatableClass<GraphTemplateSchema>(),
        CreatableClass<GraphEntitySchema>(),
        DescribedClass<GameCameraController>(),
        DescribedClass<PerspectiveCamera>(),
        DescribedClass<BaseCamera>(),
        DescribedClass<YawPitchCamera>(),
        DescribedClass<QCRTSCameraSubcontroller>(),
        DescribedClass<GameCameraControllerCamera>(),
        DescribedClass<TargetViewCamera>(),
        DescribedClass<QCBaseCameraSubcontroller>(),
    };
    // The array goes in whole with no separate count, so adding a class takes only its header and
    // a table line.
    RegisterClasses(kClasses);
}
