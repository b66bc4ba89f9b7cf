#pragma once
// A main screen host for tests that only draw or drive the screen: no fast
// forward, the tactical view stays the battle view, the squad may move, and
// the achievement counters go nowhere.

#include "game/hud/MainScreen.h"

class QuietMainScreenHost : public MainScreenHost {
public:
    void SetFastForward(int, uint32_t) override {}
    int ToggleTacticalView() override { return 1; }
    bool CanSquadMove() const override { return true; }
    void AddUsageCount(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void UnlockAchievement(const char*) override {}
};
