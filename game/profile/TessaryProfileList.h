#pragma once
// The game's profile list: its profiles are iPhoneGamerProfiles counted
// against the level list, and deleting one removes its sections' file
// pairs from the player's documents. Application thread.

#include "game/profile/ProfileList.h"

class LevelsList;

class TessaryProfileList : public ProfileList {
public:
    // levels: what chain 1's unlocks are counted in (null: none).
    explicit TessaryProfileList(const LevelsList* levels = nullptr) : levels_(levels) {}
    ~TessaryProfileList() override;
    void SetLevels(const LevelsList* levels) { levels_ = levels; }

protected:
    std::unique_ptr<GamerProfile> CreateProfileObject() override;
    void RemoveProfileData(const char* name) override;

private:
    const LevelsList* levels_;
};
