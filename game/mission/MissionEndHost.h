#pragma once
// MissionEndHost: the game's side of the level's end card (WinLostPanelHost):
// the end's music ("music/<name>.ogg" from the data), the score's looping
// sound entry, the level chain from the game session and the level counts
// from the level list, the distinctions the logged-in profile's results
// complete (MissionDistinctions.h), and the rating prompt's event, which
// goes to the sink the launch gives (the shell's rating prompt).
//
// Application thread only; SetRatingEventSink before the game starts.

#include "game/hud/WinLostPanel.h"

#include <functional>

class MissionEndHost : public WinLostPanelHost {
public:
    static void SetRatingEventSink(std::function<void()> sink);

    bool HasProfile() const override;
    void PlayMusic(const char* name) override;
    uint32_t StartLoop(const char* entry) override;
    void StopLoop(uint32_t id, float fadeSeconds) override;
    uint32_t GetLevelChain() const override;
    uint32_t GetLevelCount(uint32_t chain) const override;
    void LogRatingEvent() override;
    void CheckDistinctions(const MissionSummary& summary) override;

private:
    uint32_t music_ = 0;
};
