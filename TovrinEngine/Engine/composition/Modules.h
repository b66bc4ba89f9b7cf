#pragma once
// Modules: the engine's composition root. It is the one place of the program
// that creates the engine's subsystems and connects them: building it makes
// the renderer, the user settings, the scene service, the camera, mesh,
// sound, sequence and profiler adapters, the script host, the render assets
// and the renderer's hooks, and installs every seam between them in one
// ordered list (Modules.cpp); destroying it takes them out again in reverse
// order, down to the inert stand-ins of gSubsystems
// (Engine/composition/EngineSubsystems.h).
//
// A game hands it its options and its GameDelegate, nothing else, and runs
// its shell on what it offers:
//
//   Modules modules(std::move(moduleOptions), application);
//   ApplicationThread thread(title, modules.Services(), ...);
//   AppShell shell(thread, modules.Renderer());
//   shell.Run(shellOptions);
//
// One at a time. Main thread: build it before the shell starts the
// application thread and destroy it after the shell has returned.

#include "Engine/shell/ApplicationServices.h"

#include <memory>
#include <string>

class AudioDevice;
class EngineProfilerService;
class GameConfig;
class GameDelegate;
class TovrinRenderer;

struct ModuleOptions {
    std::string bundleFolder;     // read-only data: "locals" and the data mounts' root
    std::string documentsFolder;  // the player's data ("project"); empty: the default
    bool containerFiles = true;   // false: the data folder's cooked directories
    std::string profileFilter;    // profiler counters shown from the start; empty: none
    // Where the sound engine's mix goes; null: the default output device.
    std::unique_ptr<AudioDevice> audioDevice;
};

class Modules {
public:
    Modules(ModuleOptions options, GameDelegate& delegate);
    ~Modules();
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;

    // What the game's shell and launch run on.
    TovrinRenderer& Renderer();
    GameConfig& Settings();
    // The application thread's services (renderer, sound, engine, Game).
    ApplicationServices Services();
    EngineProfilerService& Profiler();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
