#pragma once
// The two kinds of Game Center report the SDK keeps until Game Center takes
// them: a score (a leaderboard category and a 64-bit value) and an
// achievement (an identifier and the share done, 0 to 100). In archives they
// are the platform's own classes, "GKScore" (fields "category", "value")
// and "GKAchievement" (fields "identifier", "percentComplete"); a field of
// the wrong kind refuses the object (it then reads as an unknown object,
// kept and never posted).
//
// Any thread (plain values); RegisterArchiveClasses before archives are read.

#include "LMValue.h"

#include <cstdint>
#include <string>

class LMGameCenterScore : public LMArchivable {
public:
    static constexpr const char* kClassName = "GKScore";
    LMGameCenterScore(std::string categoryName, int64_t scoreValue)
        : category(std::move(categoryName)), value(scoreValue)
    {
    }

    std::string ArchiveClassName() const override { return kClassName; }
    void EncodeWithCoder(LMDictionary& coder) const override;

    std::string category;
    int64_t value = 0;
};

class LMGameCenterAchievement : public LMArchivable {
public:
    static constexpr const char* kClassName = "GKAchievement";
    LMGameCenterAchievement(std::string achievementId, double percent)
        : identifier(std::move(achievementId)), percentComplete(percent)
    {
    }

    std::string ArchiveClassName() const override { return kClassName; }
    void EncodeWithCoder(LMDictionary& coder) const override;

    std::string identifier;
    double percentComplete = 0.0;
};

namespace LMGameCenterReports {

// Registers both classes with the keyed archive (once).
void RegisterArchiveClasses();
// The leaderboard category or achievement identifier of a report; empty
// for any other value.
std::string GameCenterIdOf(const LMValue& report);

}  // namespace LMGameCenterReports
