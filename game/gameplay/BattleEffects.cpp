/*
 * Wraps effect creation and sound playback so that missing content yields null or 0 instead of
 * stopping the caller. Creation checks the name, makes the entity, then checks its type; the
 * variant for expected content adds a warning on failure. Held effects are let go by one routine,
 * which replacing a held effect also uses.
 */
#include "game/gameplay/BattleEffects.h"

#include "core/base/GameConsole.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntity.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <set>
#include <string>

namespace BattleEffects {

bool TemplateExists(const char* templateName)
{
    return templateName && templateName[0] && TemplateRegistry::IsLoaded() &&
           TemplateRegistry::FindStubByPath(nullptr, templateName) != nullptr;
}

SFXEntity* CreateEffect(const char* templateName, Entity* parent, const Matrix& location)
{
    if (!TemplateExists(templateName))
        return nullptr;
    Entity* entity = gEntityManager.CreateEntityInGame(templateName, parent, location);
    if (!entity)
        return nullptr;
    // The cast below is valid only for SFX kinds, so an entity of another type is deleted before
    // null is returned.
    if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_SFX)) {
        entity->DeleteMe();
        return nullptr;
    }
    return static_cast<SFXEntity*>(entity);
}

void WarnMissingEffect(const char* what, const char* templateName)
{
    if (!templateName || !templateName[0])
        return;
    // Once per name: an explosion's template is asked for every blast.
    static std::set<std::string> warned;
    // The set is keyed by template name alone: a second rule failing on the same name logs
    // nothing, even with a different what.
    if (warned.insert(templateName).second)
        gConsole.PrintWarningf(CHANNEL_ASSETS, "BattleEffects: %s shows nothing: '%s' is no effect template", what,
                               templateName);
}

SFXEntity* CreateExpectedEffect(const char* what, const char* templateName, Entity* parent, const Matrix& location)
{
    SFXEntity* effect = CreateEffect(templateName, parent, location);
    if (!effect)
        WarnMissingEffect(what, templateName);
    return effect;
}

void BreakAndRelease(SafePointer<SFXEntity>& effect)
{
    // The pointer is cleared even when the effect is already gone, so calling this on an empty
    // holder is harmless.
    if (SFXEntity* sfx = effect.Get()) {
        sfx->BreakLoop(nullptr);
        sfx->SetDeleteAtStop(true);
    }
    effect.Set(nullptr);
}

void Keep(SafePointer<SFXEntity>& held, SFXEntity* effect)
{
    // Keeping the effect already held must not break its loop, hence the comparison. Passing null
    // releases the old effect and leaves the holder empty.
    if (held.Get() && held.Get() != effect)
        BreakAndRelease(held);
    held.Set(effect);
}

uint32_t PlaySound(const char* entry, Entity* entity, int channel, float delay, float volume, uint32_t flags)
{
    if (!entry || !entry[0])
        return 0;
    // A positional sound tied to an effect that does not exist (its template
    // is missing) is absent with it, like the effect.
    if (!entity) {
        const SoundEntry* found = gSoundEntriesContainer.FindEntry(entry, false);
        // An entry that is not found does not return here; it goes on to PlaySoundEntry like a 2-D
        // one.
        if (found && !found->params.is2D)
            return 0;
    }
    return gSoundEntriesContainer.PlaySoundEntry(entry, entity, channel, delay, volume, nullptr, flags);
}

uint32_t PlaySound(const NameString& entry, Entity* entity, int channel, float delay, float volume, uint32_t flags)
{
    return PlaySound(entry.c_str(), entity, channel, delay, volume, flags);
}

void StopSound(uint32_t& soundId, float fadeSeconds)
{
    // Id 0 means no sound, so a repeated stop does nothing.
    if (soundId)
        gSoundEngine.StopSound(soundId, fadeSeconds);
    soundId = 0;
}

}  // namespace BattleEffects
