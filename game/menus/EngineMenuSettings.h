#pragma once
// EngineMenuSettings: the options menu's settings over the engine's user
// settings (EngineConfig): a volume takes effect on the sound engine's
// classes at once, the text language on every live text, and Save writes
// "iPhoneConfig" into the settings folder ("project" in the game).
//
// Application thread only.

#include "game/menus/MenuHost.h"

#include <string>

class EngineConfig;

class EngineMenuSettings : public MenuSettings {
public:
    // The number of text languages (Polish to Korean).
    static constexpr uint32_t kLanguageCount = 11;

    EngineMenuSettings(EngineConfig* settings, std::string folder);
    void SetConfig(EngineConfig* settings) { settings_ = settings; }

    float GetMusicVolume() const override;
    float GetSoundVolume() const override;
    bool GetSubtitles() const override;
    uint32_t GetTextLanguage() const override;
    void SetMusicVolume(float volume) override;
    void SetSoundVolume(float volume) override;
    void SetSubtitles(bool on) override;
    void SetTextLanguage(uint32_t language) override;
    uint32_t GetLanguageCount() const override { return kLanguageCount; }
    bool Save() override;

private:
    void ApplyVolumes();

    EngineConfig* settings_ = nullptr;
    std::string folder_;
};
