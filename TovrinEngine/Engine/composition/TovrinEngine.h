#pragma once
// The engine object (gTovrinEngine): starts every engine service in a fixed
// order, runs the engine's part of each logic step, and stops the services in
// reverse order. Start-up runs on the application thread (message 8); it
// stops at the first failed step, waits 1 s and shuts down what was started.
//
// Data mounts (bit = mount): 0 animations, 1 common, 2 scenes, 3 sounds,
// 4 templates, 5 voices, 6 videos, 7 textures, 8-10 the texture-format
// folders. Container mode mounts "<root>/<name>.dat" for bits 0-7 (textures
// from textures-pvr.dat); directory mode mounts "<root>/<name>" for all.

#include "core/config/ProjectConfig.h"

#include <cstdint>
#include <string>

class GameConfig;
class StringManager;

class TovrinEngine {
public:
    static constexpr uint32_t kAllDataMounts = 0x7FF;
    static constexpr uint32_t kTexturesMount = 1u << 7;

    // Where the program's files are: the bundle (read-only data, "locals" and
    // the data mounts' root unless the settings name a repository) and the
    // documents folder ("project": settings, saves). Set before Initialize.
    void SetPaths(const char* bundlePath, const char* documentsPath);

    // Starts the engine; false when a required step failed (the engine has
    // then shut itself down again).
    bool Initialize(uint32_t rendererStartOption, const char* name, GameConfig* settings, bool useScripting);
    // Stops everything that runs; safe after a partial start-up.
    void Shutdown();
    bool IsInitialized() const { return initialized_; }

    // One engine step, from the Game's frame step.
    void Update(uint64_t smoothGameTime, float smoothGameElapsed, uint64_t smoothGameplayTime,
                float smoothGameplayElapsed);

    bool MountData(uint32_t mask);
    bool LoadProjectConfig();
    // Reads the user settings again.
    bool LoadPlatformConfig();
    // No platform event loop to pump here.
    void PumpPlatformEvents() {}
    bool ActivateExternalBrowser() { return false; }

    GameConfig* GetSettings() const { return settings_; }
    // The user settings object before start-up (Initialize also sets it).
    void SetSettings(GameConfig* settings) { settings_ = settings; }
    ProjectConfig& GetProjectConfig() { return gProjectConfig; }
    const char* GetName() const { return name_.c_str(); }
    bool IsGameMode() const;
    const char* GetDataRoot() const;
    // The set markers' debug view (scene/VisibleEntities.h), with a console line.
    void ShowSetMarkers(bool show);

private:
    bool Fail();

    GameConfig* settings_ = nullptr;
    std::string name_;
    std::string bundlePath_;
    std::string documentsPath_;
    StringManager* strings_ = nullptr;
    bool initialized_ = false;
    bool scripting_ = false;
    bool fileReaderStarted_ = false;
    bool resourceManagerStarted_ = false;
    bool renderAssetsLoaded_ = false;
};

extern TovrinEngine gTovrinEngine;
