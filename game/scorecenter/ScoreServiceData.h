#pragma once
// The score service's configuration records: the achievements the score
// centre lists (each with its picture and its locked picture, tiles of a
// texture atlas) and the leaderboards it offers, read from the two cooked
// files "common/ScoreServiceAchievementsConfig.bin" and
// "common/ScoreServiceLeaderboardsConfig.bin" (sources in data/scorecenter/),
// and the service account's settings record.
//
// File form: the engine's solid form of AchievementsParams and
// LeaderboardsParams; each list is a u32 count, then per slot a presence
// byte (1 and the record's properties, or 0 for an empty slot). An empty
// slot reads back as a null element that still counts and keeps its index.
//
// Application thread (the loaders may run on any one thread at a time).

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;

// One picture of an achievement: tile (X, Y) of a TilesX by TilesY atlas.
class AchievementsImage : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(AchievementsImage)

    NameString file;
    uint32_t tilesX = 0;
    uint32_t tilesY = 0;
    uint32_t x = 0;
    uint32_t y = 0;
};

class AchievementsData : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(AchievementsData)

    NameString achievementId;
    NameString title;             // localisation key
    NameString description;       // localisation key
    AchievementsImage image;      // unlocked
    AchievementsImage grayImage;  // locked
    int32_t targetCount = 1;
    NameString targetScene;
    // Listed with neutral texts in place of its title and description.
    bool isInvisible = false;
    // Not stored: set by the score service client from the service's answer
    // (the share done, 0 to 100; unlocked at 100).
    bool unlocked = false;
    uint32_t percent = 0;
};

// Owns its records; reading the list again replaces them.
class AchievementsParams : public RTTIPropertiesBase {
public:
    AchievementsParams() = default;
    ~AchievementsParams() override;
    AchievementsParams(const AchievementsParams&) = delete;
    AchievementsParams& operator=(const AchievementsParams&) = delete;
    TOVRIN_REFLECTED_CLASS(AchievementsParams)

    // Replaces the list with that of a solid-form file image; false (the list
    // empty) when it is refused. Fuzzing and tests.
    bool LoadFromBytes(const uint8_t* data, uint32_t size);
    void Clear();

    DynArray<AchievementsData*> achievements;
};

class LeaderboardData : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(LeaderboardData)

    // Shown in the leaderboard list and the key the service knows it by.
    NameString name;
};

class LeaderboardsParams : public RTTIPropertiesBase {
public:
    LeaderboardsParams() = default;
    ~LeaderboardsParams() override;
    LeaderboardsParams(const LeaderboardsParams&) = delete;
    LeaderboardsParams& operator=(const LeaderboardsParams&) = delete;
    TOVRIN_REFLECTED_CLASS(LeaderboardsParams)

    bool LoadFromBytes(const uint8_t* data, uint32_t size);
    void Clear();

    DynArray<LeaderboardData*> leaderboards;
};

// The service account's settings. Registered so that a file or a script can
// name it; the game reads its service settings from the launch settings
// instead, and the secret is never a built-in value.
class ScoreServiceConfig : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ScoreServiceConfig)

    NameString gameId;
    NameString gameSecret;
    NameString currency;
    NameString gameVersion;
    NameString langCode;
    NameString achievementPrefix;
};
