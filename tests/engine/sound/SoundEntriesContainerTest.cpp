// Sound entries: lookups with the name suffix, the play parameters an entry
// gives, the refusals, and the table file.

#include "sound/SoundEntriesContainer.h"
#include "SoundTestSupport.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "sound/SoundInstance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace soundtest;
using testsupport::ConsoleCapture;

namespace {

// Marked 2D because these tests play entries without an entity, which PlaySoundEntry refuses for a
// 3D entry.
SoundEntryParams Files(std::initializer_list<const char*> files)
{
    SoundEntryParams params;
    for (const char* file : files)
        params.sounds.Add(NameString(file));
    params.is2D = true;
    return params;
}

class SoundEntriesContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table_.SetSoundEngine(&fixture_.engine);
        table_.EnableSoundsPlay(true);
    }
    // The params of the one sound playing after a play.
    SoundParams Played()
    {
        // The play has to be through the engine before its instance can be looked at.
        fixture_.engine.Sync();
        const SoundInstance* instance = fixture_.engine.GetFirstInstance();
        EXPECT_NE(instance, nullptr);
        // EXPECT_NE does not end the function, so a missing instance gives default params instead
        // of a null dereference.
        SoundParams params = instance ? instance->GetParams() : SoundParams();
        // Stopped and synced so that the next play in the same test is again the first instance.
        fixture_.engine.StopSound(kAllSounds, 0.0f);
        fixture_.engine.Sync();
        return params;
    }

    // Members are destroyed in reverse order, so the table goes before the engine it points to,
    // and the console captures from before the engine starts.
    ConsoleCapture console_;
    SoundEngineFixture fixture_;
    SoundEntriesContainer table_;
};

}  // namespace

TEST_F(SoundEntriesContainerTest, SuffixLookupsAndCopiedAnswers)
{
    EXPECT_TRUE(table_.AddSoundEntry("Click", Files({"click.wav"})));
    EXPECT_TRUE(table_.AddSoundEntry("Click_big", Files({"click_big.wav", "click_big2.wav"})));
    table_.SetSoundEntriesNameSuffix("_big");
    char file[64];
    // "click" plus "_big" finds "Click_big" whatever the case, and its two files tell it apart
    // from "Click" with one.
    EXPECT_EQ(table_.GetSoundEntrySoundsNumber("click"), 2);
    table_.PlaySoundEntry("click");
    fixture_.engine.Sync();
    // Either file of the "_big" entry may be the one chosen, so the check only rules out the plain
    // entry's file.
    EXPECT_STRNE(fixture_.engine.GetFirstInstance()->GetRequestedName(), "click.wav");
    fixture_.engine.StopSound(kAllSounds, 0.0f);
    table_.SetSoundEntriesNameSuffix(nullptr);
    EXPECT_EQ(table_.GetSoundEntrySoundsNumber("click"), 1);
    EXPECT_TRUE(table_.GetSoundEntrySound("CLICK", 0, file, sizeof(file)));
    EXPECT_STREQ(file, "click.wav");
    EXPECT_FALSE(table_.GetSoundEntrySound("click", 1, file, sizeof(file)));  // past the count
    EXPECT_FALSE(table_.GetSoundEntrySound("missing", 0, file, sizeof(file)));
    EXPECT_EQ(table_.GetEntry(2), nullptr);
    EXPECT_STREQ(table_.GetEntry(1)->name.c_str(), "Click_big");

    // A name and suffix that together reach 256 characters look up the name alone.
    table_.SetSoundEntriesNameSuffix(std::string(200, 's').c_str());
    // 60 + 200 = 260 characters, so the suffix is dropped, and no entry has the plain name either.
    EXPECT_EQ(table_.GetSoundEntrySoundsNumber(std::string(60, 'c').c_str()), 0);
    // 5 + 200 = 205 characters fit, but no entry has that suffixed name, so the lookup falls back
    // to plain "Click".
    EXPECT_EQ(table_.GetSoundEntrySoundsNumber("Click"), 1);
}

TEST_F(SoundEntriesContainerTest, RangesVolumeLoopAndFlagsOfAPlay)
{
    SoundEntryParams params = Files({"a.wav"});
    params.rangeMin = -1.0f;
    params.rangeMax = 200.0f;
    params.volume = 0.5f;
    params.pitch = 0.9f;
    params.loop = true;
    params.important = true;
    table_.AddSoundEntry("Ranged", params);
    params.rangeMin = 0.0f;
    params.rangeMax = -1.0f;
    params.loop = false;
    params.important = false;
    table_.AddSoundEntry("Default max", params);

    table_.PlaySoundEntry("Ranged", nullptr, 3, 0.0f, 0.8f);
    SoundParams played = Played();
    // The ranges come out as sqrt(100² + r²). The rangeMin of -1 counts as r = 50 here, about
    // 111.8, and the rangeMax of 200 gives about 223.6.
    EXPECT_NEAR(played.FullVolumeRange, std::sqrt(100.0f * 100.0f + 50.0f * 50.0f), 1e-3f);
    EXPECT_NEAR(played.ZeroVolumeRange, std::sqrt(100.0f * 100.0f + 200.0f * 200.0f), 1e-3f);
    // A looping entry has a loop count of 0, and one that plays once has 1, as the second entry
    // shows.
    EXPECT_EQ(played.LoopCount, 0u);
    // The entry's volume times the volume of the call: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(played.Volume, 0.4f);
    EXPECT_FLOAT_EQ(played.FrequencyRatio, 0.9f);
    EXPECT_EQ(played.Channel, 3);
    EXPECT_EQ(played.Flags, uint32_t(SOUNDSTARTFLAG_NOATTENUATION | SOUNDSTARTFLAG_IMPORTANT));

    table_.PlaySoundEntry("Default max");
    played = Played();
    // A rangeMax of -1 ends at 100, the same as the rangeMin of 0 gives: sqrt(100² + 0²).
    EXPECT_FLOAT_EQ(played.ZeroVolumeRange, 100.0f);
    EXPECT_FLOAT_EQ(played.FullVolumeRange, 100.0f);
    EXPECT_EQ(played.LoopCount, 1u);
}

TEST_F(SoundEntriesContainerTest, RefusalsAnswerZero)
{
    table_.AddSoundEntry("tower_expl", Files({"boom.ogg"}));
    EXPECT_FALSE(table_.AddSoundEntry("tower_expl", Files({"other.ogg"})));
    EXPECT_FALSE(table_.AddSoundEntry("TOWER_EXPL", Files({"other.ogg"})));
    EXPECT_FALSE(table_.AddSoundEntry(nullptr, Files({})));
    // Two and not three: the null name is refused as well, but without this message.
    EXPECT_EQ(console_.Count("Attempt to add sound entry with already existing name"), 2);
    EXPECT_EQ(table_.GetEntryCount(), 1);

    SoundEntryParams positional = Files({"ray.wav"});
    positional.is2D = false;
    table_.AddSoundEntry("BossRayLoop", positional);
    // An entry without files can be added; it is the play that answers 0.
    table_.AddSoundEntry("Empty", Files({}));
    EXPECT_EQ(table_.PlaySoundEntry("BossRayLoop"), 0u);
    EXPECT_TRUE(console_.Contains("Attempt to play 3d sound entry BossRayLoop without entity specified"));
    EXPECT_EQ(table_.PlaySoundEntry("Nope"), 0u);
    EXPECT_TRUE(console_.Contains("Attempt to play nonexistent sound entry Nope"));
    EXPECT_EQ(table_.PlaySoundEntry("Empty"), 0u);
    EXPECT_EQ(table_.PlaySoundEntry(nullptr), 0u);

    console_.Clear();
    table_.EnableSoundsPlay(false);
    // Any non-null value will do, as it is never dereferenced: finding null afterwards proves that
    // the refused play wrote the out pointer.
    const SoundEntry* entry = reinterpret_cast<const SoundEntry*>(&table_);
    EXPECT_EQ(table_.PlaySoundEntry("tower_expl", nullptr, 0, 0.0f, 1.0f, &entry), 0u);
    EXPECT_EQ(entry, nullptr);
    // Disabled sounds are refused silently, unlike the refusals above; the console was cleared so
    // that their messages don't count.
    EXPECT_TRUE(console_.Lines().empty());
}

TEST_F(SoundEntriesContainerTest, TheTableFileLoadsSortedWithoutMissingEntries)
{
    // Written out of order, with a missing entry and a duplicate in other case.
    SoundEntriesContainer written;
    // Added straight to the array, because AddSoundEntry would refuse "ALPHA" as a duplicate of
    // "alpha".
    for (const char* name : {"Zeta", "alpha", "Mid", "ALPHA"}) {
        auto* entry = new SoundEntry();
        entry->name = name;
        entry->params = SoundEntryParams();
        entry->params.sounds.Add(NameString("x.wav"));
        written.entries.Add(entry);
    }
    written.entries.Add(nullptr);
    // The scratch folder is already mounted as "sounds"; this second mount lets the save put the
    // file where LoadTable looks for it.
    FileSystem::MountDirectory("table", fixture_.scratch.Path().c_str());
    ASSERT_TRUE(written.SaveToFile("iPhoneSoundTable.bin", nullptr, "table", 0));
    // The game reads "sounds/iPhoneSoundTable.bin".
    ASSERT_TRUE(table_.LoadTable());
    // Of the five slots written, the null and one of the two alphas are dropped. The order ignores
    // case, since by character code "Mid" would come before "alpha".
    ASSERT_EQ(table_.GetEntryCount(), 3);
    EXPECT_STREQ(table_.GetEntry(0)->name.c_str(), "alpha");
    EXPECT_STREQ(table_.GetEntry(1)->name.c_str(), "Mid");
    EXPECT_STREQ(table_.GetEntry(2)->name.c_str(), "Zeta");
    EXPECT_EQ(table_.GetSoundEntrySoundsNumber("zeta"), 1);

    // A missing table leaves the container empty.
    fixture_.AddSoundFile("iPhoneSoundTable.bin", {});
    std::remove((fixture_.scratch / "iPhoneSoundTable.bin").c_str());
    EXPECT_FALSE(table_.LoadTable());
    // The three entries of the earlier load are gone, so a failed load also clears what was there.
    EXPECT_EQ(table_.GetEntryCount(), 0);
}

TEST_F(SoundEntriesContainerTest, PreloadingAnEntryLoadsEveryFileAndPlaysNothing)
{
    const std::vector<uint8_t> tone = AdpcmWaveBytes(MakeTone(1, 22050, 0.1, 440.0, 0.5), 256);
    // The file on disk carries the extra ".adpcm", while the entry and the resource lookup below
    // use the name without it.
    fixture_.AddSoundFile("shot_a.wav.adpcm", tone);
    fixture_.AddSoundFile("shot_b.wav.adpcm", tone);
    table_.AddSoundEntry("TurretShot", Files({"shot_a.wav", "shot_b.wav"}));
    table_.PlayAllSoundsOfEntry("TurretShot");
    table_.PlayAllSoundsOfEntry("Missing");
    // Runs past the 0.1 s of the tones while the loading thread gets its turns.
    fixture_.StepUntil(0.2);
    EXPECT_EQ(fixture_.engine.GetInstanceCount(), 0);
    for (const char* file : {"shot_a.wav", "shot_b.wav"}) {
        const Resource* resource = gResourceManager.FindResource(RESOURCE_SOUND, file);
        ASSERT_NE(resource, nullptr) << file;
        EXPECT_TRUE(resource->IsLoaded()) << file;
    }
    // A sound that had played and ended would also leave no instance, so the captured output is
    // checked too.
    EXPECT_LT(fixture_.RmsBetween(0.0, 0.2), 1e-4);  // the mixer's dither, no more
}
