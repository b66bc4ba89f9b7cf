#pragma once
// ParticleSystem: the description of one particle effect - how particles are
// emitted, how they move, how big and what colour they are over their life,
// and how they are drawn. It is never a file of its own: a particle template
// embeds it ("Particle system definition"), and particle entities and the
// particle elements of effects use it through their template. An emitter
// (ParticleEmitter.h) copies what it needs when it is created, so a later
// change of a definition reaches new emitters only.
//
// The properties are the stored form (solid serialisation, in the order the
// descriptor declares them). Besides them a definition holds what it needs
// to draw, never stored: the two halves of its "Particle" shader variant and
// its texture (PrepareResources). Every live definition is in one list, so a
// change of the graphics quality can prepare them all again
// (ReloadAllResources).
//
// Mesh particles ("Mesh template" set) have no drawing path in this engine:
// PrepareResources refuses such a definition with an error line, and its
// emitters never spawn.
//
// Threads: constructed, changed and prepared on the application thread (or
// the thread loading its template); the list of live definitions has a lock
// of its own.

#include "core/ids/GUID.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderSource;
class TextureResource;

enum ParticleFaceMode : uint32_t {
    PARTICLEFACE_LOCAL_X = 0,
    PARTICLEFACE_LOCAL_Y = 1,
    PARTICLEFACE_LOCAL_Z = 2,
    PARTICLEFACE_CAMERA = 3,
    PARTICLEFACE_VELOCITY_ALIGN = 4,
    PARTICLEFACE_VELOCITY_NORMAL = 5,
};

enum ParticleAnimationMode : uint32_t {
    PARTICLEANIMATION_RANDOM_FRAME = 0,
    PARTICLEANIMATION_CYCLE = 1,
    PARTICLEANIMATION_CYCLE_WITH_BLEND = 2,
};

// The values of "Blending mode" are the state cache's blend modes 0-8.
enum ParticleAlphaTest : uint32_t {
    PARTICLEALPHATEST_NONE = 0,
    PARTICLEALPHATEST_GREATER = 1,
    PARTICLEALPHATEST_LESS = 2,
};

class ParticleSystem : public RTTIPropertiesBase {
public:
    // The defaults below; joins the list of live definitions.
    ParticleSystem();
    // Releases the resources and leaves the list.
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    TOVRIN_REFLECTED_CLASS(ParticleSystem)

    // --- resources ---------------------------------------------------------------------
    // The options of the "Particle" variant at a graphics quality level, each
    // followed by one blank (empty for a new definition).
    std::string BuildOptionString(uint32_t qualityLevel) const;
    // Releases what it holds, then takes the shader halves and the texture
    // anew (preheat: loaded at once on this thread, else queued and waited
    // for). Nothing without a running shader manager and resource manager.
    // A mesh definition is refused (logged) and holds nothing.
    void PrepareResources(bool preheat);
    // PrepareResources(false) on every live definition, in construction
    // order (application thread).
    static void ReloadAllResources();
    static uint32_t CountLiveDefinitions();
    // The live definitions in construction order, copied under the list's lock.
    static std::vector<ParticleSystem*> LiveDefinitions();

    ShaderSource* GetVertexSource() const { return vertexSource_; }
    ShaderSource* GetPixelSource() const { return pixelSource_; }
    TextureResource* GetTexture() const { return texture_; }
    bool HasMeshTemplate() const { return !meshTemplate.IsZero(); }

    // --- the stored properties (application thread) --------------------------------------
    // Basic parameters
    bool localSpace = false;
    float lifeTime = 1.0f;
    float lifeTimeVariable = 0.0f;
    float spawnRate = 10.0f;
    Vector emitterSize = Vector(0, 0, 0, 0);
    Vector initialVelocity = Vector(0, 1, 0, 0);
    Vector initialVelocityVar = Vector(0.1f, 0.1f, 0.1f, 0);
    Vector globalGravity = Vector(0, 0, 0, 0);
    Vector localGravity = Vector(0, 0, 0, 0);
    float velocityDamping = 1.0f;
    // Circle velocity
    bool circleVelocityEnabled = false;
    float circleYawRange = 180.0f;
    float circlePitchRange = 90.0f;
    float circleVelocityConst = 1.0f;
    float circleVelocityVar = 0.2f;
    // Shape
    uint32_t faceCameraMode = PARTICLEFACE_CAMERA;
    Vector anchor = Vector(0.5f, 0.5f, 0, 0);
    Vector shape = Vector(1, 1, 0, 0);
    // Rotation
    bool randomRotationAtStart = false;
    float rotationSpeed = 0.0f;
    float rotationSpeedVar = 0.0f;
    float secondaryRotationSpeed = 0.0f;
    float secondaryRotationSpeedVar = 0.0f;
    // Texture
    NameString textureFileName;
    uint32_t textureFramesX = 1;
    uint32_t textureFramesY = 1;
    uint32_t animationMode = PARTICLEANIMATION_CYCLE_WITH_BLEND;
    float desaturationFactor = 0.0f;
    float battleDesaturationFactor = 0.0f;
    // Mesh
    GUID meshTemplate;
    NameString shaderPreset;
    // Colour and size
    uint32_t blendingMode = 3;  // "Add+Alpha"
    uint32_t alphaTestMode = PARTICLEALPHATEST_GREATER;
    uint32_t sortMode = 0;
    float alphaReference = 0.01f;
    bool zBufferWrite = false;
    bool softness = false;
    // The four nodes of the life curve: node 0 at life fraction 0, node 3 at
    // 1; nodes 1 and 2 at their own times.
    float node0Size = 0.0f;
    HDRColor node0Color = HDRColor(255, 255, 255, 0, 1.0f);
    float node1Time = 0.1f;
    float node1Size = 0.1f;
    HDRColor node1Color = HDRColor(255, 255, 255, 255, 1.0f);
    float node2Time = 0.9f;
    float node2Size = 0.1f;
    HDRColor node2Color = HDRColor(255, 255, 255, 255, 1.0f);
    float node3Size = 0.1f;
    HDRColor node3Color = HDRColor(255, 255, 255, 0, 1.0f);
    // iPhone specific
    bool highPrecisionMode = false;

private:
    void ReleaseResources();

    ShaderSource* vertexSource_ = nullptr;
    ShaderSource* pixelSource_ = nullptr;
    TextureResource* texture_ = nullptr;
    ParticleSystem* previous_ = nullptr;
    ParticleSystem* next_ = nullptr;
};
