#pragma once
// SceneEffectSwitch: the on/off state of one SFX entity placed in the scene
// that scripted actions turn on and off (the unit factory keeps them and
// stores them in the checkpoint). Made on the entity, it stops the effect's
// deletion at its end and its loop and moves it 100 s on, so the effect
// rests until it is switched on.
//
// Presenting it on unmutes its sounds, shows the entity (not its children)
// and restarts the effect with its sounds. Presenting it off lets the
// effect end: its loops are broken so the current cycle plays out, and its
// sounds fade out over kSoundFade (at once when instant) unless they are
// kept; an instant end (or one in the game frame the switch was made in)
// moves the effect 100 s on so it ends at once; a true hide also hides the
// entity.
//
// Checkpoint form: u8 state, then the entity's name as a checkpoint string.
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileWriter;
class SFXEntity;

class SceneEffectSwitch {
public:
    // Null: a switch to be read from a checkpoint.
    explicit SceneEffectSwitch(SFXEntity* effect);

    static constexpr float kSoundFade = 0.3f;

    // See above. Nothing when the state is already the same, unless forced.
    void Present(bool visible, bool force, bool instant, bool keepSound, bool trueHide);
    // The reset's and the checkpoint's switch: off is instant and hidden.
    void SetState(bool active, bool force) { Present(active, force, true, false, true); }
    bool IsActive() const { return active_; }
    const NameString& GetName() const { return name_; }
    SFXEntity* GetEffect() const { return effect_.Get(); }

    // The checkpoint record: u8 state, then the name as a checkpoint string.
    bool Write(FileWriter& out) const;
    // A record read back: binds the scene's SFX entity of that name (none
    // when there is no such entity) and applies the state.
    void Restore(const NameString& name, bool active);

private:
    void Bind(SFXEntity* effect);

    SafePointer<SFXEntity> effect_;
    NameString name_;
    uint32_t madeInFrame_ = 0;  // the game clock's frame count when made
    bool active_ = true;
};
