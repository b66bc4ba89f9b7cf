/*
 * Owns the active abilities and runs them from placement to removal. Place checks a request, takes
 * the use from the session and adds a new Ability to the list; Update steps the list and deletes
 * what has ended; Clear empties it and then resets the values the abilities share. Uses left,
 * last-use times and blocks live in the game session, and cooldown lengths in the units config, so
 * readiness is worked out from both on request. RestoreState replaces the whole list and bypasses
 * Place, so restoring takes no uses and logs no placement.
 */
#include "game/gameplay/Abilities.h"

#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/kinds/SFXEntity.h"

Abilities gAbilities;

namespace {

bool ValidKind(int kind)
{
    return kind >= 0 && kind < ABILITY_KIND_COUNT;
}

// A kind without parameters, or a missing config, counts as having no cooldown.
float Cooldown(int kind)
{
    const SkillParams* params = gUnitsConfig ? gUnitsConfig->GetAbilityEntryParams(kind) : nullptr;
    return params ? params->cooldown : 0.0f;
}

}  // namespace

Abilities::~Abilities()
{
    Clear();
}

Ability* Abilities::Place(int kind, const Vector& position, bool consume, GameEntity* source)
{
    if (!ValidKind(kind)) {
        gConsole.PrintWarningf(CHANNEL_ASSETS, "PlaceAbility: there is no ability of kind %d", kind);
        return nullptr;
    }
    const char* name = kAbilityKindNames[kind];
    const std::string at = BattleEventLog::FormatPosition(position);
    // Once the level is over the player's orders change nothing.
    if (consume && gGameSession && gGameSession->IsLevelFinished()) {
        gBattleEventLog.Record("ability refused %s at=%s level over", name, at.c_str());
        return nullptr;
    }
    // A blocked kind may only be placed near its marker.
    NameString markerName;
    float radius = 0.0f;
    if (gGameSession && gGameSession->GetAbilityPlacingBlock(kind, markerName, radius)) {
        if (const Entity* marker = gEntityManager.FindEntityByName(markerName.c_str())) {
            Vector d = marker->GetGlobalPosition() - position;
            d.w = 0.0f;
            // The limit is 95% of the radius: with a radius of 100, a placement 96 away from the
            // marker is refused. Height counts in this distance.
            if (d.Length() > 0.95f * radius) {
                BattleEffects::PlaySound("HackerMissClick", nullptr);
                gBattleEventLog.Record("ability refused %s at=%s blocked", name, at.c_str());
                return nullptr;
            }
        } else {
            gConsole.PrintWarningf(CHANNEL_ASSETS,
                                   "PlaceAbility: placing ability is blocked, but marker name '%s' was not found. "
                                   "Ignoring...",
                                   markerName.c_str());
        }
    }
    // ConsumeAbility comes after the other refusals, so a placement refused above costs no use.
    // Without a session a consuming placement is refused too, except for DAMPER, which skips this
    // test.
    if (consume && kind != ABILITY_DAMPER && !(gGameSession && gGameSession->ConsumeAbility(kind, Cooldown(kind)))) {
        gBattleEventLog.Record("ability refused %s at=%s %s", name, at.c_str(),
                               gGameSession && gGameSession->GetAbilityCount(kind) == 0 ? "none left" : "cooling down");
        return nullptr;
    }
    // The profile's achievements count accepted placements only; they are
    // not reached from the battle yet.
    auto* ability = new Ability(kind, position);
    if (source)
        ability->SetSource(source);
    list_.Add(ability);
    // Scripted placements are counted here as well, not only the player's.
    if (gGameSession)
        gGameSession->CountAbilityUsed();
    gBattleEventLog.Record("ability placed %s at=%s%s", name, at.c_str(), consume ? "" : " scripted");
    return ability;
}

bool Abilities::IsReady(int kind) const
{
    if (!ValidKind(kind) || !gGameSession)
        return false;
    return gGameSession->GetAbilityCount(kind) != 0 && GetCooldownProgress(kind) > 1.0f &&
           !gGameSession->IsAbilityBlocked(kind);
}

float Abilities::GetCooldownProgress(int kind) const
{
    if (!ValidKind(kind) || !gGameSession)
        return 0.0f;
    // With a cooldown of 60 s and the last use 15 s ago the result is 0.25. Without a cooldown the
    // answer is 2, which passes the "above 1" test in IsReady.
    const float since = BattleClock::Seconds(BattleClock::GameplayNow() - gGameSession->GetAbilityLastUse(kind));
    const float cooldown = Cooldown(kind);
    // A kind without a cooldown is always ready as far as time goes.
    return cooldown > 0.0f ? since / cooldown : since > 0.0f ? 2.0f : 0.0f;
}

void Abilities::Update()
{
    // A separate pass before the stepping: area abilities set these states on units while they
    // step, and clearing inside the second loop could wipe what an earlier ability had just set.
    for (Ability* ability : list_)
        if (ability->GetKind() == ABILITY_DECOY)
            if (Unit* decoy = ability->GetDecoyUnit())
                decoy->ClearAbilityStates();
    for (int i = 0; i < list_.Count();) {
        if (list_[i]->Step()) {
            ++i;
            continue;
        }
        delete list_[i];
        // When the ended ability is itself the last one, this copies the slot onto itself and the
        // resize drops it.
        list_[i] = list_[list_.Count() - 1];
        list_.Resize(list_.Count() - 1);
    }
}

void Abilities::Clear()
{
    for (Ability* ability : list_) {
        if (SFXEntity* effect = ability->GetEffect())
            effect->DeleteMe();
        delete ability;
    }
    list_.Release();
    // Has to follow the deletions, since the destructors still work with the shared artillery and
    // damper values.
    Ability::ResetSharedState();
}

bool Abilities::SaveState(FileWriter& out) const
{
    bool ok = out.WriteValue(uint32_t(list_.Count()));
    // After the first failed write ok stays false and nothing more is written.
    for (const Ability* ability : list_)
        ok = ok && out.WriteValue(uint32_t(ability->GetKind())) && out.WriteValue(ability->GetPosition()) &&
             ability->SaveState(out);
    return ok;
}

bool Abilities::RestoreState(FileReader& in)
{
    Clear();
    uint32_t count = 0;
    // An ability's record takes at least its kind, position and fixed fields.
    if (!ReadCheckpointCount(in, 4 + 16 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4, count)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Abilities: the checkpoint's ability count is damaged");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = 0;
        Vector position;
        if (!in.ReadValue(kind) || !in.ReadValue(position)) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Abilities: the checkpoint is cut short");
            return false;
        }
        // A stored value too large for int turns negative in the cast and is refused, so the kind
        // can index the name table below.
        if (!ValidKind(int(kind))) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Abilities: the checkpoint names no ability kind (%u)", kind);
            return false;
        }
        auto* ability = new Ability(int(kind), position);
        // The constructor has already started the effect and sound for this kind; the record then
        // overwrites the timing and state. On failure the destructor takes them down again.
        if (!ability->RestoreState(in)) {
            delete ability;
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Abilities: the record of a %s is cut or damaged",
                                 kAbilityKindNames[kind]);
            return false;
        }
        list_.Add(ability);
    }
    return true;
}
