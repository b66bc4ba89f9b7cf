// Sequences in readable scene sources: the scene cooker writes the block that
// the scene reader hands to the sequence system.

#include "engine/sequences/SequenceTestSupport.h"

#include "SceneCooker.h"
#include "engine/core/files/TestSupport.h"

#include "core/math/BoundingBox4.h"
#include "scene/BinaryScene.h"
#include "scene/EntityManager.h"
#include "scene/SceneEntity.h"

using namespace sequencetest;

namespace {

// Adds an installed scene entity layer and a sector grid to the sequence fixture, so that cooked
// bytes can be read back through the real scene reader.
class SceneSequenceCookTest : public SequenceTest {
protected:
    void SetUp() override
    {
        SequenceTest::SetUp();
        SceneEntity::Install();
        gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    }
    void TearDown() override
    {
        gEntityManager.DestroyScene();
        gEntityManager.SetRootFactory(nullptr);
        SequenceTest::TearDown();
    }
    // Cooks a scene holding only the given "sequences" value; false with the error.
    bool Cook(const std::string& sequences, std::vector<uint8_t>& bytes)
    {
        // The value is pasted in unchanged, so a test can also pass something that is no list:
        // "[]" becomes { "sequences": [] }.
        const std::string source = "{ \"sequences\": " + sequences + " }";
        if (cooker_.Cook(source, "Cooked", bytes))
            return true;
        // Written only on failure: after a successful cook error_ still holds the previous
        // message.
        error_ = cooker_.Error();
        return false;
    }
    SceneCooker cooker_;
    std::string error_;
};

TEST_F(SceneSequenceCookTest, CookedSequencesReachTheSequenceSystemThroughTheSceneReader)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Cook(R"([
        { "Name": "Start", "Skippable": true, "AfterSkip": "outro",
          "Tracks": [ { "Name": "Camera",
                        "Actions": [ { "class": "SequenceAction", "properties": { "Time": 2.0 } },
                                     { "class": "SequenceActionRaiseGlobalSemaphore",
                                       "properties": { "Semaphore": "Shown" } } ] },
                      { "Name": "Screen", "Actions": [] } ] },
        null,
        { "Name": "outro", "Tracks": [ { "Actions": [ { "class": "SequenceActionTestProbe",
                                                       "properties": { "Label": "bye" } } ] } ] }
    ])",
                     bytes))
        << error_;
    // The list has three entries, but the null between the two sequences is skipped and not
    // counted.
    EXPECT_EQ(cooker_.GetLastSequenceCount(), 2u);

    BinarySceneStats stats;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), BINARYSCENELOAD_SEQUENCES, 0,
                                  &gSequenceSystem, &stats));
    EXPECT_TRUE(stats.sequences);
    SequenceSystem& system = gSequenceSystem;
    ASSERT_EQ(system.GetSequenceCount(), 2);
    // The source lists Start first. Lookup order ignores case, so "outro" comes before "Start"; by
    // plain character codes the capital S would come first.
    EXPECT_STREQ(system.GetSequenceName(0), "outro") << "written in lookup order";
    EXPECT_STREQ(system.GetSequenceName(1), "Start");
    EXPECT_EQ(system.GetTracksCount(1), 2);
    EXPECT_STREQ(system.GetTrackName(1, 1), "Screen");
    EXPECT_STREQ(system.GetActionName(1, 0, 1), "SequenceActionRaiseGlobalSemaphore");
    // The indices are sequence, track, action and parameter: Start is now 1, Camera its track 0,
    // and the semaphore action the second there.
    EXPECT_STREQ(system.GetStringParamValue(1, 0, 1, 0), "Shown");
    EXPECT_FLOAT_EQ(system.GetFloatParamValue(1, 0, 0, 0), 2.0f);

    // And they run.
    system.StartSequence("start", false, true);
    // Begins the 2 second action at the head of Camera. No time is advanced before the skip, so
    // the semaphore action behind it is still to come, and the check below shows that skipping
    // carries it out.
    system.Update();
    EXPECT_TRUE(system.Skip());
    system.Update();
    EXPECT_TRUE(system.IsGlobalSemaphoreRaised("Shown"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"begin bye", "tick bye 0.00 1.00", "end bye"}))
        << "the skip started AfterSkip";

    // Cooking is repeatable byte for byte.
    std::vector<uint8_t> again;
    // Both cooks use the same cooker_, so anything one run left behind that reached the output
    // would show up as a difference between again and twice.
    ASSERT_TRUE(Cook(R"([ { "Name": "outro", "Tracks": [ { "Actions": [ { "class": "SequenceActionTestProbe",
                          "properties": { "Label": "bye" } } ] } ] } ])",
                     again));
    std::vector<uint8_t> twice;
    ASSERT_TRUE(Cook(R"([ { "Name": "outro", "Tracks": [ { "Actions": [ { "class": "SequenceActionTestProbe",
                          "properties": { "Label": "bye" } } ] } ] } ])",
                     twice));
    EXPECT_EQ(again, twice);
}

TEST_F(SceneSequenceCookTest, SourcesThatTheGameCouldNotReadAreRefusedWithTheirPlace)
{
    // Each error is a fragment looked up inside the full message, so a case pins down only the
    // part it spells out: the first has the "Cooked: " prefix, the second the whole path to the
    // action.
    const struct {
        const char* sequences;
        const char* error;
    } cases[] = {
        {R"({ "Name": "Start" })", "Cooked: sequences must be a list"},
        {R"([ { "Name": "A", "Tracks": [ { "Actions": [ { "class": "SequenceActionNoSuchThing" } ] } ] } ])",
         "sequences.\"Sequences\"[0].\"Tracks\"[0].\"Actions\"[0]: class \"SequenceActionNoSuchThing\" cannot be "
         "created"},
        {R"([ { "Name": "A", "Tracks": [ { "Actions": [ { "class": "Sequence" } ] } ] } ])", "class \"Sequence\""},
        {R"([ { "Name": "Start" }, { "Name": "START" } ])", "two sequences are named \"START\" (names ignore case)"},
        {R"([ { "Tracks": [] } ])", "sequences[0] needs a \"Name\""},
        {R"([ { "Name": "A", "Tracks": [ { "Actions": [ { "class": "SequenceAction",
                                                          "properties": { "Time": "long" } } ] } ] } ])",
         "\"Time\": expected a number"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(Cook(c.sequences, bytes)) << c.sequences;
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
    }
    // No sequences: no block (the file ends with the sequence length 0).
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Cook("[]", bytes));
    // Guards the next line: with fewer than four bytes, end() - 4 would point before the start of
    // the vector.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), std::vector<uint8_t>(4, 0));
}

}  // namespace
