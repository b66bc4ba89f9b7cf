#pragma once
// The game's user settings: EngineConfig plus the window size and whether
// the data comes from container files. This is the object stored per device
// as "iPhoneConfig.bin" in the "project" mount (UserSettings.h); without that
// file its built-in defaults stand (800 x 500, container files on).

#include "core/config/EngineConfig.h"

class GameConfig : public EngineConfig {
public:
    TOVRIN_REFLECTED_CLASS(GameConfig)

    bool UsesContainerFiles() const override { return useContainerFiles_; }
    bool IsGameMode() const override { return true; }

    uint32_t GetWindowWidth() const { return windowWidth_; }
    uint32_t GetWindowHeight() const { return windowHeight_; }
    void SetUseContainerFiles(bool use) { useContainerFiles_ = use; }

private:
    uint32_t windowWidth_ = 800;
    uint32_t windowHeight_ = 500;
    bool useContainerFiles_ = true;
};
