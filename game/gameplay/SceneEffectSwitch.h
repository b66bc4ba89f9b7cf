#pragma once
// SceneEffectSwitch: the on/off state of one SFX entity placed in the scene
// that scripted actions turn on and off (the unit factory keeps them and
// stores them in the checkpoint). Made on the entity, it stops the effect's
// deletion at its end and its loop and moves it 100 s on, so the effect
// rests until it is switched on.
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

    // Active: shows and restarts the effect; inactive: lets its loop end,
    // moves it on and hides it. Nothing when the state is already the same,
    // unless forced.
    void SetState(bool active, bool force);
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
    bool active_ = true;
};
