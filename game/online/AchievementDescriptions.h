#pragma once
// The words the publisher SDK's session shows when the player earns one of
// the game's achievements: the achievement's description from the score
// centre's achievement table (common/ScoreServiceAchievementsConfig.bin,
// cooked from data/scorecenter/), by the id the game reports the
// achievement under, in the player's language.
//
// The game's one table reads the cooked file at its first question; a test
// gives its rows and its localisation itself.
//
// Application thread only: the table is read through the engine's loader
// (which opens a load scope) and localised through the string manager, both
// the application thread's. The main thread gets the words from it.

#include <functional>
#include <map>
#include <string>

class AchievementDescriptions {
public:
    // Localisation key -> text in the player's language ("" when it has none).
    using Localise = std::function<std::string(const std::string& key)>;

    // Localisation through the game's string manager.
    AchievementDescriptions();
    AchievementDescriptions(std::map<std::string, std::string> descriptionKeys, Localise localise);

    // The game's table (read from the cooked file when first asked).
    static AchievementDescriptions& Shared();

    // "" for an id the table does not hold or a description without text.
    std::string Describe(const std::string& identifier);

private:
    void LoadCookedTable();

    bool loaded_ = false;
    std::map<std::string, std::string> descriptionKeys_;  // achievement id -> localisation key
    Localise localise_;
};
