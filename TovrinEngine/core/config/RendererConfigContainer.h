#pragma once
// The renderer part of the user settings, held by value inside EngineConfig
// ("Renderer config") and stored through its own serialisation, so its hooks
// run when the settings load.

#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class RendererConfigContainer : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(RendererConfigContainer)

    // Re-applies the renderer settings (ApplyRendererSettings) when "GFX
    // quality level" or every property changed. Application thread.
    void OnPropertyChanged(const char* propertyName) override;
    // The engine installs the function that re-applies the user settings'
    // renderer configuration; nothing happens until it does.
    static void SetApplyRendererSettings(void (*apply)());
    // The platform query of the renderer settings; true here.
    virtual bool IsPlatformRendererConfig() const { return true; }

    uint32_t GetMSAAMode() const { return msaaMode_; }
    uint32_t GetQualityLevel() const { return qualityLevel_; }
    void SetQualityLevel(uint32_t level) { qualityLevel_ = level; }
    float GetSemiResolutionScreenScale() const { return semiResolutionScreenScale_; }
    void SetSemiResolutionScreenScale(float scale) { semiResolutionScreenScale_ = scale; }
    float GetBrightness() const { return brightness_; }
    void SetBrightness(float brightness) { brightness_ = brightness; }
    float GetScreenScaleX() const { return screenScaleX_; }
    float GetScreenScaleY() const { return screenScaleY_; }
    void SetScreenScaleX(float scale) { screenScaleX_ = scale; }
    void SetScreenScaleY(float scale) { screenScaleY_ = scale; }
    bool IsGPUSyncEnabled() const { return gpuSync_; }
    bool IsVSyncEnabled() const { return vSync_; }
    void SetVSyncEnabled(bool enabled) { vSync_ = enabled; }
    bool IsShadowMapEnabled() const { return shadowMap_; }
    void SetShadowMapEnabled(bool enabled) { shadowMap_ = enabled; }
    bool IsShadowMapFilteringEnabled() const { return shadowMapFiltering_; }
    uint32_t GetShadowMapSize() const { return shadowMapSize_; }
    bool AreFullScreenEffectsEnabled() const { return fullScreenEffects_; }
    bool IsRefractionEnabled() const { return refraction_; }
    bool AreOutlinesEnabled() const { return outlines_; }
    bool DisplaysShadowDebugInfo() const { return shadowDebugInfo_; }
    bool DisplaysEntityNames() const { return entityNames_; }

private:
    uint32_t msaaMode_ = 0;
    uint32_t qualityLevel_ = 3;
    float semiResolutionScreenScale_ = 1.0f;
    float brightness_ = 0.5f;
    float screenScaleX_ = 1.0f;
    float screenScaleY_ = 1.0f;
    bool gpuSync_ = true;
    bool vSync_ = true;
    bool shadowMap_ = true;
    bool shadowMapFiltering_ = true;
    uint32_t shadowMapSize_ = 2048;
    bool fullScreenEffects_ = true;
    bool refraction_ = true;
    bool outlines_ = true;
    bool shadowDebugInfo_ = false;
    bool entityNames_ = false;
};
