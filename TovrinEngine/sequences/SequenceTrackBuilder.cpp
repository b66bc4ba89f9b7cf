/*
 * Edits the sequence in place in one walk: track index, action index, running time and previous
 * action advance together, and a split carries them over into the new track. Actions are
 * dereferenced unchecked, so null entries must be dropped beforehand.
 */
#include "sequences/SequenceTrackBuilder.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceTrack.h"

#include <cstdio>
#include <cstring>

bool SequenceTrackBuilder::IsWait(const char* className)
{
    return className &&
           (std::strcmp(className, "LuaSequenceActionWait") == 0 || std::strcmp(className, "SequenceActionWait") == 0);
}

void SequenceTrackBuilder::SplitIntoTracks(Sequence& sequence)
{
    for (int ti = 0; ti < sequence.GetTrackCount(); ++ti) {
        float t = 0.0f;
        const SequenceAction* previous = nullptr;
        int i = 0;
        while (i < sequence.GetTrack(ti)->GetActionCount()) {
            SequenceTrack* track = sequence.GetTrack(ti);
            SequenceAction* action = track->GetAction(i);
            if (IsWait(action->GetClassName())) {
                t += action->GetTime();
                delete track->TakeAction(i);
                continue;
            }
            action->SetMinimalStartTime(t);
            t += action->GetTime();
            // A removed wait leaves previous alone. With actions of 0 s, a 2 s wait and 1 s, the
            // last one gets start time 2 and still splits off, because previous is the 0 s action.
            if (previous && previous->GetTime() == 0.0f) {
                // Names keep to nine characters ("Track999999" is "Track9999").
                char name[24];
                std::snprintf(name, sizeof(name), "Track%.3d", ti + 1);
                name[9] = 0;
                auto* split = new SequenceTrack;
                split->SetName(name);
                while (track->GetActionCount() > i)
                    split->AddAction(track->TakeAction(i));
                sequence.InsertTrack(ti + 1, split);
                ++ti;
                // The current action is now entry 0 of the new track and already has its start
                // time.
                i = 1;
            } else {
                ++i;
            }
            previous = action;
        }
    }
}
