#pragma once
// Abilities: the list of active abilities (Ability.h) in placement order,
// with the player's side of them: placing (refused while the kind is
// blocked away from its marker, used up or cooling down), readiness and
// cooldown progress for the HUD, the step of every logic step, the clear
// at a reset and the checkpoint section. One instance, gAbilities, that
// the game steps and the unit factory's reset clears.
//
// Checkpoint section: u32 count, then per ability u32 kind, 4 x f32
// position, then the ability's record (Ability::SaveState).
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"

#include <cstdint>

class Ability;
class FileReader;
class FileWriter;
class GameEntity;

class Abilities {
public:
    Abilities() = default;
    ~Abilities();
    Abilities(const Abilities&) = delete;
    Abilities& operator=(const Abilities&) = delete;

    // Places an ability of the kind; null when refused. consume: a player's
    // placement, which needs a use left and the kind's cooldown passed and
    // then takes a use and starts the cooldown (never for DAMPER), and is
    // refused once the level has finished; the missions and the damper
    // rocket place without. source: the object that
    // placed it (the damper tower), or null. Logs "ability placed" or
    // "ability refused" on the battle event log.
    Ability* Place(int kind, const Vector& position, bool consume, GameEntity* source);
    // A use is left, the cooldown has passed and the kind is not blocked.
    bool IsReady(int kind) const;
    // Seconds since the kind's last consuming placement / its cooldown (not
    // clamped: 1 and above is ready as far as time goes).
    float GetCooldownProgress(int kind) const;

    // Once per logic step while the session is active: the decoy units'
    // ability states are cleared, then every ability steps; one whose step
    // ends is destroyed and the last ability takes its slot (and is stepped
    // in the same pass).
    void Update();
    // Every ability goes (its effect deleted at once); the shared damper
    // time returns to 0.
    void Clear();

    int GetCount() const { return list_.Count(); }
    Ability* Get(int index) const { return index >= 0 && index < list_.Count() ? list_[index] : nullptr; }

    bool SaveState(FileWriter& out) const;
    // False, with an error line, when the section is cut or damaged (a count
    // the file cannot hold, an unknown kind): the abilities read before the
    // fault stay, each whole.
    bool RestoreState(FileReader& in);

private:
    DynArray<Ability*> list_;
};

extern Abilities gAbilities;
