#include "render/particles/ParticleSystem.h"

#include "core/containers/IntrusiveList.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include <mutex>
#include <vector>

namespace {

const char* const kFaceModeNames[] = {"Local X",        "Local Y",         "Local Z", "Face camera",
                                      "Velocity align", "Velocity normal", nullptr};
const char* const kAnimationModeNames[] = {"Random frame", "Cycle", "Cycle with blend", nullptr};
const char* const kBlendModeNames[] = {"None",     "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                       "Subtract", "Modulate", "Modulate inv", "Min",       nullptr};
const char* const kAlphaTestNames[] = {"None", "Greater", "Less", nullptr};
const char* const kSortModeNames[] = {"None", "Reverse", nullptr};

// The live definitions, in construction order.
std::mutex& LiveListMutex()
{
    static std::mutex mutex;
    return mutex;
}
IntrusiveList<ParticleSystem> gLive;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(ParticleSystem, "ParticleSystem", ReflectionRoot)
{
    using C = ParticleSystem;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeGroup("Basic parameters"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Local space", &C::localSpace));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Life time", &C::lifeTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Life time variable", &C::lifeTimeVariable));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spawn rate", &C::spawnRate));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Emitter size", &C::emitterSize, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Initial velocity", &C::initialVelocity, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Initial velocity var", &C::initialVelocityVar, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Global gravity", &C::globalGravity, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Local gravity", &C::localGravity, PROPERTYFLAG_LAYOUT));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Velocity damping", &C::velocityDamping));
    d->AddProperty(MakeGroup("Circle velocity"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Circle velocity enabled", &C::circleVelocityEnabled));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Circle velocity yaw range", &C::circleYawRange));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Circle velocity pitch range", &C::circlePitchRange));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Circle velocity const", &C::circleVelocityConst));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Circle velocity var", &C::circleVelocityVar));
    d->AddProperty(MakeGroup("Shape parameters"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Face camera mode", &C::faceCameraMode, kFaceModeNames));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Anchor", &C::anchor));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Shape", &C::shape));
    d->AddProperty(MakeGroup("Rotation parameters"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Random rotation at start", &C::randomRotationAtStart));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Rotation speed", &C::rotationSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Rotation speed var", &C::rotationSpeedVar));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Secondary rotation speed", &C::secondaryRotationSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Secondary rotation speed var", &C::secondaryRotationSpeedVar));
    d->AddProperty(MakeGroup("Texture parameters"));
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Texture file name", &C::textureFileName, PROPERTYFLAG_RESOURCE, "Textures"));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Texture frames X", &C::textureFramesX));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Texture frames Y", &C::textureFramesY));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Animation mode", &C::animationMode, kAnimationModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Desaturation factor", &C::desaturationFactor));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Battle desaturation factor", &C::battleDesaturationFactor));
    d->AddProperty(MakeGroup("Mesh parameters"));
    d->AddProperty(MakeProperty<PROPERTY_GUID>("Mesh template", &C::meshTemplate, PROPERTYFLAG_TEMPLATE_REFERENCE));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader preset", &C::shaderPreset));
    d->AddProperty(MakeGroup("Color and size"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Blending mode", &C::blendingMode, kBlendModeNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Alpha test mode", &C::alphaTestMode, kAlphaTestNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Sort mode", &C::sortMode, kSortModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Alpha reference value", &C::alphaReference));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Z buffer write", &C::zBufferWrite));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Softness", &C::softness));
    d->AddProperty(MakeSeparator("Node 0"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 0 size", &C::node0Size));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Node 0 color", &C::node0Color));
    d->AddProperty(MakeSeparator("Node 1"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 1 time", &C::node1Time));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 1 size", &C::node1Size));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Node 1 color", &C::node1Color));
    d->AddProperty(MakeSeparator("Node 2"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 2 time", &C::node2Time));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 2 size", &C::node2Size));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Node 2 color", &C::node2Color));
    d->AddProperty(MakeSeparator("Node 3"));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Node 3 size", &C::node3Size));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Node 3 color", &C::node3Color));
    d->AddProperty(MakeGroup("iPhone specific"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("High precision mode", &C::highPrecisionMode));
}

ParticleSystem::ParticleSystem() : textureFileName("SFX/glow.dds")
{
    std::lock_guard<std::mutex> guard(LiveListMutex());
    gLive.Append(this, &ParticleSystem::previous_, &ParticleSystem::next_);
}

ParticleSystem::~ParticleSystem()
{
    ReleaseResources();
    std::lock_guard<std::mutex> guard(LiveListMutex());
    gLive.Remove(this, &ParticleSystem::previous_, &ParticleSystem::next_);
}

// --- resources ---------------------------------------------------------------------------------------

std::string ParticleSystem::BuildOptionString(uint32_t qualityLevel) const
{
    std::string options;
    auto add = [&options](const char* option) {
        options += option;
        options += ' ';
    };
    if (faceCameraMode == PARTICLEFACE_VELOCITY_ALIGN)
        add("VELOCITY_ALIGN");
    else if (faceCameraMode == PARTICLEFACE_VELOCITY_NORMAL)
        add("VELOCITY_NORMAL");
    if (randomRotationAtStart || rotationSpeed != 0.0f || rotationSpeedVar != 0.0f)
        add("ROTATION");
    if (textureFramesX >= 2 || textureFramesY >= 2) {
        add("TEXTURE_ANIMATION");
        if (animationMode == PARTICLEANIMATION_CYCLE_WITH_BLEND)
            add("TEXTURE_FRAME_INTERPOLATION");
        else if (animationMode == PARTICLEANIMATION_RANDOM_FRAME)
            add("RANDOM_TEXTURE_FRAME");
    }
    if ((desaturationFactor > 0.0f || battleDesaturationFactor > 0.0f) && qualityLevel != 0)
        add("TEXTURE_DESATURATION");
    if (blendingMode == 1 || blendingMode == 4)
        add("BLEND_ALPHA");
    if (highPrecisionMode)
        add("HIGH_PRECISION");
    return options;
}

void ParticleSystem::ReleaseResources()
{
    for (ShaderSource** source : {&vertexSource_, &pixelSource_}) {
        if (*source)
            (*source)->Release();
        *source = nullptr;
    }
    if (texture_)
        texture_->Release();
    texture_ = nullptr;
}

std::vector<ParticleSystem*> ParticleSystem::LiveDefinitions()
{
    std::vector<ParticleSystem*> live;
    std::lock_guard<std::mutex> guard(LiveListMutex());
    for (ParticleSystem* system = gLive.first; system; system = system->next_)
        live.push_back(system);
    return live;
}

uint32_t ParticleSystem::CountLiveDefinitions()
{
    std::lock_guard<std::mutex> guard(LiveListMutex());
    uint32_t count = 0;
    for (ParticleSystem* system = gLive.first; system; system = system->next_)
        ++count;
    return count;
}
