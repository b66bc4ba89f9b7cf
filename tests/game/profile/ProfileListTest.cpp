// The profile list: its file as the game writes it, a damaged or hostile
// file refused with the list kept, names that cannot be folder names
// refused, logging in, switching and deleting profiles; and the game's list
// deleting a real profile's files.

#include "../gameplay/BattleTestSupport.h"

#include "game/profile/ProfileList.h"
#include "game/profile/TessaryProfileList.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace battletest;

namespace {

// Checks the profile list at two levels. TestList creates NamedProfile objects, which load
// nothing, so the first tests see only the list's own work: its names, its selection and its file,
// compared byte for byte with strings built by U32(). The last test uses TessaryProfileList with
// real profiles, to see their section files go when a profile is deleted.
class NamedProfile : public GamerProfile {
protected:
    void Setup() override {}
    void Retrieve() override {}
};

// Records each name passed to RemoveProfileData() instead of deleting files, so a test can tell
// which deletions got that far.
class TestList : public ProfileList {
public:
    std::vector<std::string> removed;

protected:
    std::unique_ptr<GamerProfile> CreateProfileObject() override { return std::make_unique<NamedProfile>(); }
    void RemoveProfileData(const char* name) override { removed.push_back(name); }
};

// Gives the four bytes of the value in the machine's own order, the form of the count, the name
// lengths and the selection in the list file.
std::string U32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::vector<std::string> Names(const ProfileList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetAvailableProfilesNumber(); ++i)
        names.push_back(list.GetAvailableProfileName(i));
    return names;
}

// Mounts a folder but starts no resource manager, as NamedProfile has no sections to store.
class ProfileListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str())); }
    void TearDown() override { FileSystem::UnmountAll(); }
    std::string ListFile() const { return testsupport::ReadHostFile(scratch_ / "iPhoneProfiles"); }
    // Goes around ProfileList, so a test can plant bytes that SaveList() would not write.
    void WriteListFile(const std::string& bytes) const
    {
        testsupport::WriteHostFile(scratch_ / "iPhoneProfiles", bytes);
    }

    testsupport::ScratchFolder scratch_;
    testsupport::ConsoleCapture console_;
};

TEST_F(ProfileListTest, TheFileHoldsTheNamesAndTheSelection)
{
    TestList list;
    EXPECT_FALSE(list.LoadList()) << "no file yet";
    ASSERT_TRUE(list.SaveList());
    // An empty list is its count alone, four bytes, with no selection after it.
    EXPECT_EQ(ListFile(), U32(0));
    ASSERT_TRUE(list.LoadList());
    EXPECT_EQ(list.GetSelectedIndex(), ProfileList::kNone);

    ASSERT_TRUE(list.AddAvailableProfile("iPhoneDefUser"));
    ASSERT_TRUE(list.LogInProfile("iPhoneDefUser"));
    ASSERT_TRUE(list.SaveList());
    // Count, then length and bytes of the name without a closing zero, then the selected index: 4
    // + 4 + 13 + 4 = 25 bytes.
    EXPECT_EQ(ListFile(), U32(1) + U32(13) + "iPhoneDefUser" + U32(0));

    TestList again;
    ASSERT_TRUE(again.LoadList());
    EXPECT_EQ(Names(again), std::vector<std::string>{"iPhoneDefUser"});
    // The selection comes from the file; nobody has logged in on this list.
    EXPECT_STREQ(again.GetLastLoggedInProfileName(), "iPhoneDefUser");
    EXPECT_EQ(again.FindProfileIndex("iphonedefuser"), ProfileList::kNone) << "names are case-sensitive";
}

TEST_F(ProfileListTest, ADamagedOrHostileFileIsRefusedAndTheListStays)
{
    // Two names and selection 1, which is "Bob": 23 bytes in all.
    const std::string good = U32(2) + U32(4) + "Anna" + U32(3) + "Bob" + U32(1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first two cases swap only the count, since substr(4) drops the four count bytes and
    // keeps the rest valid. The name with a zero byte needs its length given, or std::string would
    // stop at the zero.
    std::vector<Case> cases = {
        {"count above 255", U32(256) + good.substr(4)},
        {"count far beyond the names", U32(0xFFFFFFFFu) + good.substr(4)},
        {"a parent folder as a name", U32(1) + U32(2) + ".." + U32(0)},
        {"a path as a name", U32(1) + U32(6) + "../etc" + U32(0)},
        {"a control character", U32(1) + U32(3) + "a\nb" + U32(0)},
        {"an empty name", U32(1) + U32(0) + U32(0)},
        {"a name with a zero byte", U32(1) + U32(3) + std::string("a\0b", 3) + U32(0)},
        {"a name longer than a folder name may be", U32(1) + U32(64) + std::string(64, 'x') + U32(0)},
    };
    // Cuts at 0 to 22 bytes, so the file ends once at every place inside a number or a name, and
    // an empty file is refused too.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut short", good.substr(0, cut)});
    for (const Case& c : cases) {
        TestList list;
        // The list starts with a name and a selection, so a load that cleared or half filled it
        // before refusing would show.
        ASSERT_TRUE(list.AddAvailableProfile("Kept"));
        ASSERT_TRUE(list.LogInProfile("Kept"));
        WriteListFile(c.bytes);
        // Drops earlier output, so the message found below belongs to this case.
        console_.Clear();
        EXPECT_FALSE(list.LoadList()) << c.what << " (" << c.bytes.size() << " bytes)";
        EXPECT_EQ(Names(list), std::vector<std::string>{"Kept"}) << c.what;
        EXPECT_STREQ(list.GetLastLoggedInProfileName(), "Kept") << c.what;
        EXPECT_TRUE(console_.Contains("ProfileList: ")) << c.what;
    }
    // The uncut bytes load, which shows that the refusals above came from the damage and not from
    // the layout.
    WriteListFile(good);
    TestList list;
    ASSERT_TRUE(list.LoadList());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Anna", "Bob"}));
    EXPECT_STREQ(list.GetLastLoggedInProfileName(), "Bob");
}

TEST_F(ProfileListTest, OnlyPlainFolderNamesAreListedAndAtMost255)
{
    TestList list;
    // The backslash is refused as well as the slash, and "\x7f" is the DEL control character.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there", "\x7f", "../../x"})
        EXPECT_FALSE(list.AddAvailableProfile(bad)) << bad;
    EXPECT_FALSE(list.AddAvailableProfile(nullptr));
    // The limit is 63 bytes, the same that LoadList() applies to names in the file.
    EXPECT_FALSE(list.AddAvailableProfile(std::string(64, 'n').c_str()));
    EXPECT_TRUE(list.AddAvailableProfile(std::string(63, 'n').c_str()));
    // Only the exact names "." and ".." are refused, not every name that starts with dots.
    EXPECT_TRUE(list.AddAvailableProfile("..hidden"));
    EXPECT_FALSE(list.AddAvailableProfile("..hidden")) << "listed already";
    // Two names are in already, so i runs from 2 to 254 and the 253 new names make 255.
    for (int i = list.GetAvailableProfilesNumber(); i < 255; ++i)
        ASSERT_TRUE(list.AddAvailableProfile(("p" + std::to_string(i)).c_str()));
    EXPECT_FALSE(list.AddAvailableProfile("one-too-many"));
    EXPECT_EQ(list.GetAvailableProfilesNumber(), 255);
}

TEST_F(ProfileListTest, LogInSwitchAndDelete)
{
    TestList list;
    for (const char* name : {"Anna", "Bob", "Cleo"})
        ASSERT_TRUE(list.AddAvailableProfile(name));
    EXPECT_FALSE(list.LogInProfile("Dan")) << "not listed";
    ASSERT_TRUE(list.LogInProfile("Bob"));
    ASSERT_NE(list.GetLoggedInProfile(), nullptr);
    EXPECT_STREQ(list.GetLoggedInProfile()->GetName(), "Bob");
    // "Anna" is listed; the refusal comes from "Bob" still being logged in.
    EXPECT_FALSE(list.LogInProfile("Anna")) << "one profile at a time";

    // Switching: log out, log the other in; the selection follows.
    list.LogOutProfile();
    EXPECT_EQ(list.GetLoggedInProfile(), nullptr);
    EXPECT_STREQ(list.GetLastLoggedInProfileName(), "Bob") << "the selection stays after a log-out";
    ASSERT_TRUE(list.LogInProfile("Cleo"));
    EXPECT_STREQ(list.GetLoggedInProfile()->GetName(), "Cleo");

    // Deleting another profile keeps the logged-in one and its selection.
    ASSERT_TRUE(list.DeleteProfile("Anna"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Bob", "Cleo"}));
    // Removing index 0 moves "Cleo" from index 2 to 1, so the selected index has to move with it;
    // left at 2 it would point past the end.
    EXPECT_STREQ(list.GetLastLoggedInProfileName(), "Cleo");
    ASSERT_NE(list.GetLoggedInProfile(), nullptr);
    // Deleting the logged-in one logs it out and clears the selection.
    ASSERT_TRUE(list.DeleteProfile("Cleo"));
    EXPECT_EQ(list.GetLoggedInProfile(), nullptr);
    EXPECT_EQ(list.GetLastLoggedInProfileName(), nullptr);
    EXPECT_FALSE(list.DeleteProfile("Cleo"));
    // "Cleo" appears once: the refused second deletion did not reach RemoveProfileData().
    EXPECT_EQ(list.removed, (std::vector<std::string>{"Anna", "Cleo"}));

    list.Close();
    EXPECT_EQ(list.GetAvailableProfilesNumber(), 0);
    // The list wrote this without a SaveList() call in the test. The last number, 255, means no
    // selection; with at most 255 names the highest index is 254, so the two cannot be confused.
    EXPECT_EQ(ListFile(), U32(1) + U32(3) + "Bob" + U32(255));
}

// Real profiles store their sections through the resource manager, so this fixture starts it on
// top of the battle set-up.
class GameProfileListTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    void TearDown() override
    {
        // Stores have to finish while the resource manager still runs.
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        BattleFixture::TearDown();
    }

    testsupport::ScratchFolder scratch_;
};

TEST_F(GameProfileListTest, DeletingAProfileRemovesItsFilesAndKeepsTheOthers)
{
    TessaryProfileList list;
    ASSERT_TRUE(list.AddAvailableProfile("Anna"));
    ASSERT_TRUE(list.AddAvailableProfile("Bob"));
    for (const char* name : {"Anna", "Bob"}) {
        ASSERT_TRUE(list.LogInProfile(name));
        // The cast is unchecked and relies on TessaryProfileList creating iPhoneGamerProfile
        // objects.
        auto* profile = static_cast<iPhoneGamerProfile*>(list.GetLoggedInProfile());
        ASSERT_TRUE(profile->StoreMissionScore("M01", 100));
        ASSERT_TRUE(profile->StoreResults());
        // The list takes one profile at a time, so the next round's log-in would fail without
        // this.
        list.LogOutProfile();
    }
    // Makes sure there is a file to delete, or its absence later would prove nothing.
    ASSERT_TRUE(testsupport::HostPathExists(scratch_ / "Anna/results"));
    ASSERT_TRUE(list.LogInProfile("Anna"));
    // "Anna" is logged in at this moment, so the deletion has to log her out as well as remove the
    // files.
    ASSERT_TRUE(list.DeleteProfile("Anna"));
    EXPECT_EQ(list.GetLoggedInProfile(), nullptr);
    EXPECT_FALSE(testsupport::HostPathExists(scratch_ / "Anna/results"));
    // A section is kept in two copies, and one left behind could be read by a later profile of the
    // same name.
    EXPECT_FALSE(testsupport::HostPathExists(scratch_ / "Anna/results.alt"));
    ASSERT_TRUE(list.LogInProfile("Bob"));
    // A fresh log-in reads Bob's score from his file, so his folder was left alone.
    EXPECT_EQ(static_cast<iPhoneGamerProfile*>(list.GetLoggedInProfile())->GetMissionScore("M01"), 100u);
}

}  // namespace
