/*
 * Exercises the keychain wrapper against a keychain object that each test owns and can inspect or
 * make fail. A wrapper finds its access when it is constructed, so entitlements and existing items
 * are set up before that. Later changes go through the wrapper, and the tests read them back
 * through it, through a second wrapper or straight from the keychain. Keys with no value read as
 * nil.
 */
#include "SdkTestSupport.h"

#include "publisher_sdk/core/KeychainWrapper.h"
#include "publisher_sdk/core/LMUniqueId.h"

#include "platform/services/Keychain.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(KeychainWrapperTest, ValuesRoundTripThroughANewItem)
{
    SdkEnvironment sdk;
    Keychain keychain;
    {
        KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "uniqueid", "");
        EXPECT_FALSE(wrapper.FailedAccessOnInit());
        EXPECT_TRUE(wrapper.MyObjectForKey("userid").IsNil());
        wrapper.MySetObjectForKey(LMValue::Object(std::make_shared<LMUniqueId>("ID-1")), "userid");
        wrapper.MySetObjectForKey(LMValue::String("x"), "other");
        wrapper.MySetObjectForKey(LMValue(), "other");  // nil changes nothing
        EXPECT_TRUE(wrapper.MyObjectForKey("other").IsString("x"));
        wrapper.MyRemoveObjectForKey("other");
    }
    // The first wrapper is gone by now, so what this one returns must come from the keychain and
    // not from memory.
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "uniqueid", "");
    EXPECT_EQ(UniqueIdText(wrapper.MyObjectForKey("userid")), "ID-1");
    EXPECT_TRUE(wrapper.MyObjectForKey("other").IsNil());
}

TEST(KeychainWrapperTest, AnItemThatCannotBeDecodedIsLeftUntouched)
{
    SdkEnvironment sdk;
    ConsoleCapture console;
    Keychain keychain;
    // The query names the service first and the account second, while the wrapper's constructor
    // takes the account first. Both mean the same item.
    const KeychainQuery query{"uniqueid", KeychainWrapper::kSdkAccount, ""};
    ASSERT_EQ(keychain.AddItem(query, "written by someone else"), KEYCHAIN_SUCCESS);
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "uniqueid", "");
    // Access and decoding are reported apart: the item could be reached, but its bytes are no
    // archive the wrapper can read.
    EXPECT_FALSE(wrapper.FailedAccessOnInit());
    EXPECT_TRUE(wrapper.HasUndecodableItem());
    // Neither a set nor a remove may write here, or the other writer's bytes would be lost.
    wrapper.MySetObjectForKey(LMValue::String("new"), "userid");
    wrapper.MyRemoveObjectForKey("userid");
    std::string data;
    ASSERT_EQ(keychain.CopyItemData(query, data), KEYCHAIN_SUCCESS);
    EXPECT_EQ(data, "written by someone else");
    EXPECT_TRUE(
        console.Contains("Lumeret Error:  [KeychainWrapper] the item of the service uniqueid cannot be decoded"));
}

TEST(KeychainWrapperTest, SharedGroupsAreTriedInOrder)
{
    SdkEnvironment sdk;
    ConsoleCapture console;
    Keychain keychain;
    const std::vector<std::string> groups = KeychainWrapper::BuildAccessGroupsArray();
    ASSERT_EQ(groups.size(), 2u);
    // Ten characters and the 12 of the suffix make 22.
    EXPECT_EQ(groups[0].size(), 10 + std::string(".sharedstore").size());

    // Not entitled to any: access fails, every operation is ignored.
    {
        KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "datasharing");
        EXPECT_TRUE(wrapper.FailedAccessOnInit());
        // After a failure the group is the last one tried, the same value as in the success below.
        // The group alone therefore does not tell whether access worked.
        EXPECT_EQ(wrapper.AccessGroup(), groups[1]);
        EXPECT_TRUE(console.Contains("[KeychainWrapper] *** Failed to initialise keychain access ***"));
    }
    // Only the second one: the wrapper uses it.
    keychain.SetAccessGroups({groups[1]});
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "datasharing");
    EXPECT_FALSE(wrapper.FailedAccessOnInit());
    EXPECT_EQ(wrapper.AccessGroup(), groups[1]);
}

TEST(KeychainWrapperTest, ARefusedWriteUndoesTheChangeInMemory)
{
    SdkEnvironment sdk;
    Keychain keychain;
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "gameconfig", "");
    wrapper.MySetObjectForKey(LMValue::String("A"), "gameconfigname");
    // Set once "A" is stored, and still in force for the two sets and the remove that follow.
    keychain.SetScriptedWriteStatus(KEYCHAIN_NOT_AVAILABLE);
    wrapper.MySetObjectForKey(LMValue::String("B"), "gameconfigname");
    // The three undo cases: an overwritten value returns, a new key disappears again and a removed
    // value comes back.
    EXPECT_TRUE(wrapper.MyObjectForKey("gameconfigname").IsString("A"));
    wrapper.MySetObjectForKey(LMValue::String("C"), "gameconfigtype");
    EXPECT_TRUE(wrapper.MyObjectForKey("gameconfigtype").IsNil());
    wrapper.MyRemoveObjectForKey("gameconfigname");
    EXPECT_TRUE(wrapper.MyObjectForKey("gameconfigname").IsString("A"));
    // -25300 is the keychain's code for an item not found. A code without a text of its own, such
    // as 1234, gets the general wording.
    EXPECT_EQ(KeychainWrapper::ErrorFromOSStatus(-25300).substr(0, 4), "The ");
    EXPECT_NE(KeychainWrapper::ErrorFromOSStatus(-25300).find("The item cannot be found."), std::string::npos);
    EXPECT_NE(KeychainWrapper::ErrorFromOSStatus(1234).find("Unknown keychain error"), std::string::npos);
}
