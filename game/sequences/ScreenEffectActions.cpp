#include "game/sequences/ScreenEffectActions.h"

#include "game/hud/ScreenFade.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

int SequenceActionFade::OnTick(Sequence*, float, float progress, bool)
{
    HDRColor colour;
    colour.Lerp(startColor_, endColor_, progress);
    ScreenFade* fade = ScreenFade::Active();
    if (!fade)
        return SEQUENCEACTION_FINISHED;
    fade->FadeTo(colour, 0.0f, 0);
    return progress >= 1.0f ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}

void SequenceActionHideFade::OnBegin(Sequence*, bool)
{
    if (ScreenFade* fade = ScreenFade::Active())
        fade->Reset();
}
