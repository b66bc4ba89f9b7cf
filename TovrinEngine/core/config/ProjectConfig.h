#pragma once
// The project settings: one process-wide object (gProjectConfig) built with
// the defaults below, read once at start-up from "Project.ConfigBin" in the
// "common" mount (solid form, no signature or CRC; UserSettings.h) and
// released at shut-down. The file is required: the engine does not start
// without it.
//
// Readers: the language choice ("Language mask", "Default language"), the
// text rendering ("Font replacement"), engine start-up ("Animation buffer KB",
// "World range", "World cell", "Visualization mode", the
// "EngineConfigCustomization" group), the sound engine ("Sound decoders"), the
// particle systems, the mesh collision ("Collision vertices") and the UI scene
// ("UI scene param template"). The other values serve tools.
// Application thread only.

#include "core/config/OutlineParams.h"
#include "core/ids/GUID.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

class EngineConfig;
class ProjectConfig;

// A font used in place of another for one language.
class FontReplacement {
public:
    TOVRIN_REFLECTED_RECORD(FontReplacement)

    // "Language" is stored as the language's name: index 11 (no language)
    // for a name outside the list, 12 for "Default".
    const char* GetLanguageName() const;
    void SetLanguageName(const char* name);
    uint32_t GetLanguage() const { return language_; }
    void SetLanguage(uint32_t language) { language_ = language; }
    // "Original" is kept lower-cased and interned.
    const char* GetOriginalText() const { return original_.Get(); }
    void SetOriginal(const char* fontName);
    const NameString& GetOriginal() const { return original_; }
    const NameString& GetReplacement() const { return replacement_; }
    void SetReplacement(const char* fontName) { replacement_.Set(fontName); }
    float GetScale() const { return scale_; }
    uint32_t GetGranularity() const { return granularity_; }
    uint32_t GetMaxSize() const { return maxSize_; }

private:
    uint32_t language_ = 0;
    NameString original_;
    NameString replacement_;
    float scale_ = 1.0f;
    uint32_t granularity_ = 1;
    uint32_t maxSize_ = 0;
};

// Told about changes of the project settings (nothing in the engine adds one yet).
class ProjectConfigListener {
public:
    virtual ~ProjectConfigListener() = default;
    virtual void OnProjectConfigChanged(ProjectConfig& project, const char* propertyName) = 0;
};

// The answer of ProjectConfig::FindFontReplacement.
struct FontChoice {
    NameString fontName;
    float scale = 1.0f;
    uint32_t granularity = 1;
    uint32_t maxSize = 0;
};

class ProjectConfig : public RTTIPropertiesBase {
public:
    ProjectConfig() = default;
    ProjectConfig(const ProjectConfig&) = default;
    ProjectConfig& operator=(const ProjectConfig&) = default;
    ~ProjectConfig() override;

    TOVRIN_REFLECTED_CLASS(ProjectConfig)

    // --- operations ------------------------------------------------------------------
    // The first entry for this language whose "Original" is the same interned
    // name as fontName; true when found. Otherwise the font name itself with
    // scale 1, granularity 1, no maximum size, and false.
    bool FindFontReplacement(uint32_t language, const NameString& fontName, FontChoice& choice) const;
    // Copies the "EngineConfigCustomization" group ("Text language", "Voice
    // language", "Subtitle mode") into the user settings.
    void ApplyLanguageCustomization(EngineConfig& settings) const;
    // Volumes of the user settings below 0 (not set) take the project's
    // default sound, music and speech volumes.
    void ApplyDefaultVolumes(EngineConfig& settings) const;
    // "Default language" (or every property) changed: the string manager
    // chooses its language again; then every listener is told.
    void OnPropertyChanged(const char* propertyName) override;
    // The string manager installs its language choice here.
    static void SetLanguageChoiceHandler(void (*choose)());
    void AddListener(ProjectConfigListener* listener);
    void RemoveListener(ProjectConfigListener* listener);
    // Engine shut-down: frees the texts, the listeners and the font replacements.
    void ReleaseData();

    // --- values ------------------------------------------------------------------------
    const char* GetDefaultScene() const { return defaultScene_.Get(); }
    float GetDefaultAssetImportScale() const { return defaultAssetImportScale_; }
    const char* GetExecutableFileName() const { return executableFileName_.Get(); }
    uint32_t GetLanguageMask() const { return languageMask_; }
    uint32_t GetDefaultLanguage() const { return defaultLanguage_; }
    const DynArray<FontReplacement>& GetFontReplacements() const { return fontReplacements_; }
    // Tools and tests build the list in code.
    DynArray<FontReplacement>& EditFontReplacements() { return fontReplacements_; }
    const char* GetDefaultDelegateTag() const { return defaultDelegateTag_.Get(); }
    const char* GetStoreDefinitionFile() const { return storeDefinitionFile_.Get(); }
    uint32_t GetVisualizationMode() const { return visualizationMode_; }
    uint32_t GetTextLanguage() const { return textLanguage_; }
    uint32_t GetVoiceLanguage() const { return voiceLanguage_; }
    uint32_t GetSubtitleMode() const { return subtitleMode_; }
    float GetControllerDeadZone() const { return controllerDeadZone_; }
    float GetEditorFOV() const { return editorFOV_; }
    float GetFilterKernelSize() const { return filterKernelSize_; }
    float GetDepthBias() const { return depthBias_; }
    float GetSlopeDepthBias() const { return slopeDepthBias_; }
    const OutlineParams& GetOutlineParams() const { return outline_; }
    const OutlineParams& GetUIOutlineParams() const { return uiOutline_; }
    float GetEffectSoftnessDistance() const { return effectSoftnessDistance_; }
    bool UsesFakeShadows() const { return fakeShadows_; }
    bool UsesOutlines() const { return outlines_; }
    bool UsesPostUpscaleDepthStencil() const { return postUpscaleDepthStencil_; }
    float GetLightmapTexelDensity() const { return lightmapTexelDensity_; }
    float GetDefaultSoundVolume() const { return defaultSoundVolume_; }
    float GetDefaultMusicVolume() const { return defaultMusicVolume_; }
    float GetDefaultSpeechVolume() const { return defaultSpeechVolume_; }
    float GetUIScreenWidth() const { return uiScreenWidth_; }
    float GetUIScreenHeight() const { return uiScreenHeight_; }
    float GetUIScreenZNearMult() const { return uiScreenZNearMult_; }
    float GetUIScreenZFarMult() const { return uiScreenZFarMult_; }
    const GUID& GetUISceneParamTemplate() const { return uiSceneParamTemplate_; }
    void SetUISceneParamTemplate(const GUID& guid) { uiSceneParamTemplate_ = guid; }
    uint32_t GetSoundPoolMB() const { return soundPoolMB_; }
    uint32_t GetSoundDecoders() const { return soundDecoders_; }
    uint32_t GetAnimationBufferKB() const { return animationBufferKB_; }
    float GetWorldRange() const { return worldRange_; }
    float GetWorldCell() const { return worldCell_; }
    uint32_t GetMaxParticles() const { return maxParticles_; }
    uint32_t GetParticlesPerSystem() const { return particlesPerSystem_; }
    bool IsParticlePausingEnabled() const { return particlePausing_; }
    bool UsesCollisionVertices() const { return collisionVertices_; }
    bool PCUsesMobileSettings() const { return pcUsesMobileSettings_; }

private:
    OwnedText defaultScene_;
    float defaultAssetImportScale_ = 1.0f;
    OwnedText executableFileName_{"Default"};
    uint32_t languageMask_ = 0xFFFFFFFFu;
    uint32_t defaultLanguage_ = 12;
    DynArray<FontReplacement> fontReplacements_;
    OwnedText defaultDelegateTag_;
    OwnedText storeDefinitionFile_;
    uint32_t visualizationMode_ = 0;
    uint32_t textLanguage_ = 12;
    uint32_t voiceLanguage_ = 1;
    uint32_t subtitleMode_ = 0;
    float controllerDeadZone_ = 0.25f;
    float editorFOV_ = 60.0f;
    float editorNearPlane_ = 0.01f;
    float editorFarPlane_ = 1000.0f;
    float editorHelperScale_ = 1.0f;
    float editorZoomSpeedScale_ = 1.0f;
    float filterKernelSize_ = 3.0f;
    float depthBias_ = 0.01f;
    float slopeDepthBias_ = 0.02f;
    OutlineParams outline_;
    OutlineParams uiOutline_;
    float effectSoftnessDistance_ = 2.5f;
    bool fakeShadows_ = true;
    bool outlines_ = true;
    bool postUpscaleDepthStencil_ = false;
    float lightmapTexelDensity_ = 2.0f;
    float defaultSoundVolume_ = 1.0f;
    float defaultMusicVolume_ = 1.0f;
    float defaultSpeechVolume_ = 1.0f;
    float uiScreenWidth_ = 1280.0f;
    float uiScreenHeight_ = 720.0f;
    float uiScreenZNearMult_ = 1.0f;
    float uiScreenZFarMult_ = 3.0f;
    GUID uiSceneParamTemplate_;
    uint32_t soundPoolMB_ = 7;
    uint32_t soundDecoders_ = 16;
    uint32_t animationBufferKB_ = 128;
    float worldRange_ = 2400.0f;
    float worldCell_ = 40.0f;
    uint32_t maxParticles_ = 8192;
    uint32_t particlesPerSystem_ = 1024;
    bool particlePausing_ = true;
    bool collisionVertices_ = true;
    bool pcUsesMobileSettings_ = false;
    DynArray<ProjectConfigListener*> listeners_;  // not owned
};

// The project settings of this process.
extern ProjectConfig gProjectConfig;
