#pragma once
// The visual effects and sounds the battle rules create. An effect is kept
// only when its template gives an SFX entity (entity type 7 or a kind of
// it); anything else is deleted at once and the rule goes on without the
// effect. Effect templates are looked up by name first: a name the template
// registry does not hold (the game's effects not built, a blank name, the
// configurations' "?") creates nothing and logs nothing, so gameplay never
// depends on an effect existing. Releasing an effect lets it play out;
// breaking its loop ends it after the current loop.
//
// Application thread.

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"

#include <cstdint>

class Entity;
class SFXEntity;

namespace BattleEffects {

// True when the template registry holds a template of that path.
bool TemplateExists(const char* templateName);
// An SFX entity of the template under parent (null: the scene root) at the
// location; null when there is none (see above).
SFXEntity* CreateEffect(const char* templateName, Entity* parent = nullptr, const Matrix& location = Matrix::ONE);
inline SFXEntity* CreateEffect(const NameString& templateName, Entity* parent = nullptr,
                               const Matrix& location = Matrix::ONE)
{
    return CreateEffect(templateName.c_str(), parent, location);
}
// The same for an effect the content is expected to hold (an ability's,
// a drop's, an explosion's): when a name is given but gives no SFX entity,
// the warning "BattleEffects: <what> shows nothing: '<name>' is no effect
// template" is logged, once per name, and the rule goes on without it.
SFXEntity* CreateExpectedEffect(const char* what, const char* templateName, Entity* parent = nullptr,
                                const Matrix& location = Matrix::ONE);
inline SFXEntity* CreateExpectedEffect(const char* what, const NameString& templateName, Entity* parent = nullptr,
                                       const Matrix& location = Matrix::ONE)
{
    return CreateExpectedEffect(what, templateName.c_str(), parent, location);
}
// That warning alone, for a rule that finds the template missing itself.
void WarnMissingEffect(const char* what, const char* templateName);
// Breaks the effect's loop and lets the pointer go: the effect plays out and
// then deletes itself, also one that was kept for reuse (told not to be
// deleted at its stop, as a flame tower's flame), which nothing reuses once
// it is let go: it would otherwise stay, stopped, for its parent's life.
void BreakAndRelease(SafePointer<SFXEntity>& effect);
// Replaces what held holds: an earlier effect's loop is broken.
void Keep(SafePointer<SFXEntity>& held, SFXEntity* effect);

// Plays a sound entry on an entity; nothing for an empty name. Without an
// entity only a 2-D entry plays: a positional one belongs to an effect that
// is absent (its template is missing), and is quietly absent with it.
// Answers the sound id, 0 when nothing plays.
uint32_t PlaySound(const NameString& entry, Entity* entity, int channel = 0, float delay = 0.0f, float volume = 1.0f,
                   uint32_t flags = 0);
uint32_t PlaySound(const char* entry, Entity* entity, int channel = 0, float delay = 0.0f, float volume = 1.0f,
                   uint32_t flags = 0);
// Stops a sound started above with a fade; sets the id to 0.
void StopSound(uint32_t& soundId, float fadeSeconds);

}  // namespace BattleEffects
