// The server record base: the envelope read and written, the archive coding
// of the queues' files, the status of every kind of answer from a local
// server, the headers (the SDK's go to the social host alone), equality and
// priorities.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMImageData.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/DeviceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Records the status a record reports, once per start.
class StatusRecorder : public LMServerDataHTTPDelegate {
public:
    // The final URL is copied during the report because the record lets go of its response
    // afterwards.
    void ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status) override
    {
        statuses.push_back(status);
        finalUrl = record.UrlResponse() ? record.UrlResponse()->finalUrl : std::string();
    }
    std::vector<int> statuses;
    std::string finalUrl;
};

// Starts the record and waits for its one report.
std::vector<int> Exchange(const LMServerDataRef& record, bool post, StatusRecorder& recorder)
{
    if (post)
        record->InitiatePostWithDelegate(&recorder);
    else
        record->InitiateGetWithDelegate(&recorder);
    // Waits for the end of the operation as well as the report, because a record still works on
    // itself after calling its delegate: a page takes its final URL only then. Each exchange needs
    // a fresh recorder, since one that already holds a status meets the first condition at once.
    RunMainQueueUntil([&] { return !recorder.statuses.empty() && !record->NetworkOpInProgress(); });
    return recorder.statuses;
}

}  // namespace

TEST(LMAbstractServerDataTest, EnvelopesThatBuildNoRecordAreRefusedWithTheirReason)
{
    struct Case {
        std::string text;
        std::string error;  // empty: no record and no error
    };
    // The brackets balance, so this is well-formed JSON that is refused for its depth alone.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // There are three outcomes. Empty text and text that is not valid UTF-8 count as no data;
    // broken JSON, a top level that is no object and too deep a nesting cannot be decoded. An
    // envelope that decodes but names no known type gives no record and leaves the error empty.
    // Type names are case-sensitive, so "Uidesc" is unknown.
    const Case cases[] = {
        {"", "No data supplied to initFromJSONData"},
        {std::string("{\"meta\":{\"type\":\"nullpost\"},\"data\":{\"a\":\"\xff\xfe\"}}"),
         "No data supplied to initFromJSONData"},
        {"[1, 2]", "Unable to decode data"},
        {R"({"meta": {"type": "uid)", "Unable to decode data"},
        {R"({"meta": {"type": "uidesc"}, "data": )" + deep + "}", "Unable to decode data"},
        {"{}", ""},
        {R"({"meta": {}})", ""},
        {R"({"meta": "uidesc"})", ""},
        {R"({"meta": {"type": 2}})", ""},
        {R"({"meta": {"type": "Uidesc"}})", ""},
        {R"({"meta": {"type": "profile"}})", ""},
    };
    for (const Case& test : cases) {
        // A new error for each case, so that an empty description means this call set none.
        LMError error;
        EXPECT_EQ(LMAbstractServerData::ServerDataFromJSONData(test.text, std::nullopt, std::nullopt, &error), nullptr)
            << test.text.substr(0, 60);
        EXPECT_EQ(error.localizedDescription, test.error) << test.text.substr(0, 60);
        if (!test.error.empty()) {
            EXPECT_EQ(error.domain, "LMAbstractServerData noinit");
        }
    }
}

TEST(LMAbstractServerDataTest, EveryTypeNameBuildsItsRecordKind)
{
    // The order is part of the check: a type's number is its position plus one, so "image" at
    // index 2 must be type 3. A new kind belongs at the end, or the numbers after it shift.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"analytic", "LMAnalyticData"},
        {"uidesc", "LMUIDescription"},
        {"image", "LMImageData"},
        {"token", "LMDeviceToken"},
        {"nullpost", "LMNullPost"},
        {"leaderboard", "LMLeaderboardData"},
        {"gkleaderboard", "LMGameCenterLeaderboardData"},
        {"gkachievement", "LMGameCenterAchievementData"},
        {"playerdata", "LMPlayerData"},
        {"achievement", "LMAchievementData"},
        {"affiliate", "LMAffiliateData"},
        {"configurationdata", "LMConfigurationData"},
        {"savedata", "LMCloudStoreSaveData"},
        {"summarydata", "LMCloudStoreSummaryData"},
        {"messagelist", "LMMessageListData"},
        {"socialuserdata", "LMSocialPlayerData"},
        {"socialneighboursdata", "LMSocialNeighboursData"},
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int id = int(i) + 1;
        EXPECT_EQ(LMAbstractServerData::DataTypeFromString(kinds[i].first), id);
        EXPECT_EQ(LMAbstractServerData::StringFromDataType(id), kinds[i].first);
        // The envelope has a type and nothing else, which is enough to build every kind; the time
        // stamp is then 0.
        const LMServerDataRef record =
            LMAbstractServerData::ServerDataFromJSONData(R"({"meta": {"type": ")" + kinds[i].first + R"("}})");
        ASSERT_NE(record, nullptr) << kinds[i].first;
        EXPECT_EQ(record->ArchiveClassName(), kinds[i].second);
        EXPECT_EQ(record->DataType(), id);
        EXPECT_EQ(record->TimeStamp(), 0.0);
    }
    // The table has 17 kinds, so 18 is the first number past it. Unknown numbers give a text,
    // while unknown names give -1.
    EXPECT_EQ(LMAbstractServerData::StringFromDataType(18), "unknown");
    EXPECT_EQ(LMAbstractServerData::DataTypeFromString("Analytic"), -1);
    // A page from an envelope: no URL, priority 10000, a page of the main navigation.
    const LMServerDataRef page = LMAbstractServerData::ServerDataFromJSONData(R"({"meta": {"type": "uidesc"}})");
    EXPECT_EQ(page->FetchPriority(), 10000);
    EXPECT_EQ(page->UiViewType(), 1);
}

TEST(LMAbstractServerDataTest, ArchivedRecordsComeBackAsTheKindTheirEnvelopeNames)
{
    SdkEnvironment sdk;
    // The 7 and the 3 come back below as a single priority of 10.
    auto page = std::make_shared<LMUIDescription>("https://social.lumeret.test/lite/profile.luid", 7, 3);
    page->SetDoNotCacheOverride(true);
    // The fraction is there to be lost: the archive keeps whole seconds, so 1357000000.0 is read
    // back.
    page->SetTimeStamp(1357000000.75);
    page->SetMainDataDictionary({{"title", "Profile"}, {"groups", json::array()}});
    // Built as the plain base class with only its type number set. It still comes back as an
    // LMDeviceToken, because the envelope's type and not the class written decides what is built.
    auto token = std::make_shared<LMAbstractServerData>();  // no URL: no "internal"
    token->SetDataType(LMAbstractServerData::DATATYPE_TOKEN);
    token->SetPostData(std::string("0abc00ff"));

    // The "internal" part is written only when it is asked for and the record has a URL. The token
    // fails the second condition, the page's plain representation the first.
    EXPECT_EQ(json::parse(token->JSONRepresentationWithInternal(true)).count("internal"), 0u);
    EXPECT_EQ(json::parse(page->JSONRepresentation()).count("internal"), 0u);
    const std::string bytes = LMAbstractServerData::ArchivedRecords({page, token});
    const auto records = LMAbstractServerData::UnarchiveRecords(bytes);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    // The cast proves the class itself, which the fields checked below could not do.
    const auto* readPage = dynamic_cast<const LMUIDescription*>((*records)[0].get());
    ASSERT_NE(readPage, nullptr);
    EXPECT_EQ(readPage->Url(), page->Url());
    EXPECT_EQ(readPage->FetchPriority(), 10);
    EXPECT_TRUE(readPage->DoNotCache());
    EXPECT_EQ(readPage->TimeStamp(), 1357000000.0);
    EXPECT_EQ(readPage->MainDataDictionary(), page->MainDataDictionary());
    EXPECT_EQ(readPage->UiViewType(), 1);
    EXPECT_EQ((*records)[1]->ArchiveClassName(), "LMDeviceToken");
    EXPECT_EQ((*records)[1]->PostData(), std::optional<std::string>("0abc00ff"));
    EXPECT_TRUE((*records)[1]->Url().empty());

    // An entry whose envelope builds nothing comes back as an empty record;
    // bytes that are no archive of records give nothing.
    LMDictionary fields;
    // The decoder finds the envelope as text under the base class's name, so a bad envelope can be
    // handed to it directly without building an archive.
    fields["LMAbstractServerData"] = LMValue::String("{\"meta\": {\"type\": \"bogus\"}}");
    const LMServerDataRef empty =
        std::dynamic_pointer_cast<LMAbstractServerData>(LMAbstractServerData::DecodeFromCoder(fields));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->DataType(), 0);
    // The first text is valid JSON but no archive of records. The second is an archive cut in
    // half, and it is refused as a whole; no records are returned from the part that remains.
    EXPECT_FALSE(LMAbstractServerData::UnarchiveRecords("{\"archive\": 1}").has_value());
    EXPECT_FALSE(LMAbstractServerData::UnarchiveRecords(bytes.substr(0, bytes.size() / 2)).has_value());
}

TEST_F(RecordsTest, EveryKindOfAnswerGivesItsStatus)
{
    struct Case {
        int http;
        int status;
    };
    // Not every 2xx code is a success: 203 and 204 report 3 like the common errors. 410 has a
    // status of its own, 5.
    const Case cases[] = {{200, 0}, {201, 0}, {202, 0}, {203, 3}, {204, 3},
                          {400, 3}, {404, 3}, {410, 5}, {500, 3}, {503, 3}};
    for (const Case& test : cases) {
        // A path for each code keeps the scripted answers apart on the one server.
        const std::string path = "/lite/answer" + std::to_string(test.http);
        server_.SetAnswer(path, test.http, "{}");
        StatusRecorder recorder;
        EXPECT_EQ(Exchange(std::make_shared<LMLeaderboardData>(server_.BaseUrl() + path), false, recorder),
                  std::vector<int>{test.status})
            << test.http;
    }
    // 400 on a system of major version 2.
    ASSERT_NE(LMPrivateSession::SharedInstance(), nullptr);
    // The same 400 that gave 3 in the table gives 7 here, so only the major version makes the
    // difference. The version is put back below, before the remaining exchanges.
    DeviceInfo::Current().systemVersion = "2.2.1";
    server_.SetAnswer("/lite/old", 400);
    StatusRecorder old;
    EXPECT_EQ(Exchange(std::make_shared<LMLeaderboardData>(server_.BaseUrl() + "/lite/old"), false, old),
              std::vector<int>{7});
    DeviceInfo::Current().systemVersion = "6.1";

    // A 404 answer that breaks off (longer than any answer may be): 4.
    server_.SetAnswer("/lite/huge404", 404, std::string(LMHttpClient::kMaxResponseBytes + 1024, 'x'));
    StatusRecorder huge;
    EXPECT_EQ(Exchange(std::make_shared<LMLeaderboardData>(server_.BaseUrl() + "/lite/huge404"), false, huge),
              std::vector<int>{4});
    // No server there: 2; no URL (or one the client does not speak): 2 at once.
    StatusRecorder down;
    EXPECT_EQ(Exchange(std::make_shared<LMNullPost>("http://127.0.0.1:1/lite/x"), true, down), std::vector<int>{2});
    // The status is checked without running the main queue, because a refused URL reports from
    // inside the initiating call. Plain http works for the loopback server above but is refused
    // for the named host. A refused start still counts as one attempt.
    for (const char* url : {"", "ftp://127.0.0.1/lite/x", "http://social.example.com/lite/x"}) {
        StatusRecorder refused;
        auto record = std::make_shared<LMNullPost>(url);
        record->InitiatePostWithDelegate(&refused);
        EXPECT_EQ(refused.statuses, std::vector<int>{2}) << url;
        EXPECT_FALSE(record->NetworkOpInProgress());
        EXPECT_EQ(record->NetworkOpAttemptCount(), 1);
    }
}

TEST_F(RecordsTest, RedirectsWithinTheHostReportByKind)
{
    // The last argument is the Location the answer sends, so both exchanges below start at one
    // path and end at another.
    server_.SetAnswer("/lite/moved", 302, std::string(), "/lite/final");
    server_.SetAnswer("/lite/final", 200, R"({"meta": {"type": "uidesc"}, "data": {"title": "Final"}})");
    // A null post answered from another URL: 6, whatever the final status.
    StatusRecorder post;
    // The final answer is a 200, which would be 0 without the redirect; for a null post the
    // changed URL decides.
    EXPECT_EQ(Exchange(std::make_shared<LMNullPost>(server_.BaseUrl() + "/lite/moved"), true, post),
              std::vector<int>{6});
    // A page: 0, and it takes the final URL as its own after the report.
    StatusRecorder get;
    auto page = std::make_shared<LMUIDescription>(server_.BaseUrl() + "/lite/moved", 100, 0);
    EXPECT_EQ(Exchange(page, false, get), std::vector<int>{0});
    EXPECT_EQ(get.finalUrl, server_.BaseUrl() + "/lite/final");
    EXPECT_EQ(page->Url(), server_.BaseUrl() + "/lite/final");
    // The delegate and the response are dropped once the operation is over, so the record keeps no
    // pointer to a recorder that may go out of scope.
    EXPECT_EQ(page->HttpDelegate(), nullptr);
    EXPECT_EQ(page->UrlResponse(), nullptr);
}

TEST_F(RecordsTest, TheSdkHeadersGoToTheSocialHostAloneAndARedirectAwayIsRefused)
{
    // The application id and the secret checked below need a started session.
    ASSERT_TRUE(StartSession());
    ScriptedServer other;
    server_.SetAnswer("/lite/away", 302, std::string(), "http://127.0.0.2:" + other.BaseUrl().substr(17) + "/stolen");

    StatusRecorder social;
    EXPECT_EQ(Exchange(std::make_shared<LMNullPost>(server_.BaseUrl() + "/lite/report"), true, social),
              std::vector<int>{0});
    const RecordedRequest sent = server_.Requests().back();
    EXPECT_EQ(sent.Header("x-lumeret-appid"), "Tessary-Velmo");
    // Only the length is checked, since the secret's text is not fixed by this test.
    EXPECT_EQ(sent.Header("x-lumeret-secret").size(), 32u);
    EXPECT_EQ(sent.Header("content-type"), "application/json");

    // An image a page names on another host: fetched without the SDK's headers.
    StatusRecorder image;
    EXPECT_EQ(Exchange(std::make_shared<LMImageData>(other.BaseUrl() + "/banner.img"), false, image),
              std::vector<int>{0});
    const RecordedRequest elsewhere = other.Requests().back();
    // The server records header names in lower case, so one spelling of the prefix is enough.
    // rfind from position 0 can match only at the start of the name.
    for (const auto& [name, value] : elsewhere.headers)
        EXPECT_NE(name.rfind("x-lumeret-", 0), 0u) << name;
    EXPECT_FALSE(elsewhere.Header("user-agent").empty());

    // A redirect from the social host to another host is not followed.
    const size_t before = other.Requests().size();
    StatusRecorder away;
    EXPECT_EQ(Exchange(std::make_shared<LMNullPost>(server_.BaseUrl() + "/lite/away"), true, away),
              std::vector<int>{2});
    EXPECT_EQ(other.Requests().size(), before);
}

TEST_F(RecordsTest, RequestsCarryTheirContentTypeAndBody)
{
    // The login path makes the body a form, and only when posting: the same record asked for a GET
    // says JSON and sends no body.
    auto login = std::make_shared<LMNullPost>(server_.BaseUrl() + "/lite/j_spring_security_check");
    login->SetPostData(std::string("j_username=a&j_password=b"));
    EXPECT_EQ(login->MakeRequest(true).Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login->MakeRequest(true).body, "j_username=a&j_password=b");
    EXPECT_EQ(login->MakeRequest(false).Header("Content-Type"), "application/json");
    EXPECT_TRUE(login->MakeRequest(false).body.empty());
    auto post = std::make_shared<LMNullPost>(server_.BaseUrl() + "/lite/report");
    EXPECT_EQ(post->MakeRequest(true).Header("Content-Type"), "application/json");
    // With no post data set, the body is the record's own envelope, so its type can be read back
    // from it.
    EXPECT_EQ(json::parse(post->MakeRequest(true).body)["meta"]["type"], "nullpost");
    // The last argument, 2, is the view type, and it becomes the "lumeret-tab" header value.
    auto tab = std::make_shared<LMUIDescription>(server_.BaseUrl() + "/lite/news.luid", 100, 0, 2);
    EXPECT_EQ(tab->MakeRequest(false).Header("x-lumeret-uiview"), std::optional<std::string>("lumeret-tab"));
    // Posting a page marks it not to be cached.
    StatusRecorder recorder;
    // The status does not matter here; the exchange is made only for the mark it leaves on the
    // page.
    Exchange(tab, true, recorder);
    EXPECT_TRUE(tab->DoNotCache());
}

TEST(LMAbstractServerDataTest, EqualityNeedsTheSameUrlAndDataAndPrioritiesSortUnsigned)
{
    // The data is equal from the start and only the URLs differ, so the first comparison fails on
    // the URL alone and passes once it is matched.
    auto a = std::make_shared<LMAnalyticData>();
    auto b = std::make_shared<LMAnalyticData>();
    a->SetMainDataDictionary({{"k", 1}});
    b->SetMainDataDictionary({{"k", 1}});
    a->SetUrl("https://h/lite/a");
    b->SetUrl("https://h/lite/b");
    EXPECT_FALSE(a->IsEqual(*b));
    b->SetUrl("https://h/lite/a");
    EXPECT_TRUE(a->IsEqual(*b));
    // Null posts that were given no data differ even with the same URL; each is equal only to
    // itself.
    auto c = std::make_shared<LMNullPost>("https://h/lite/a");
    auto d = std::make_shared<LMNullPost>("https://h/lite/a");
    EXPECT_FALSE(c->IsEqual(*d));
    EXPECT_TRUE(c->IsEqual(*c));

    std::vector<LMServerDataRef> records;
    // Read as unsigned 32-bit, -1 is 4294967295, the largest value there is, so it sorts after
    // 400. A signed comparison would put it first.
    for (int priority : {7, -1, 5, 400}) {
        records.push_back(std::make_shared<LMNullPost>());
        records.back()->SetFetchPriority(priority);
    }
    // The comparator gives a negative number when the left record comes first, hence the test
    // against 0.
    std::stable_sort(records.begin(), records.end(),
                     [](const LMServerDataRef& x, const LMServerDataRef& y) { return x->FetchComparator(*y) < 0; });
    std::vector<int> order;
    for (const LMServerDataRef& record : records)
        order.push_back(record->FetchPriority());
    EXPECT_EQ(order, (std::vector<int>{5, 7, 400, -1}));
}
