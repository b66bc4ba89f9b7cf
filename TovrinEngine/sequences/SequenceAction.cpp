#include "sequences/SequenceAction.h"

#include "core/base/GameConsole.h"
#include "core/files/Stream.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cmath>

TOVRIN_CLASS_DESCRIPTOR(SequenceAction, "SequenceAction", ReflectionRoot)
{
    // Creatable: a plain action is a pause.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Time", &SequenceAction::time_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Minimal start time", &SequenceAction::minimalStartTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("EditorHelperTime", &SequenceAction::editorHelperTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Designer comment", &SequenceAction::designerComment_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Editor flags", &SequenceAction::editorFlags_));
}

const char* SequenceAction::GetClassName() const
{
    return GetClassDescriptor()->GetName();
}

void SequenceAction::Preload(int, DynArray<NameString>&)
{
}

bool SequenceAction::SaveState(OutputStream& stream, Time clockNow) const
{
    const float seconds = float(double((clockNow - startStamp_).ticks_) / Time::TicksPerSecond());
    return stream.Write(&seconds, sizeof(seconds));
}

bool SequenceAction::LoadState(InputStream& stream, Time clockNow)
{
    float seconds = 0.0f;
    if (!stream.Read(&seconds, sizeof(seconds)))
        return false;
    // A saved game holds at most a few hours of one action; anything else is
    // not a time this action could have run.
    constexpr float kLongestRun = 1.0e7f;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestRun) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "%s: the saved running time %g is not a time", GetClassName(),
                             double(seconds));
        return false;
    }
    // Rounded to the nearest tick (not truncated), so that saving again
    // writes the very same seconds.
    startStamp_ = clockNow - Time(std::llround(double(seconds) * Time::TicksPerSecond()));
    return true;
}

void SequenceAction::LogState(int severity, int channel, int index) const
{
    gConsole.Printf(severity, channel, "\t\t\t\t\t\t%d.) Action: %s, skippable: %s", index, GetClassName(),
                    IsSkippable() ? "true" : "false");
}
