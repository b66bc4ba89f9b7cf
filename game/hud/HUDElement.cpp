/*
 * Turns counted hide votes into show and hide transitions for the HUD's widgets, and holds the
 * metrics and sound player they share.
 */
#include "game/hud/HUDElement.h"

#include "sound/SoundEntriesContainer.h"

HUDMetrics gHUDMetrics;

// Resets every metric, not only columnTop. A height of 640 gives 54.5 + 20 + 51.5 = 126, the
// default.
void HUDMetrics::SetForLayout(float height)
{
    gHUDMetrics = HUDMetrics();
    gHUDMetrics.columnTop = (height - 531.0f) * 0.5f + 20.0f + 51.5f;
}

// The byte must start at 1: a first show vote from 0 would take the count to -1 without showing
// anything. Two hiders raise the count to 2, and the element returns only when both have allowed
// it.
void HUDElement::RequestVisible(bool visible, HUDRequester& requester, bool immediate)
{
    const HUDRequester vote = visible ? 1 : 0;
    if (requester == vote)
        return;
    requester = vote;
    if (visible) {
        if (--hideCount_ == 0)
            ApplyVisibility(true, immediate);
        return;
    }
    if (hideCount_++ == 0)
        ApplyVisibility(false, immediate);
}

void HUDElement::ApplyVisibility(bool visible, bool immediate)
{
    RemoveAllActions();
    const float time = immediate ? 0.0f : 0.3f;
    if (visible)
        ShowAndBlendIn(time, UIACTIONFLAG_INVHALFSINE);
    else
        BlendOutAndHide(time, UIACTIONFLAG_HALFSINE);
}

namespace {

// The HUD's sounds play on a channel of their own, which the level's mix
// of the battle channels (muted behind a modal pane) leaves alone.
constexpr int kHUDSoundChannel = 1;

void PlayEntry(const char* entry)
{
    gSoundEntriesContainer.PlaySoundEntry(entry, nullptr, kHUDSoundChannel);
}

HUDSoundPlayer gSoundPlayer = PlayEntry;

}  // namespace

void PlayHUDSound(const char* entry)
{
    if (entry && entry[0])
        gSoundPlayer(entry);
}

HUDSoundPlayer SetHUDSoundPlayer(HUDSoundPlayer player)
{
    const HUDSoundPlayer previous = gSoundPlayer;
    gSoundPlayer = player ? player : PlayEntry;
    return previous;
}
