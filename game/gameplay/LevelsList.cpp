/*
 * Describes the level list to the reflection system and answers lookups in it: chains of campaign
 * levels, and a separate list of endless levels. Lookups go either by position in a chain or by a
 * level's own stored number. Failures are counted per level, at most once until the flag is
 * cleared, and the count decides which help sequence a level of the help chain gets.
 */
#include "game/gameplay/LevelsList.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"

namespace {

// Shared by all LevelsList objects, since it sits outside the class; it stays set until
// ClearLevelFailureFlag.
bool gLevelFailureCounted = false;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(LevelInfo, "LevelInfo", ReflectionRoot)
{
    using C = LevelInfo;
    // failureCount gets no property here, so the descriptor does not cover it.
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Scene", &C::scene));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Area", &C::area));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &C::flag));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Brief_Path", &C::briefPath));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Mission_Name", &C::missionName));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LevelNumber", &C::levelNumber));
    d->AddProperty(MakeEmbeddedProperty("Distinctions", &C::distinctions));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("iPhoneModeToUnlock", &C::iPhoneModeToUnlock));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("iPadModeToUnlock", &C::iPadModeToUnlock));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UnitToUnlock", &C::unitToUnlock));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("PermanentlyBlocked", &C::permanentlyBlocked));
}

TOVRIN_CLASS_DESCRIPTOR(LevelChain, "LevelChain", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Levels", &LevelChain::levels));
}

TOVRIN_CLASS_DESCRIPTOR(LevelsList, "LevelsList", ReflectionRoot)
{
    using C = LevelsList;
    descriptor->AddProperty(MakeEmbeddedArrayProperty("LevelChains", &C::levelChains_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("World size", &C::worldSize_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("EndlessLevels", &C::endlessLevels_));
}

const LevelChain& LevelsList::GetChain(uint32_t chain) const
{
    // Static because a reference to it is returned.
    static const LevelChain empty;
    // A chain at or above kMaxChains falls back to chain 0, but one below the limit that the list
    // does not hold yields the empty chain.
    if (chain >= kMaxChains)
        chain = 0;
    return chain < uint32_t(levelChains_.Count()) ? levelChains_[int(chain)] : empty;
}

const LevelInfo* LevelsList::GetLevelAt(uint32_t chain, uint32_t levelNumber) const
{
    const LevelChain& levels = GetChain(chain);
    // Numbers count from 1; 0 must be refused first, because subtracting 1 from it would wrap
    // around.
    if (levelNumber == 0 || levelNumber > uint32_t(levels.levels.Count()))
        return nullptr;
    return &levels.levels[int(levelNumber - 1)];
}

const LevelInfo* LevelsList::FindLevel(uint32_t chain, uint32_t levelNumber) const
{
    // Matches the stored levelNumber, which need not equal the position GetLevelAt uses; the first
    // match wins.
    for (const LevelInfo& level : GetChain(chain).levels)
        if (level.levelNumber == levelNumber)
            return &level;
    return nullptr;
}

const LevelInfo* LevelsList::GetEndlessLevel(uint32_t number) const
{
    if (number == 0 || number > uint32_t(endlessLevels_.Count()))
        return nullptr;
    return &endlessLevels_[int(number - 1)];
}

void LevelsList::AddLevelFailure(uint32_t chain, uint32_t levelNumber)
{
    if (gLevelFailureCounted)
        return;
    // Unlike GetChain, there is no fallback to chain 0, so a bad chain never charges a failure to
    // another chain's level.
    if (chain >= uint32_t(levelChains_.Count())) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "AddLevelFailure: chain number (%u) is not valid.", chain);
        return;
    }
    for (LevelInfo& level : levelChains_[int(chain)].levels) {
        if (level.levelNumber != levelNumber)
            continue;
        ++level.failureCount;
        // Set only after a level was found, so a call with a wrong number does not use up the one
        // count.
        gLevelFailureCounted = true;
        return;
    }
    gConsole.PrintWarningf(CHANNEL_SCRIPT, "AddLevelFailure: level number (%u) is not valid.", levelNumber);
}

void LevelsList::ClearLevelFailureFlag()
{
    gLevelFailureCounted = false;
}

bool LevelsList::IsLevelFailureCounted()
{
    return gLevelFailureCounted;
}

const char* LevelsList::GetHelpSequence(uint32_t levelNumber) const
{
    const LevelInfo* level = FindLevel(kHelpChain, levelNumber);
    if (!level)
        return nullptr;
    // The higher threshold is tested first: 6 failures give "Help2", 3 to 5 give "Help1", and 2 or
    // fewer give null.
    if (level->failureCount > 5)
        return "Help2";
    if (level->failureCount > 2)
        return "Help1";
    return nullptr;
}
