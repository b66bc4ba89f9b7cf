#pragma once
// The element definitions of a visual effect: a quad, a particle system, a
// mesh, a point light, a spot light or a sound, each with its transform,
// colour and timing envelopes. A definition is shared data read by every
// playing copy of its effect; all playback state lives in the element
// instances (SFXElementInstances.h), which play the definition's envelopes
// through the binding list: pairs (definition envelope, instance cursor).
//
// Each kind is a reflected class registered with the class factory under
// its class name, so an effect's element list is read back by class name
// (the kind's schema in the content tools, the kind itself in the engine).
// The envelopes combine their keys with their constant by a rule each class
// fixes (add for "Position" and "Rotation", multiply for "Scale", "Color" and
// most kind envelopes, none for "Frame animation curve" and "Sound start
// envelope").
//
// Prepare rebuilds the binding list and the view mask and resolves the
// kind's resources (texture and program, particle or mesh template, light
// mask, nothing for sounds). Application thread, while the render thread
// does not read the element (the owner flushes the renderer first).

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Envelope.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class EntityTemplate;
class GLTexture;
class LinkedShaderProgram;
class ShaderSource;
class SFXDefinition;
class SFXElementInstance;
class TextureResource;
class TovrinRenderer;
struct EnvelopeCursor;

// Pass bits of the element pass mask: 1 forward, 2 light gathering,
// 4 and 8 the deferred passes, 16 drawn outside a scene, 0x20 outlines.
enum SFXPassBit : uint32_t {
    SFXPASS_FORWARD = 1,
    SFXPASS_LIGHTS = 2,
    SFXPASS_SHADOW = 4,
    SFXPASS_DEFERRED = 8,
    SFXPASS_IMMEDIATE = 16,
    SFXPASS_SPECIAL = 0x20,
};

// View bits: 1 combat view, 2 tactical view, 4 tactical extended view.
enum SFXViewBit : uint32_t {
    SFXVIEW_COMBAT = 1,
    SFXVIEW_TACTICAL = 2,
    SFXVIEW_TACTICAL_EXTENDED = 4,
};

// What the draw operations receive.
struct SFXDrawContext {
    TovrinRenderer* renderer = nullptr;  // null: nothing reaches GL (tests)
    uint32_t pass = 0;
    uint32_t renderFlags = 0;
    // Pass 2: where the frame's lights go (false when the list is full).
    bool (*submitLight)(void* context, class RenderLight* light) = nullptr;
    void* lightContext = nullptr;
};

class SFXElementDefinition : public RTTIPropertiesBase {
public:
    // One binding: the definition envelope an instance cursor plays.
    struct Binding {
        const TEnvelopeVector* vector = nullptr;  // exactly one of the two is set
        const TEnvelopeHDRColor* color = nullptr;
        uint32_t cursor = 0;  // index into SFXElementInstance::GetCursor

        const Envelope& GetEnvelope() const
        {
            return vector ? static_cast<const Envelope&>(*vector) : static_cast<const Envelope&>(*color);
        }
    };

    SFXElementDefinition();
    ~SFXElementDefinition() override = default;
    TOVRIN_REFLECTED_CLASS(Binding)

    // --- change hooks (application thread) ------------------------------------------------
    // Before a change from outside, the render thread is drained; after it
    // the element is prepared again and every render object of the owner
    // rebuilds its instances.
    void OnPropertyChanged(const char* propertyName) override;

    // --- per kind ----------------------------------------------------------------------------------
    virtual const char* GetClassName() const = 0;
    // Drops what Prepare resolved.
    virtual void ReleaseResources(uint32_t /*mode*/) {}
    // Loads what the element will play ahead of time (sound entries).
    virtual void PreloadResources() {}
    virtual void SetResourceFlags(uint32_t /*flags*/) {}
    virtual bool IsGeometry() const { return false; }
    // Render thread: the kind's drawing with the element's world matrix and colour.
    virtual void Draw(const Matrix& /*world*/, const Vector& /*tint*/, SFXElementInstance& /*instance*/,
                      const SFXDrawContext& /*context*/) const
    {
    }
    virtual void DrawAuxiliaryPass(const Matrix& /*world*/, SFXElementInstance& /*instance*/,
                                   const SFXDrawContext& /*context*/) const
    {
    }
    virtual uint32_t GetSpecialPassMask(const SFXElementInstance& /*instance*/) const { return 0; }
    virtual bool DrawSpecialPass(const Matrix& /*world*/, SFXElementInstance& /*instance*/,
                                 const SFXDrawContext& /*context*/) const
    {
        return false;
    }
    // A new instance of the kind (application thread); the caller resets it.
    // Null for the schemas, which play nothing.
    virtual SFXElementInstance* CreateInstance() const { return nullptr; }
    // Rebuilds the binding list and the view mask; resolves the kind's
    // resources. mode 1 loads them at once and waits.
    virtual void Prepare(uint32_t mode);

    // --- state -----------------------------------------------------------------------------------
    SFXDefinition* GetOwner() const { return owner_; }
    void SetOwner(SFXDefinition* owner) { owner_ = owner; }
    uint32_t GetPassMask() const { return passMask_; }
    uint32_t GetViewMask() const { return viewMask_; }
    bool UsesAuxiliaryPass() const { return auxiliaryPass_; }
    const DynArray<Binding>& GetBindings() const { return bindings_; }

    TEnvelopeVector position{ENVELOPECOMBINE_ADD, Vector(0, 0, 0, 1)};                      // "Position"
    TEnvelopeVector rotation{ENVELOPECOMBINE_ADD, Vector(0, 0, 0, 0)};                      // "Rotation": degrees
    TEnvelopeVector scale{ENVELOPECOMBINE_MULTIPLY, Vector(1, 1, 1, 0)};                    // "Scale"
    Vector pivot = Vector(0, 0, 0, 0);                                                      // "Pivot"
    TEnvelopeHDRColor color{ENVELOPECOMBINE_MULTIPLY, HDRColor(255, 255, 255, 255, 1.0f)};  // "Color"
    uint32_t faceCameraMode = 0;                                                            // "Face camera mode"
    float faceCameraOffset = 0.0f;                                                          // "Face camera offset"
    OwnedText description;           // "Description": the name element commands address
    bool scaleWithParent = true;     // "Scale with parent"
    bool visibleInCombat = true;     // "Visible in combat view"
    bool visibleInTactical = true;   // "Visible in tactical view"
    uint8_t visibleInExtended = 2;   // "Visible in tactical extended": 0 as tactical, 1 true, 2 false
    bool enabled = true;             // "Enabled"
    bool expandsBoundingBox = true;  // "Expands bounding box"

protected:
    // Cursor slots every instance has: the four base envelopes, then the kind's.
    enum CursorSlot : uint32_t {
        CURSOR_POSITION = 0,
        CURSOR_ROTATION = 1,
        CURSOR_SCALE = 2,
        CURSOR_COLOR = 3,
        CURSOR_KIND_FIRST = 4,
    };
    void AddBinding(const TEnvelopeVector& envelope, uint32_t cursor);
    // A template by GUID of entity type (or derived), loaded when needed; logs when the kind is
    // wrong (kind: "particle", "mesh"). The held one is kept when it is the same.
    static EntityTemplate* AcquireKindTemplate(EntityTemplate* held, const GUID& guid, uint32_t type, const char* kind);
    // A texture by name (none for an empty name), loaded with mode.
    static TextureResource* AcquireTexture(const NameString& name, uint32_t mode);
    static void ReleaseTexture(TextureResource*& texture);

    uint32_t passMask_ = SFXPASS_FORWARD | SFXPASS_IMMEDIATE;
    uint32_t viewMask_ = SFXVIEW_COMBAT | SFXVIEW_TACTICAL;
    bool auxiliaryPass_ = false;

private:
    SFXDefinition* owner_ = nullptr;
    DynArray<Binding> bindings_;
};

// --- the kinds --------------------------------------------------------------------------------------------------
// Each kind is two classes. The schema (SFXQuadElementDefinitionSchema, ...)
// is the kind's data: its properties, its descriptor under the kind's name,
// its envelopes' bindings and its own rules (frame size and count, shader
// options, view mask); it plays and draws nothing. The content tools
// register the schemas (RegisterSFXClassSchemas). The kind itself
// (SFXQuadElementDefinition, ...) adds what playing it needs: resources,
// instances and drawing; the engine registers it under the same name first.

class SFXQuadElementDefinitionSchema : public SFXElementDefinition {
public:
    TOVRIN_REFLECTED_CLASS(SFXQuadElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXQuadElementDefinition"; }
    // The base bindings and the frame curve; a refracting quad without a
    // blend is disabled (it cannot be shown).
    void Prepare(uint32_t mode) override;

    // "Texture frames X" and "Y": each write recomputes the frame size and count.
    uint32_t GetFramesX() const { return framesX_; }
    uint32_t GetFramesY() const { return framesY_; }
    void SetFramesX(uint32_t frames);
    void SetFramesY(uint32_t frames);
    // (1/X, 1/Y, 1/X, 1/Y); the frame count X·Y, 1 when that is 0.
    const Vector& GetFrameSize() const { return frameSize_; }
    uint32_t GetFrameCount() const { return frameCount_; }
    // The options of the quad's "FixedPipelineReplacement" variant.
    const char* GetShaderOptions() const;
    // The alpha test the quad's pixels pass ("UserPSHParams".x of the
    // ALPHA_TEST variant): the byte reference as a fraction, positive for
    // "Greater", negative for "Less", 0 for "None".
    float GetAlphaTestValue() const;
    // Lens flare (render thread maths): the flare's position in normalised
    // device coordinates and its fade for a flare point p (already divided by w).
    static void ComputeFlare(const Vector& p, float flareDistance, Vector& position, float& fade);

    NameString textureFileName = NameString("SFX/glow.dds");                  // "Texture file name"
    float randomFrameTimeout = 0.0f;                                          // "Random frame timeout"
    TEnvelopeVector frameCurve{ENVELOPECOMBINE_REPLACE, Vector(0, 0, 0, 0)};  // "Frame animation curve"
    uint32_t blendingMode = 3;     // "Blending mode": the renderer's blend table
    uint32_t alphaTestMode = 1;    // "Alpha test mode"
    float alphaReference = 0.01f;  // "Alpha reference value"
    float refractionPower = 0.0f;  // "Refraction power"
    float refractionGranularity = 1.0f;
    uint32_t refractionLevel = 2;
    Vector uvCenter = Vector(0.5f, 0.5f, 0, 0);  // "UV center"
    bool softness = false;
    bool twoSided = true;            // "2-sided"
    bool depthRead = true;           // "Depth read"
    bool renderAsLensFlare = false;  // "Render as lens flare"
    float flareDistance = 0.0f;      // "Flare distance"

    enum : uint32_t { CURSOR_FRAME = CURSOR_KIND_FIRST, CURSOR_COUNT };

private:
    uint32_t framesX_ = 1;
    uint32_t framesY_ = 1;
    Vector frameSize_ = Vector(1, 1, 1, 1);
    uint32_t frameCount_ = 1;
};

class SFXQuadElementDefinition final : public SFXQuadElementDefinitionSchema {
public:
    SFXQuadElementDefinition();
    ~SFXQuadElementDefinition() override;

    void ReleaseResources(uint32_t mode) override;
    void SetResourceFlags(uint32_t flags) override;
    void Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
              const SFXDrawContext& context) const override;
    SFXElementInstance* CreateInstance() const override;
    // The schema's preparation, then the texture and the program.
    void Prepare(uint32_t mode) override;

private:
    void ReleaseProgram();
    // One draw of the bound quad, or, where its texture has a clear centre
    // that its blend mode leaves unchanged, four scissored draws around it.
    void DrawAroundClearCentre(TovrinRenderer& renderer, const GLTexture* texture, const Matrix& transform,
                               int transformMode, uint32_t blendMode) const;

    TextureResource* texture_ = nullptr;
    ShaderSource* vertexSource_ = nullptr;
    ShaderSource* pixelSource_ = nullptr;
    LinkedShaderProgram* program_ = nullptr;
};

class SFXParticleElementDefinitionSchema : public SFXElementDefinition {
public:
    TOVRIN_REFLECTED_CLASS(SFXParticleElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXParticleElementDefinition"; }
    void Prepare(uint32_t mode) override;

    GUID particleTemplate;                                                    // "Particle template"
    TEnvelopeVector spawnRate{ENVELOPECOMBINE_MULTIPLY, Vector(1, 0, 0, 0)};  // "Spawn rate multiplier"

    enum : uint32_t { CURSOR_SPAWN = CURSOR_KIND_FIRST, CURSOR_COUNT };
};

class SFXParticleElementDefinition final : public SFXParticleElementDefinitionSchema {
public:
    SFXParticleElementDefinition() = default;
    ~SFXParticleElementDefinition() override;

    void ReleaseResources(uint32_t mode) override;
    void SetResourceFlags(uint32_t flags) override;
    void Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
              const SFXDrawContext& context) const override;
    SFXElementInstance* CreateInstance() const override;
    // The schema's preparation, then the particle template and the passes
    // of the mesh its particles draw.
    void Prepare(uint32_t mode) override;

    // The particle template held (type 6), or null.
    EntityTemplate* GetTemplate() const { return template_; }

private:
    EntityTemplate* template_ = nullptr;
};

class SFXMeshElementDefinitionSchema : public SFXElementDefinition {
public:
    TOVRIN_REFLECTED_CLASS(SFXMeshElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXMeshElementDefinition"; }
    bool IsGeometry() const override { return true; }
    void Prepare(uint32_t mode) override;

    GUID meshTemplate;        // "Mesh template"
    NameString shaderPreset;  // "Shader preset"
    NameString animation;     // "Animation": played on the bone "root"
    TEnvelopeVector animationProgress{ENVELOPECOMBINE_MULTIPLY, Vector(0, 0, 0, 0)};  // "AnimationProgress"

    enum : uint32_t { CURSOR_ANIMATION = CURSOR_KIND_FIRST, CURSOR_COUNT };
};

class SFXMeshElementDefinition final : public SFXMeshElementDefinitionSchema {
public:
    SFXMeshElementDefinition() = default;
    ~SFXMeshElementDefinition() override;

    void ReleaseResources(uint32_t mode) override;
    void SetResourceFlags(uint32_t flags) override;
    void Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
              const SFXDrawContext& context) const override;
    void DrawAuxiliaryPass(const Matrix& world, SFXElementInstance& instance,
                           const SFXDrawContext& context) const override;
    uint32_t GetSpecialPassMask(const SFXElementInstance& instance) const override;
    bool DrawSpecialPass(const Matrix& world, SFXElementInstance& instance,
                         const SFXDrawContext& context) const override;
    SFXElementInstance* CreateInstance() const override;
    // The schema's preparation, then the mesh template, its passes, box and preset.
    void Prepare(uint32_t mode) override;

    // The mesh template held (type 1), or null; its box (empty until resolved).
    EntityTemplate* GetTemplate() const { return template_; }
    // Holds a template made in memory (tools and tests without a registry);
    // the next Prepare resolves "Mesh template" again.
    void HoldTemplateForTools(EntityTemplate* entityTemplate);
    const BoundingBox4& GetLocalBox() const { return localBox_; }
    uint32_t GetPresetIndex() const { return presetIndex_; }

private:
    EntityTemplate* template_ = nullptr;
    BoundingBox4 localBox_;
    uint32_t presetIndex_ = 0;
};

// The two light kinds share their range and mask.
class SFXLightElementDefinitionSchema : public SFXElementDefinition {
public:
    SFXLightElementDefinitionSchema();
    void Prepare(uint32_t mode) override;
    // The mask's GL texture, or null (always null for the schema).
    virtual GLTexture* GetMaskTexture() const { return nullptr; }

    TEnvelopeVector range{ENVELOPECOMBINE_MULTIPLY, Vector(0.5f, 1.0f, 0, 0)};  // "Range": x inner, y outer
    NameString maskTexture;                                                     // "Mask texture"
    bool drawLightWireframe = false;                                            // "Draw light wireframe"

    enum : uint32_t { CURSOR_RANGE = CURSOR_KIND_FIRST, CURSOR_COUNT };

protected:
    static void DeclareLightProperties(ClassDescriptor* descriptor, bool spot);
};

class SFXPointLightElementDefinitionSchema : public SFXLightElementDefinitionSchema {
public:
    TOVRIN_REFLECTED_CLASS(SFXPointLightElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXPointLightElementDefinition"; }
};

class SFXSpotLightElementDefinitionSchema : public SFXLightElementDefinitionSchema {
public:
    TOVRIN_REFLECTED_CLASS(SFXSpotLightElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXSpotLightElementDefinition"; }

    float spotWidth = 30.0f;    // "Spot width": degrees
    float spotSoftness = 1.0f;  // "Spot softness"
};

// A light kind played: its mask texture, and its light submitted in pass 2.
template <class Schema>
class SFXLightElementDefinition : public Schema {
public:
    ~SFXLightElementDefinition() override;
    void ReleaseResources(uint32_t mode) override;
    void Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
              const SFXDrawContext& context) const override;
    // The schema's preparation, then the mask texture.
    void Prepare(uint32_t mode) override;
    GLTexture* GetMaskTexture() const override;

private:
    TextureResource* mask_ = nullptr;
};

class SFXPointLightElementDefinition final : public SFXLightElementDefinition<SFXPointLightElementDefinitionSchema> {
public:
    SFXElementInstance* CreateInstance() const override;
};

class SFXSpotLightElementDefinition final : public SFXLightElementDefinition<SFXSpotLightElementDefinitionSchema> {
public:
    SFXElementInstance* CreateInstance() const override;
};

class SFXSoundElementDefinitionSchema : public SFXElementDefinition {
public:
    TOVRIN_REFLECTED_CLASS(SFXSoundElementDefinitionSchema)
    const char* GetClassName() const override { return "SFXSoundElementDefinition"; }
    void Prepare(uint32_t mode) override;

    NameString soundEntryName;                                                // "Sound entry name"
    uint32_t soundChannel = 0;                                                // "Sound channel"
    TEnvelopeVector soundStart{ENVELOPECOMBINE_REPLACE, Vector(1, 0, 0, 0)};  // "Sound start envelope": x > 0 plays
    TEnvelopeVector volume{ENVELOPECOMBINE_MULTIPLY, Vector(1, 0, 0, 0)};     // "Volume"

    enum : uint32_t { CURSOR_START = CURSOR_KIND_FIRST, CURSOR_VOLUME, CURSOR_COUNT };
};

class SFXSoundElementDefinition final : public SFXSoundElementDefinitionSchema {
public:
    // Loads the sound entry through the installed sound player.
    void PreloadResources() override;
    SFXElementInstance* CreateInstance() const override;
};
