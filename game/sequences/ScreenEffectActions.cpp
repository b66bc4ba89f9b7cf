#include "game/sequences/ScreenEffectActions.h"

#include "game/hud/ScreenFade.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* SequenceActionFade::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "SequenceActionFade", SequenceAction::GetStaticClassDescriptor(),
                              &CreateReflectedObject<SequenceActionFade>);
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("StartColor", &SequenceActionFade::startColor_));
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("EndColor", &SequenceActionFade::endColor_));
    return descriptor;
}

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

ClassDescriptor* SequenceActionHideFade::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = DeclareClass(className ? className : "SequenceActionHideFade",
                                  SequenceAction::GetStaticClassDescriptor(),
                                  &CreateReflectedObject<SequenceActionHideFade>);
    return descriptor;
}

void SequenceActionHideFade::OnBegin(Sequence*, bool)
{
    if (ScreenFade* fade = ScreenFade::Active())
        fade->Reset();
}
