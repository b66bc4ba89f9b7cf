#pragma once
// The game's application thread: the engine's ApplicationThread, plus the
// game's push registration when the frames start (message 9): registered when
// the player passed the publisher's age gate, unregistered otherwise.

#include "Engine/shell/ApplicationThread.h"

class LaunchOnlineServices;

class TessaryApplicationThread : public ApplicationThread {
public:
    TessaryApplicationThread(const char* title, const ApplicationServices& services, LaunchOnlineServices* online);

protected:
    // Application thread.
    void FinishInitialization() override;

private:
    LaunchOnlineServices* online_;
};
