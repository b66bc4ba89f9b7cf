/*
 * Places and removes tactical markers through the HUD and the campaign mission, and passes
 * objective markers on to the unit factory. Both tactical actions find their entity with the same
 * lookup, so a removal reaches what a placement with the same flag name labelled. Placing a marker
 * and showing the objective markers share one sound, whose last play time is kept for the whole
 * file.
 */
#include "game/sequences/MarkerActions.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitFactory.h"
#include "game/hud/MainScreen.h"
#include "game/mission/SinglePlayerMission.h"

#include "Engine/loop/GameTimer.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "sound/SoundEntriesContainer.h"

namespace {

constexpr const char* kMarkerSound = "TacticalMarker";
constexpr int kMarkerSoundChannel = 1;
constexpr float kMarkerSoundPause = 0.5f;

Time EngineClock()
{
    return gEngineTimer.GetTime();
}

void PlayEntry(const char* entry, int channel)
{
    gSoundEntriesContainer.PlaySoundEntry(entry, nullptr, channel);
}

// Held as replaceable pointers and called without a null check, so they must always point at a
// function; SetSoundHooks keeps this by falling back to the defaults.
SequenceActionPlaceTacticalMarker::ClockSource gClock = EngineClock;
SequenceActionPlaceTacticalMarker::SoundPlayer gPlayer = PlayEntry;
// When the marker sound last played (0: not yet).
Time gLastMarkerSound;

// The marker sound, unless it played less than half a second ago.
void PlayMarkerSound()
{
    const Time now = gClock();
    // A gap of exactly 0.5 s is still silent. After a sound at 10.0 s, a request at 10.3 s is
    // dropped without moving the stored time, so one at 10.6 s plays.
    if ((now - gLastMarkerSound).ToSeconds() <= kMarkerSoundPause)
        return;
    gLastMarkerSound = now;
    gPlayer(kMarkerSound, kMarkerSoundChannel);
}

// The named entity, or with no name the current endless area's core.
Entity* MarkerEntity(const NameString& flagName)
{
    if (!flagName.IsEmpty())
        return gEntityManager.FindEntityByName(flagName.c_str());
    // Each step may be missing: no session, a wave manager of another type or no current area all
    // end in null.
    auto* endless = gGameSession ? dynamic_cast<EndlessWaveManager*>(gGameSession->GetWaveManager()) : nullptr;
    const EndlessArea* area = endless ? endless->GetCurrentArea() : nullptr;
    return area ? area->GetCoreEntity() : nullptr;
}

// Null outside a session and for missions that are not single-player, in which case no marker
// record is kept.
SinglePlayerMission* SessionMission()
{
    return gGameSession ? dynamic_cast<SinglePlayerMission*>(gGameSession->GetMission()) : nullptr;
}

}  // namespace

void SequenceActionPlaceTacticalMarker::SetSoundHooks(ClockSource clock, SoundPlayer player)
{
    // Each hook falls back on its own, so a test can replace one and keep the other.
    gClock = clock ? clock : EngineClock;
    gPlayer = player ? player : PlayEntry;
    // Cleared because times from the old clock cannot be compared with those of a new one.
    gLastMarkerSound = Time();
}

// --- place ---------------------------------------------------------------------------------------------------------

void SequenceActionPlaceTacticalMarker::OnBegin(Sequence*, bool skipping)
{
    if (Entity* entity = MarkerEntity(flagName_)) {
        // The screen is optional: without a HUD the mission still records the marker, and the log
        // line ends in " no-hud".
        MainScreen* screen = MainScreen::GetCurrent();
        if (screen)
            screen->AddTargeterLabel(entity, langPath_.c_str(), debugText_.c_str(), false,
                                     Vector(1.0f, 1.0f, 1.0f, 1.0f));
        if (SinglePlayerMission* mission = SessionMission())
            mission->AddTacticalMarker(flagName_.c_str(), langPath_.c_str(), debugText_.c_str());
        gBattleEventLog.Record("sequence tactical-marker %s label=%s%s", entity->GetName(),
                               debugText_.IsEmpty() ? langPath_.c_str() : debugText_.c_str(), screen ? "" : " no-hud");
    }
    // Outside the entity check, so a missing flag does not silence the sound.
    if (sound_ && !skipping)
        PlayMarkerSound();
}

// --- remove --------------------------------------------------------------------------------------------------------

void SequenceActionRemoveTacticalMarker::OnBegin(Sequence*, bool)
{
    if (Entity* entity = MarkerEntity(flagName_)) {
        if (MainScreen* screen = MainScreen::GetCurrent())
            screen->RemoveTacticalMarker(entity);
        gBattleEventLog.Record("sequence tactical-marker-removed %s", entity->GetName());
    }
    // Done even when the entity was not found, so the mission's record goes although the flag
    // entity no longer exists.
    if (SinglePlayerMission* mission = SessionMission())
        mission->RemoveTacticalMarker(flagName_.c_str());
}

// --- objective markers ---------------------------------------------------------------------------------------------

void SequenceActionAddObjectiveMarker::OnBegin(Sequence*, bool)
{
    if (gUnitFactory)
        gUnitFactory->AddObjectiveMarker(entityName_.c_str());
}

void SequenceActionRemoveObjectiveMarker::OnBegin(Sequence*, bool)
{
    if (gUnitFactory)
        gUnitFactory->RemoveObjectiveMarker(entityName_.c_str());
}

void SequenceActionShowObjectiveMarkers::OnBegin(Sequence*, bool skipping)
{
    if (gUnitFactory)
        gUnitFactory->SetObjectiveMarkersVisible(true);
    // This goes through the same half-second pause as placed markers, so showing the markers right
    // after placing one adds no second sound.
    if (!skipping)
        PlayMarkerSound();
}

void SequenceActionHideObjectiveMarkers::OnBegin(Sequence*, bool)
{
    if (gUnitFactory)
        gUnitFactory->SetObjectiveMarkersVisible(false);
}
