/*
 * Tests envelope playback and evaluation with key times in ticks of 1/1024 second. A cursor
 * outside the envelope holds the time, the current key and the exited loops; AdvanceCursor moves
 * it and reports the end, and Evaluate reads the value at that place. ExitLoop and RestoreLoop
 * change only the cursor, so one envelope can serve several. Many cases start from the same
 * three-key envelope and then alter it. The later tests cover interpolation, combining with the
 * constant, refusal of inconsistent data, and copying.
 */
#include "core/math/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Keys at 0, 1 and 2 s with x = 0, 10, 20 (other lanes follow x).
TEnvelopeVector ThreeKeys(uint8_t combineMode = ENVELOPECOMBINE_REPLACE)
{
    // The constant 2 differs from the values of all three keys, so a test can see when it is used
    // in place of the curve.
    TEnvelopeVector envelope(combineMode, Vector(2, 2, 2, 2));
    envelope.AddKey(0, Vector(0, 0, 0, 0));
    envelope.AddKey(1024, Vector(10, 20, 30, 40));
    envelope.AddKey(2048, Vector(20, 40, 60, 80));
    return envelope;
}

// One action and the state expected right after it. The seconds matter only to "advance", the loop
// name only to "exit" and "restore".
struct Step {
    const char* action;  // "advance", "exit", "exit all", "restore", "restore all"
    float seconds;
    const char* loop;
    // Expected afterwards:
    float time;
    uint32_t keyIndex;
    bool finished;
    float valueX;
};

// Runs the steps on a single cursor, so a row starts from the state the previous one left and the
// order of the table matters. The count is given by hand and has to match the table.
void Play(const TEnvelopeVector& envelope, const Step* steps, int count)
{
    EnvelopeCursor cursor;
    for (int i = 0; i < count; ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " " << step.action);
        // Only advancing reports an end, so rows with another action expect false.
        bool finished = false;
        const std::string action = step.action;
        if (action == "advance")
            finished = envelope.AdvanceCursor(cursor, step.seconds);
        else if (action == "exit")
            envelope.ExitLoop(cursor, step.loop);
        else if (action == "restore")
            envelope.RestoreLoop(cursor, step.loop);
        EXPECT_FLOAT_EQ(cursor.time, step.time);
        EXPECT_EQ(cursor.keyIndex, step.keyIndex);
        EXPECT_EQ(finished, step.finished);
        EXPECT_FLOAT_EQ(envelope.Evaluate(cursor).x, step.valueX);
    }
}

}  // namespace

TEST(EnvelopeTest, LinearPlaybackCountsAKeyOnlyOnceTheTimeIsPastIt)
{
    const TEnvelopeVector envelope = ThreeKeys();
    // Key 1 is at 1.0 s, yet the index stays 0 there and changes only on the next step. The end
    // follows the same rule: at 2.0 s playback is not finished, at 2.01 s it is, and the last
    // value is held from then on.
    const Step steps[] = {
        {"advance", 0.5f, nullptr, 0.5f, 0, false, 5.0f},   // midpoint of keys 0 and 1
        {"advance", 0.5f, nullptr, 1.0f, 0, false, 10.0f},  // exactly on key 1: still segment 0, value key 1
        {"advance", 0.5f, nullptr, 1.5f, 1, false, 15.0f},
        {"advance", 0.5f, nullptr, 2.0f, 1, false, 20.0f},   // at the last key: its value, not yet finished
        {"advance", 0.01f, nullptr, 2.01f, 2, true, 20.0f},  // strictly past it
        {"advance", 5.0f, nullptr, 7.01f, 2, true, 20.0f},
    };
    Play(envelope, steps, 6);

    // Before the first key time the value is the first key.
    TEnvelopeVector late;
    late.AddKey(1024, Vector(3, 0, 0, 0));
    late.AddKey(2048, Vector(5, 0, 0, 0));
    EnvelopeCursor cursor;
    // Waiting for the first key is not the end, and the value is not extrapolated backwards.
    EXPECT_FALSE(late.AdvanceCursor(cursor, 0.5f));
    EXPECT_EQ(late.Evaluate(cursor).x, 3.0f);
}

TEST(EnvelopeTest, LoopsWrapUntilExited)
{
    TEnvelopeVector envelope = ThreeKeys();
    envelope.AddLoop(1024, 2048, NameString("idle"));
    // In the third row 1.5 + 10.25 s is 12032 ticks; 12032 - 1024 = 11008 leaves 768 after ten
    // whole turns of 1024, so the time is 1792 ticks or 1.75 s. The last row gives 2304 ticks,
    // which wraps to 1024 + 256 = 1280, or 1.25 s.
    const Step steps[] = {
        {"advance", 1.5f, nullptr, 1.5f, 1, false, 15.0f},
        // 2.5 s is past the loop's end: 1024 + (2560 - 1024) mod 1024 = 1536.
        {"advance", 1.0f, nullptr, 1.5f, 1, false, 15.0f},
        {"advance", 10.25f, nullptr, 1.75f, 1, false, 17.5f},
        {"exit", 0.0f, "nobody", 1.75f, 1, false, 17.5f},  // unknown name: nothing changes
        {"exit", 0.0f, "idle", 1.75f, 1, false, 17.5f},
        {"advance", 0.5f, nullptr, 2.25f, 2, true, 20.0f},  // runs on past 2 s and ends
        // Restoring rewinds to the start with the loop active again.
        {"restore", 0.0f, "idle", 0.0f, 0, false, 0.0f},
        {"advance", 2.25f, nullptr, 1.25f, 1, false, 12.5f},
    };
    Play(envelope, steps, 8);
}

TEST(EnvelopeTest, ExitingHandsOverToTheNextLoop)
{
    TEnvelopeVector envelope = ThreeKeys();
    envelope.AddLoop(0, 512, NameString("intro"));
    envelope.AddLoop(1024, 2048, NameString("main"));
    EnvelopeCursor cursor;

    // Exiting loop 0 sets bit 0 of the marks and moves the first active loop on to 1, though the
    // cursor has not played yet.
    envelope.ExitLoop(cursor, "intro");
    EXPECT_EQ(cursor.exitedLoops, 1u);
    EXPECT_EQ(cursor.firstActiveLoop, 1u);
    EXPECT_FALSE(envelope.AdvanceCursor(cursor, 3.0f));  // loop 1: 1024 + (3072 - 1024) mod 1024 = 1 s
    EXPECT_FLOAT_EQ(cursor.time, 1.0f);

    // Resetting keeps the exit marks: loop 0 stays skipped.
    envelope.ResetCursor(cursor);
    EXPECT_EQ(cursor.firstActiveLoop, 1u);
    EXPECT_EQ(cursor.time, 0.0f);

    // A null name exits all loops: every bit is set and no loop is left active, so 3 s runs past
    // the last key at 2 s and playback ends.
    envelope.ExitLoop(cursor, nullptr);
    EXPECT_EQ(cursor.exitedLoops, 0xFFFFFFFFu);
    EXPECT_EQ(cursor.firstActiveLoop, EnvelopeCursor::NO_ACTIVE_LOOP);
    EXPECT_TRUE(envelope.AdvanceCursor(cursor, 3.0f));

    // A null name likewise restores all loops, and the first one is active again.
    envelope.RestoreLoop(cursor, nullptr);
    EXPECT_EQ(cursor.exitedLoops, 0u);
    EXPECT_EQ(cursor.firstActiveLoop, 0u);
    EXPECT_FALSE(envelope.AdvanceCursor(cursor, 0.75f));  // loop 0 [0, 0.5 s) wraps 0.75 to 0.25
    EXPECT_FLOAT_EQ(cursor.time, 0.25f);
}

TEST(EnvelopeTest, ConstantDisabledAndCombineModes)
{
    // Shows how the keyed value and the constant are joined: per lane, 5 becomes 5, 5 * 2 = 10 or
    // 5 + 2 = 7. A disabled envelope gives the constant once, not multiplied by itself.
    struct Case {
        const char* name;
        uint8_t combineMode;
        bool enabled;
        Vector expected;  // at 0.5 s, keyed value (5, 10, 15, 20), constant (2, 2, 2, 2)
    };
    const Case cases[] = {
        {"replace", ENVELOPECOMBINE_REPLACE, true, Vector(5, 10, 15, 20)},
        {"multiply", ENVELOPECOMBINE_MULTIPLY, true, Vector(10, 20, 30, 40)},
        {"add", ENVELOPECOMBINE_ADD, true, Vector(7, 12, 17, 22)},
        {"disabled: constant, not combined", ENVELOPECOMBINE_MULTIPLY, false, Vector(2, 2, 2, 2)},
    };
    for (const Case& c : cases) {
        TEnvelopeVector envelope = ThreeKeys(c.combineMode);
        envelope.SetEnabled(c.enabled);
        EnvelopeCursor cursor;
        envelope.AdvanceCursor(cursor, 0.5f);
        EXPECT_EQ(envelope.Evaluate(cursor), c.expected) << c.name;
    }

    TEnvelopeVector empty(ENVELOPECOMBINE_MULTIPLY, Vector(1, 2, 3, 4));
    EnvelopeCursor cursor;
    // Without keys the end is reported even for a step of zero seconds.
    EXPECT_TRUE(empty.AdvanceCursor(cursor, 0.0f));
    // The constant comes back as it is; had it been combined with itself, the lanes would be 1, 4,
    // 9 and 16.
    EXPECT_EQ(empty.Evaluate(cursor), Vector(1, 2, 3, 4));
}

TEST(EnvelopeTest, StepAndBezierInterpolation)
{
    TEnvelopeVector step = ThreeKeys();
    step.SetInterpolation(ENVELOPEINTERPOLATION_NONE);
    EnvelopeCursor cursor;
    step.AdvanceCursor(cursor, 1.9f);
    // Without interpolation the value of the last key passed is held: 1.9 s is still on key 1,
    // however close key 2 is.
    EXPECT_EQ(step.Evaluate(cursor).x, 10.0f);

    // Evenly spaced control times make the time curve linear (s = x / 3 s);
    // values 0, 0, 1, 1 give 3 s^2 (1 - s) + s^3.
    TEnvelopeVector bezier;
    bezier.SetInterpolation(ENVELOPEINTERPOLATION_CUBICBEZIER);
    bezier.AddKey(0, Vector(0, 0, 0, 0));
    bezier.AddKey(1024, Vector(0, 0, 0, 0));
    bezier.AddKey(2048, Vector(1, 0, 0, 0));
    bezier.AddKey(3072, Vector(1, 0, 0, 0));
    struct Case {
        float seconds;
        float expected;
    };
    // The 3 s span gives s = 0.25, 0.5 and 0.75. For s = 0.25 the value is 3 * 0.0625 * 0.75 +
    // 0.015625 = 0.15625; the other two follow in the same way and lie symmetrically about 0.5.
    for (const Case& c : {Case{0.75f, 0.15625f}, Case{1.5f, 0.5f}, Case{2.25f, 0.84375f}}) {
        EnvelopeCursor at;
        bezier.AdvanceCursor(at, c.seconds);
        EXPECT_NEAR(bezier.Evaluate(at).x, c.expected, 1e-5f) << c.seconds;
    }

    // Uneven control times: the parameter found puts the time curve within
    // the iteration's tolerance of the asked time.
    const float times[4] = {0.0f, 0.8f, 0.9f, 1.0f};
    // The parameter itself is not compared. It is put back into the cubic, and the time that comes
    // out is compared with the time asked for.
    for (float x : {0.1f, 0.5f, 0.95f}) {
        const float s = Envelope::SolveCubicBezierParameter(times, x);
        const float u = 1.0f - s;
        const float curve =
            times[0] * u * u * u + times[1] * 3 * s * u * u + times[2] * 3 * s * s * u + times[3] * s * s * s;
        EXPECT_NEAR(curve, x, 0.011f) << x;
    }
}

TEST(EnvelopeTest, ColourEnvelopeBlendsBytesAndModulatesTheConstant)
{
    // The intensity is a float beside the byte channels and is combined separately: the keys give
    // 2 at the midpoint, and the constant's 2 makes it 4.
    TEnvelopeHDRColor colour(ENVELOPECOMBINE_MULTIPLY, HDRColor(255, 255, 255, 255, 2.0f));
    colour.AddKey(0, HDRColor(0, 0, 0, 255, 1.0f));
    colour.AddKey(1024, HDRColor(255, 255, 255, 255, 3.0f));
    EnvelopeCursor cursor;
    colour.AdvanceCursor(cursor, 0.5f);
    // Lerp at 0.5 (k = 128) gives 128 and intensity 2; white modulates
    // nothing but doubles the intensity.
    EXPECT_EQ(colour.Evaluate(cursor), HDRColor(128, 128, 128, 255, 4.0f));

    TEnvelopeHDRColor defaults;
    EXPECT_EQ(defaults.GetConstant(), HDRColor::WHITE);
}

TEST(EnvelopeTest, InconsistentEnvelopesAreRefusedWhenLoaded)
{
    // Each row takes the sound three-key envelope and breaks one rule through the editing calls,
    // which accept such data without complaint.
    struct Case {
        const char* name;
        void (*spoil)(TEnvelopeVector&);
    };
    // The rules are: as many keys as key times, 3n + 1 keys for a Bezier, and a loop that ends
    // after its start. Three keys lie between the allowed counts 1 and 4.
    const Case cases[] = {
        {"more key times than keys", [](TEnvelopeVector& e) { e.GetKeyTimes().Add(4096); }},
        {"more keys than key times", [](TEnvelopeVector& e) { e.GetKeys().Add(Vector()); }},
        {"Bezier with 3 keys", [](TEnvelopeVector& e) { e.SetInterpolation(ENVELOPEINTERPOLATION_CUBICBEZIER); }},
        {"loop ending at its start", [](TEnvelopeVector& e) { e.AddLoop(1024, 1024, NameString("stuck")); }},
        {"loop ending before its start", [](TEnvelopeVector& e) { e.AddLoop(2048, 1024, NameString("back")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEnvelopeVector envelope = ThreeKeys(ENVELOPECOMBINE_ADD);
        c.spoil(envelope);
        // Asked first, because ValidateLoaded empties a refused envelope and there would be
        // nothing inconsistent left to report.
        EXPECT_FALSE(envelope.IsConsistent());
        EXPECT_FALSE(envelope.ValidateLoaded());
        EXPECT_EQ(envelope.GetKeyCount(), 0);
        EXPECT_EQ(envelope.GetKeys().Count(), 0);
        EXPECT_EQ(envelope.GetLoops().Count(), 0);
        EnvelopeCursor cursor;
        EXPECT_TRUE(envelope.AdvanceCursor(cursor, 0.5f));
        // The mode is add, yet the result is 2 and not 4: without keys there is nothing to combine
        // the constant with.
        EXPECT_EQ(envelope.Evaluate(cursor), Vector(2, 2, 2, 2));  // the constant
    }

    TEnvelopeVector good = ThreeKeys();
    good.AddLoop(0, 1024, NameString("fine"));
    // A sound envelope passes and keeps its keys, so validation alters only what it refuses.
    EXPECT_TRUE(good.ValidateLoaded());
    EXPECT_EQ(good.GetKeyCount(), 3);
}

TEST(EnvelopeTest, InconsistentDataBuiltInCodeIsNeverReadOutOfBounds)
{
    // Not loaded, so not refused: evaluation and playback still stay safe.
    TEnvelopeVector stuck = ThreeKeys();
    // A loop of length zero would make the wrap a remainder by zero if it were ever computed.
    stuck.AddLoop(1024, 1024, NameString("stuck"));
    EnvelopeCursor cursor;
    EXPECT_FALSE(stuck.AdvanceCursor(cursor, 1.5f));  // the loop is never reached, so never divides by zero
    EXPECT_FLOAT_EQ(cursor.time, 1.5f);

    TEnvelopeVector shortBezier = ThreeKeys();
    shortBezier.AddKey(3072, Vector(30, 0, 0, 0));
    shortBezier.AddKey(4096, Vector(40, 0, 0, 0));  // 5 keys
    shortBezier.SetInterpolation(ENVELOPEINTERPOLATION_CUBICBEZIER);
    EnvelopeCursor late;
    // 3.5 s lies between keys 3 and 4. A second segment would need keys 3 to 6 but only key 4
    // exists, so the last key's value is given instead of reading beyond the array.
    shortBezier.AdvanceCursor(late, 3.5f);  // in the incomplete second segment
    EXPECT_EQ(shortBezier.Evaluate(late).x, 40.0f);

    TEnvelopeVector mismatched = ThreeKeys();
    // Leaves three key times but two keys. At 1.5 s the value would need the missing key, so
    // evaluation falls back to the constant.
    mismatched.GetKeys().RemoveAt(2);
    EnvelopeCursor any;
    mismatched.AdvanceCursor(any, 1.5f);
    EXPECT_EQ(mismatched.Evaluate(any), Vector(2, 2, 2, 2));
}

TEST(EnvelopeTest, CloneAndCopyFromCopyEverything)
{
    TEnvelopeVector source = ThreeKeys(ENVELOPECOMBINE_MULTIPLY);
    source.AddLoop(0, 1024, NameString("loop"));
    source.SetInterpolation(ENVELOPEINTERPOLATION_NONE);
    // Clone returns a new object through the base class, and the caller owns it; the unique_ptr
    // deletes it even when a check below ends the test early.
    std::unique_ptr<Envelope> clone(source.Clone());
    // The cast succeeds only if the copy kept its derived type, without which the keys and the
    // constant would be lost.
    auto* typed = dynamic_cast<TEnvelopeVector*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetKeyCount(), 3);
    EXPECT_EQ(typed->GetKeys()[2], Vector(20, 40, 60, 80));
    EXPECT_EQ(typed->GetLoops()[0].Name, NameString("loop"));
    EXPECT_EQ(typed->GetCombineMode(), ENVELOPECOMBINE_MULTIPLY);
    EXPECT_EQ(typed->GetInterpolation(), uint32_t(ENVELOPEINTERPOLATION_NONE));

    TEnvelopeVector target;
    // Copies into an envelope that already exists and was built with default settings, so the
    // constant and keys checked next can only come from the source.
    target.CopyFrom(source);
    EXPECT_EQ(target.GetConstant(), Vector(2, 2, 2, 2));
    EXPECT_EQ(target.GetKeys().Count(), 3);

    Vector constant;
    // Writes the constant through a pointer, so the variable behind it must have the envelope's
    // own value type, here Vector.
    source.GetConstantValue(&constant);
    EXPECT_EQ(constant, Vector(2, 2, 2, 2));
}
