// The library as the game links it: the identity overrides of tests do not
// exist there, so setting -1005 (and a spoofed id left in a data store)
// changes nobody's identity.

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMUniqueId.h"

#include "engine/core/files/TestSupport.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#ifdef LUMERET_TEST_OVERRIDES
#error "this test checks the library without the test overrides"
#endif

TEST(LumeretReleaseBuildTest, IdentityOverridesDoNotExist)
{
    // The folders and the host are set before the first singleton is asked for, so the data store
    // and the session start from this scratch state.
    testsupport::ScratchFolder scratch;
    DeviceFolder::Set((scratch / "Device").c_str());
    ApplicationFolders::SetDocuments(scratch / "Documents");
    ASSERT_TRUE(LMSocialHost::Set("https://social.lumeret.test"));
    // Both ids are put straight into the store, so the call below has a real and a spoofed id to
    // choose from.
    LMDataStore::SharedInstance().Dictionary()["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("REAL-ID"));
    LMDataStore::SharedInstance().Dictionary()["spoofuserid"] = LMValue::String("left-by-a-test-build");
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    ASSERT_NE(session, nullptr);
    session->InitialiseUserIdUsingDataStore();
    EXPECT_EQ(session->UserID(), "REAL-ID");
    // Taken before the setting is changed, to show that the secret as well as the id stays the
    // same.
    const std::string secret = session->SessionSecret();
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_SPOOF_USER_ID, LMValue::String("spoofed"));
    EXPECT_EQ(session->UserID(), "REAL-ID");
    EXPECT_EQ(session->SessionSecret(), secret);
    // The leftover entry is ignored, not removed or overwritten by the attempt to set another id.
    EXPECT_TRUE(
        LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "spoofuserid").IsString("left-by-a-test-build"));

    // Queued items go first, so none can run against a released session. The folders are unset
    // last, after the data store that uses them is gone.
    MainQueue::Shared().Clear();
    LMPrivateSession::ReleaseSharedInstance();
    LMDataStore::ReleaseSharedInstance();
    LMSocialHost::Clear();
    ApplicationFolders::SetDocuments(std::string());
    DeviceFolder::Set(nullptr);
}
