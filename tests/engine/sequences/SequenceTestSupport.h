#pragma once
// Helpers of the sequence tests: a host whose clocks the test sets, a probe
// action that records every call the runner makes (registered through the
// same table form as the game's actions), builders for sequences, and a
// fixture that gives each test a clean gSequenceSystem.

#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace sequencetest {

class FakeHost : public SequenceHost {
public:
    Time GetClockTime(bool gameplayClock) override { return gameplayClock ? gameplay : game; }
    void PauseGameplayClocks(bool pause) override { pauseCalls.push_back(pause); }
    Sequence* AskGameToStartSequence(const char* name, bool gameplayClock) override
    {
        asked.push_back(std::string(name) + (gameplayClock ? " (gameplay)" : ""));
        return nullptr;
    }
    // Both clocks move on.
    void Advance(double seconds)
    {
        game += Time::FromSeconds(seconds);
        gameplay += Time::FromSeconds(seconds);
    }

    Time game = Time::FromSeconds(100.0);
    Time gameplay = Time::FromSeconds(50.0);
    std::vector<bool> pauseCalls;
    std::vector<std::string> asked;
};

// Records "begin L", "tick L <elapsed> <progress>", "end L", "abort L" (with
// " skipping" while skipping) into Calls(). Its OnTick answers "Result".
class SequenceActionTestProbe : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionTestProbe)
    bool CanSaveGame() const override { return canSave_; }
    bool IsSkippable() const override { return skippable_; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    void OnAbort(Sequence* sequence) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

    static std::vector<std::string>& Calls();

    NameString label_;
    int32_t result_ = SEQUENCEACTION_LASTS_ITS_TIME;
    bool skippable_ = true;
    bool canSave_ = true;
};

// The sequence classes, the engine's actions and the probe (unlisted), the
// way a game registers its own; MakeAction and SequenceTest run it.
void RegisterSequenceTestActions();

// An action of a registered class with property values given as text.
SequenceAction* MakeAction(const char* className,
                           std::initializer_list<std::pair<const char*, const char*>> properties = {});
// A probe: label, Time, and what OnTick answers.
SequenceAction* Probe(const char* label, float seconds = 0.0f, int result = SEQUENCEACTION_LASTS_ITS_TIME);
SequenceTrack* MakeTrack(std::initializer_list<SequenceAction*> actions, const char* name = "Track");
Sequence* MakeSequence(const char* name, std::initializer_list<SequenceTrack*> tracks, bool skippable = false);

// gSequenceSystem with the fake host, emptied before and after each test.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Adds the sequence to gSequenceSystem.
    Sequence* Add(Sequence* sequence);
    std::vector<std::string>& Calls() { return SequenceActionTestProbe::Calls(); }

    FakeHost host_;
};

}  // namespace sequencetest
