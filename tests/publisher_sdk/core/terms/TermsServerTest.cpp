/*
 * Downloads terms records through TermsHTTP from a local server and checks the request sent, the
 * use of stored answers and the reading of odd ones. TermsSettings points the SDK at the server,
 * the store supplies the country code and keeps answers, and a delegate receives either a record
 * or a failure on the main queue. Fields that an answer lacks or gets wrong keep the defaults of a
 * new record.
 */
#include "publisher_sdk/core/LocalHttpServer.h"
#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/Terms.h"
#include "publisher_sdk/core/terms/TermsHTTP.h"
#include "publisher_sdk/core/terms/TermsServerData.h"
#include "publisher_sdk/core/terms/TermsSettings.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Holds the latest record and counts failures; a download under test ends in one or the other.
class Receiver : public TermsHTTPDelegate {
public:
    void TermsUpdatedWithData(const std::shared_ptr<TermsServerData>& data) override { record = data; }
    void TermsDownloadFailed() override { ++failures; }
    std::shared_ptr<TermsServerData> record;
    int failures = 0;
};

class TermsServerTest : public ::testing::Test {
protected:
    void SetUp() override { TermsSharedData::RegisterArchiveClasses(); }
    // The server address is a static setting and would otherwise carry over into the next test.
    void TearDown() override { TermsSettings::Reset(); }
    // Downloads once and waits for the answer on the main queue.
    void Download(TermsHTTP& http, Receiver& receiver)
    {
        // Failures add up over several downloads, so the loop waits for a change from this count
        // and not for a count above zero.
        const int before = receiver.failures;
        // Clears the former record, which would otherwise end the wait at once.
        receiver.record.reset();
        http.DownloadLatestTerms();
        for (int i = 0; i < 500 && !receiver.record && receiver.failures == before; ++i)
            MainQueue::Shared().WaitForWork(0.02) && MainQueue::Shared().RunPending();
    }

    SdkEnvironment sdk;
    // This and the status are declared before the server whose handler reads them, so they are
    // destroyed after it.
    std::string answer = R"({"ageRequired": 16})";
    int status = 200;
    // The handler reads both members at each request, so a test can change the answer between two
    // downloads.
    LocalHttpServer server{[this](const RecordedRequest&, ServerAnswer& a) {
        a.status = status;
        a.body = answer;
    }};
};

TEST_F(TermsServerTest, TheFirstRequestCarriesTheInstallationsSegmentsAndHeaders)
{
    ASSERT_TRUE(TermsSettings::SetTermsServer(server.BaseUrl()));
    DataStore store(Terms::kStoreId);
    store.SetCountryCode("x");  // one letter: sent as "unknown", no header
    Receiver receiver;
    TermsHTTP http(&receiver, store, false, 1, {{"Accept-Language", "en"}});
    Download(http, receiver);
    ASSERT_TRUE(receiver.record);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/getLatest/unknown/0/offers-2.6-443,darazuvu-1.2/com.dravensol.tessaryvelmo/iOS/"
                                "false/0/ageSensitive");
    EXPECT_EQ(requests[0].Header("x-lumeret-sdk"), "offers-2.6-443,darazuvu-1.2");
    // The length of the id that ClientFactory makes; the store had none before this request.
    EXPECT_EQ(requests[0].Header("x-lumeret-userid").size(), 36u);
    EXPECT_EQ(requests[0].Header("x-lumeret-countrycode"), "");
    EXPECT_EQ(requests[0].Header("accept-language"), "en");
    // Only "ageRequired": everything else is a new record's.
    EXPECT_EQ(receiver.record->ageRequired, std::optional<double>(16.0));
    // A present 0, not a missing value, stands for a version that the answer does not give.
    EXPECT_EQ(receiver.record->version, std::optional<double>(0.0));
    EXPECT_EQ(receiver.record->ageFailureWaitTime, std::optional<double>(600.0));
    EXPECT_FALSE(receiver.record->requiresReaccept);
    EXPECT_TRUE(receiver.record->requiresTermsAccept);
    // The record takes the "unknown" that was sent, although the store still holds "x".
    EXPECT_EQ(receiver.record->countryCode, std::optional<std::string>("unknown"));
    // A rfind from position 0 that returns 0 means "starts with".
    EXPECT_EQ(receiver.record->termsOfService->rfind("https://", 0), 0u);
    // "unknown" is no country code: it is not stored.
    EXPECT_EQ(store.CountryCode(), "x");
}

TEST_F(TermsServerTest, AStoredAnswerServesForFourteenDaysAndWhenTheServerIsDown)
{
    ASSERT_TRUE(TermsSettings::SetTermsServer(server.BaseUrl()));
    DataStore store(Terms::kStoreId);
    Receiver receiver;
    TermsHTTP http(&receiver, store, false, 1, {});
    answer = R"({"ageRequired": 18, "version": 3})";
    Download(http, receiver);
    ASSERT_TRUE(receiver.record);
    // From here on the server would say 21, so an 18 below can only be the stored answer.
    answer = R"({"ageRequired": 21})";
    Download(http, receiver);
    ASSERT_TRUE(receiver.record);
    EXPECT_EQ(receiver.record->ageRequired, std::optional<double>(18.0));  // from the cache
    EXPECT_EQ(server.Requests().size(), 1u);
    // Without its stored answer a failing server gives no record.
    http.ClearData();
    // Set after the stored answer is cleared; with it still there, the failure would not show.
    status = 500;
    Download(http, receiver);
    EXPECT_FALSE(receiver.record);
    EXPECT_EQ(receiver.failures, 1);
    // One request from the first download and one from this, so the failure came from the server
    // and not from skipping it.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(TermsServerTest, AnswersThatDoNotMapAreIgnoredAndBadFieldsKeepTheirDefaults)
{
    // Valid JSON whose root is a list gives no record, just like JSON that breaks off.
    EXPECT_FALSE(TermsServerData::FromAnswer("[1, 2]"));
    EXPECT_FALSE(TermsServerData::FromAnswer("{\"ageRequired\": "));
    // The three addresses are refused for different reasons: a script scheme, plain http, and a
    // single slash after "https:". An age written as text is still read as a number.
    const auto record = TermsServerData::FromAnswer(
        R"json({"termsOfService": "javascript:alert(1)", "eula": "http://plain.example/e", "ageRequired": "13",
            "privacyPolicy": "https:/privacy.example/p", "requiresReaccept": true})json");
    // Checked before the lines below look inside the record.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->termsOfService->rfind("https://legal.dravensol.com/", 0), 0u);
    EXPECT_EQ(record->eula->rfind("https://legal.dravensol.com/", 0), 0u);
    EXPECT_EQ(record->privacyPolicy->rfind("https://legal.dravensol.com/", 0), 0u);
    EXPECT_EQ(record->ageRequired, std::optional<double>(13.0));
    EXPECT_TRUE(record->requiresReaccept);
}

}  // namespace
