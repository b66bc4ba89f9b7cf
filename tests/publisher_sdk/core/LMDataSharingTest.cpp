// The shared SDK identity: the record's merge and equality rules, the
// engine's resolve across stores (fresh identity, oldest identity wins,
// stores that are not ready, the start-up wait), the stores themselves
// (data store, keychain, cookie storage, cloud document) and where the
// login cookies may and may not end up.

#include "SdkTestSupport.h"

#include "publisher_sdk/core/KeychainWrapper.h"
#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMCloudDataSharingStore.h"
#include "publisher_sdk/core/LMCookieDataSharingStore.h"
#include "publisher_sdk/core/LMDataSharing.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMLocalDataSharingStores.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTimer.h"

#include "platform/services/CookieStorage.h"
#include "platform/services/Keychain.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UbiquitousDocument.h"
#include "platform/services/UbiquityContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace testsupport;

namespace {

// The default domain of the test cookies. The cookie store test depends on it being the social
// host whose login is read.
constexpr const char* kHost = "social.lumeret.test";

// The time the SDK clock returns, in seconds. It moves only when a test changes it, so timestamps
// can be compared exactly.
double gNow = 1000000.0;
double TestNow()
{
    return gNow;
}

HttpCookie Cookie(const std::string& name, const std::string& value, const std::string& domain = kHost)
{
    HttpCookie cookie;
    cookie.name = name;
    cookie.value = value;
    cookie.domain = domain;
    // Far beyond the test clock's 1000000, so the cookies count as live.
    cookie.expires = 5000000.0;
    return cookie;
}

// A record; an empty text leaves the field unset, a negative time too.
LMDataSharingData Record(const std::string& uuid, double uuidTime, const std::string& token, double cookieTime)
{
    LMDataSharingData record;
    if (!uuid.empty())
        record.uuid = uuid;
    if (uuidTime >= 0.0)
        record.uuidTimestamp = uuidTime;
    if (!token.empty())
        record.cookies = std::vector<HttpCookie>{Cookie("JSESSIONID", token)};
    if (cookieTime >= 0.0)
        record.cookieTimestamp = cookieTime;
    return record;
}

// A file that cannot be opened gives an empty text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every byte of every file under the folder, for "no secret at rest" checks.
std::string AllFilesUnder(const std::string& folder)
{
    std::string bytes;
    if (!std::filesystem::exists(folder))
        return bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += ReadFile(entry.path().string());
    return bytes;
}

// A store the test fills and watches.
class MemoryStore : public LMDataSharingStore {
public:
    explicit MemoryStore(std::string className, bool ready = true, bool keepsCookies = true)
        : className_(std::move(className)), ready_(ready), keepsCookies_(keepsCookies)
    {
    }
    // Records are copied on the way out and on the way in, so later changes by the engine do not
    // reach the stored record unless it writes it again.
    LMDataSharingDataRef DataFromStore() override { return record_ ? record_->Copy() : nullptr; }
    void PutDataToStore(const LMDataSharingData& record) override
    {
        record_ = record.Copy();
        // Counts every write, even of an equal record, which lets a test tell a skipped write from
        // a repeated one.
        ++writes_;
    }
    void ClearDataFromStore() override { record_.reset(); }
    bool IsReady() const override { return ready_; }
    std::string StoreClassName() const override { return className_; }
    bool KeepsCookies() const override { return keepsCookies_; }

    LMDataSharingDataRef record_;
    int writes_ = 0;
    std::string className_;
    // Changing this sends no notification; a test that makes a store ready must post kStoreReady
    // itself.
    bool ready_;
    bool keepsCookies_;
};

class DataSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock value is global and may have been moved by an earlier test, so it is reset
        // before any engine is created.
        gNow = 1000000.0;
        LMClock::SetSourceForTests(&TestNow);
    }
    SdkEnvironment sdk_;
};

}  // namespace

TEST_F(DataSharingTest, MergeDecidesTheIdentifierAndTheCookiesApart)
{
    struct Case {
        const char* what;
        LMDataSharingData receiver;
        LMDataSharingData other;
        bool decided;
        const char* uuid;
        const char* token;
    };
    // In these rows -1 and "" mean unset. The two halves follow opposite rules: the earlier
    // identifier time wins, but the later cookie time does. Having a token outranks the time, so
    // T1 from time 10 beats an empty record from time 900.
    const Case cases[] = {
        {"the older identifier wins", Record("A", 200, "", -1), Record("B", 100, "", -1), true, "B", ""},
        {"a younger identifier loses", Record("A", 100, "", -1), Record("B", 200, "", -1), true, "A", ""},
        {"equal identifier times decide nothing", Record("A", 100, "", -1), Record("B", 100, "", -1), false, "A", ""},
        {"only the other has an identifier", Record("", -1, "", -1), Record("B", 100, "", -1), true, "B", ""},
        {"a token beats none even when older", Record("", -1, "", 900), Record("", -1, "T1", 10), true, "", "T1"},
        {"two tokens: the later change wins", Record("", -1, "T1", 10), Record("", -1, "T2", 20), true, "", "T2"},
        {"two tokens, equal times: the receiver's stay", Record("", -1, "T1", 10), Record("", -1, "T2", 10), false, "",
         "T1"},
        {"the same token, equal times: the receiver's stay", Record("", -1, "T1", 10), Record("", -1, "T1", 10), false,
         "", "T1"},
        {"nothing to decide", Record("", -1, "", -1), Record("", -1, "", -1), false, "", ""},
    };
    for (const Case& c : cases) {
        // The merge changes its receiver, and the table is const.
        LMDataSharingData receiver = c.receiver;
        // The result tells whether something was decided, not whether the receiver changed:
        // against a younger identifier it is true although "A" stays.
        EXPECT_EQ(receiver.MergeWithSharingStore(c.other), c.decided) << c.what;
        EXPECT_EQ(receiver.uuid.value_or(""), c.uuid) << c.what;
        EXPECT_EQ(receiver.SecurityTokenFromCookies().value_or(""), c.token) << c.what;
    }
    // The winning identifier brings its own time along.
    LMDataSharingData receiver = Record("A", 200, "", -1);
    receiver.MergeWithSharingStore(Record("B", 100, "", -1));
    EXPECT_EQ(receiver.uuidTimestamp, 100.0);
}

TEST_F(DataSharingTest, EqualityComparesPresenceIdentifierTimeAndToken)
{
    // Each record compared below differs from this one in a single field, so a wrong result points
    // at that field.
    const LMDataSharingData base = Record("A", 100, "T1", 10);
    EXPECT_TRUE(base.IsEqual(&base));
    EXPECT_FALSE(base.IsEqual(nullptr));
    EXPECT_TRUE(base.IsEqual(Record("A", 100, "T1", 99).Copy().get())) << "cookie times are not compared";
    EXPECT_FALSE(base.IsEqual(Record("A", 100, "T2", 10).Copy().get()));
    EXPECT_FALSE(base.IsEqual(Record("A", 101, "T1", 10).Copy().get()));
    EXPECT_FALSE(base.IsEqual(Record("A", 100, "", 10).Copy().get()));
    // Without an identifier time a record never equals even its copy: a
    // store holding it is written at every resolve.
    const LMDataSharingData untimed = Record("A", -1, "", -1);
    EXPECT_FALSE(untimed.IsEqual(untimed.Copy().get()));
}

TEST_F(DataSharingTest, ARecordSurvivesItsArchiveAndItsDescriptionHidesTheToken)
{
    const LMDataSharingData record = Record("A", 100, "secret-session", 10);
    LMValue back;
    // Goes through the archive bytes directly, with no store involved, so a field lost here is
    // lost by the archive.
    ASSERT_TRUE(LMKeyedArchive::UnarchiveData(LMKeyedArchive::ArchivedData(LMValue::Object(record.Copy())), back));
    const auto decoded = back.ObjectAs<LMDataSharingData>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->uuid, record.uuid);
    EXPECT_EQ(decoded->uuidTimestamp, record.uuidTimestamp);
    EXPECT_EQ(decoded->cookieTimestamp, record.cookieTimestamp);
    EXPECT_EQ(decoded->SecurityTokenFromCookies().value_or(""), "secret-session");
    // The description tells that a token is set but not which one, so printing it does not reveal
    // the session.
    EXPECT_EQ(decoded->Description().find("secret-session"), std::string::npos);
    EXPECT_NE(decoded->Description().find("[secToken <set>]"), std::string::npos);
}

TEST_F(DataSharingTest, AFirstLaunchMakesOneIdentityAndWritesItToEveryReadyStore)
{
    auto first = std::make_shared<MemoryStore>("First");
    auto second = std::make_shared<MemoryStore>("Second");
    auto waiting = std::make_shared<MemoryStore>("Waiting", false);
    // The engine gets the address of this list, so the list is declared first and outlives it.
    const std::vector<std::shared_ptr<LMDataSharingStore>> stores = {first, second, waiting};
    LMDataSharing engine(&stores);
    const std::string uuid = engine.Uuid();
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    ASSERT_TRUE(first->record_ && second->record_);
    EXPECT_EQ(first->record_->uuid, uuid);
    EXPECT_EQ(second->record_->uuidTimestamp, gNow);
    EXPECT_FALSE(waiting->record_) << "a store that is not ready is never written";
    // One store is still waiting, so the engine has an identity but does not count as settled.
    EXPECT_FALSE(engine.IsUpdated());

    // Resolving again changes nothing and writes nothing that is equal.
    engine.ResolveDssImplementations();
    EXPECT_EQ(engine.Uuid(), uuid);
    // The stored record equals the resolved one, identifier time included, so the second resolve
    // skips the write.
    EXPECT_EQ(first->writes_, 1);

    // The waiting store becomes ready: its notification resolves and writes it.
    int updates = 0;
    // The counter's address serves as the observer's identity for the later removal. The callback
    // refers to this local variable, so it has to be removed before the variable goes away.
    NotificationCenter::Default().AddObserver(&updates, LMDataSharing::kUpdated, &engine,
                                              [&](const Notification&) { ++updates; });
    waiting->ready_ = true;
    // The flag alone tells the engine nothing; this post, with the store as its sender, sets off
    // the resolve.
    NotificationCenter::Default().Post(LMDataSharing::kStoreReady,
                                       static_cast<const LMDataSharingStore*>(waiting.get()));
    NotificationCenter::Default().RemoveObserver(&updates);
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(waiting->record_);
    EXPECT_EQ(waiting->record_->uuid, uuid);
    // With the last store ready there is nothing left to wait for.
    EXPECT_TRUE(engine.IsUpdated());
}

TEST_F(DataSharingTest, TheOldestIdentityWinsInEveryStoreAndALoginSpreads)
{
    auto younger = std::make_shared<MemoryStore>("Younger");
    auto older = std::make_shared<MemoryStore>("Older");
    auto cookies = std::make_shared<MemoryStore>("Cookies");
    // Each store holds only a part of the answer: times 500 and 100 decide for "OLD", and the
    // single token is in a store without an identifier.
    younger->record_ = Record("YOUNG", 500, "", -1).Copy();
    older->record_ = Record("OLD", 100, "", -1).Copy();
    cookies->record_ = Record("", -1, "TOKEN", 1).Copy();
    // Ready, but declared as a store that may not keep cookies.
    auto plain = std::make_shared<MemoryStore>("Plain", true, false);
    const std::vector<std::shared_ptr<LMDataSharingStore>> stores = {younger, older, cookies, plain};
    LMDataSharing engine(&stores);
    EXPECT_EQ(engine.Uuid(), "OLD");
    // A store that may not hold secrets gets the identity without cookies,
    // and is not written again while nothing changes.
    ASSERT_TRUE(plain->record_);
    EXPECT_EQ(plain->record_->uuid.value_or(""), "OLD");
    EXPECT_FALSE(plain->record_->cookies);
    engine.ResolveDssImplementations();
    // The engine's record has a token and this store's has none, and such records are not equal.
    // The comparison must therefore leave the cookies out, or every resolve would write here
    // again.
    EXPECT_EQ(plain->writes_, 1);
    // Every store that keeps cookies must end with both halves, whichever half it started with.
    for (const auto& store : {younger, older, cookies}) {
        ASSERT_TRUE(store->record_);
        EXPECT_EQ(store->record_->uuid.value_or(""), "OLD") << store->className_;
        EXPECT_EQ(store->record_->SecurityTokenFromCookies().value_or(""), "TOKEN") << store->className_;
    }
}

TEST_F(DataSharingTest, StoresOfLoginCookiesAloneStillGiveAnIdentity)
{
    auto cookies = std::make_shared<MemoryStore>("Cookies");
    // A ready store with a login but no identifier is not a first launch in full: the identifier
    // has to be made while the token is kept.
    cookies->record_ = Record("", -1, "TOKEN", 1).Copy();
    const std::vector<std::shared_ptr<LMDataSharingStore>> stores = {cookies};
    LMDataSharing engine(&stores);
    EXPECT_EQ(engine.Uuid().size(), 36u);
    EXPECT_EQ(cookies->record_->SecurityTokenFromCookies().value_or(""), "TOKEN");
}

TEST_F(DataSharingTest, WithoutStoresTheEngineIsSettledAndWithThemAfterItsWait)
{
    // With no list there is nothing to wait for, so the engine is settled at once and has no
    // identifier.
    LMDataSharing none(nullptr);
    EXPECT_TRUE(none.IsUpdated());
    EXPECT_EQ(none.Uuid(), "");

    // This store never becomes ready, so only the end of the start-up wait can settle the engine.
    auto never = std::make_shared<MemoryStore>("Never", false);
    const std::vector<std::shared_ptr<LMDataSharingStore>> stores = {never};
    LMDataSharing engine(&stores);
    EXPECT_FALSE(engine.IsUpdated());
    int updates = 0;
    NotificationCenter::Default().AddObserver(&updates, LMDataSharing::kUpdated, &engine,
                                              [&](const Notification&) { ++updates; });
    // Ends the wait without real time passing. The main queue runs afterwards to deliver what the
    // timer may have put there.
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    NotificationCenter::Default().RemoveObserver(&updates);
    EXPECT_EQ(updates, 1);
    // Settled now means that the wait is over, not that the store became ready.
    EXPECT_TRUE(engine.IsUpdated());
}

TEST_F(DataSharingTest, TheDataStoreKeepsTheIdentifierButNeverTheLoginCookies)
{
    auto keychain = std::make_shared<LMKeychainDataSharingStore>();
    auto local = std::make_shared<LMLocalDataSharingStore>();
    // Stored before the engine exists, so the engine finds an identity and must not make a fresh
    // one, although the local store, first in the list, is empty.
    keychain->PutDataToStore(Record("KEPT", 100, "session-token-value", 10));
    ASSERT_TRUE(keychain->IsReady());
    const std::vector<std::shared_ptr<LMDataSharingStore>> stores = {local, keychain};
    LMDataSharing engine(&stores);
    EXPECT_EQ(engine.Uuid(), "KEPT");
    // Forces the data store to disk, so that the search through the files below sees its real
    // contents.
    LMDataStore::SharedInstance().WriteToFile();

    const LMDataSharingDataRef kept = local->DataFromStore();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->uuid.value_or(""), "KEPT");
    EXPECT_FALSE(kept->cookies);
    // The record without cookies is not enough; the raw bytes on disk must not contain the token
    // either.
    EXPECT_EQ(AllFilesUnder(sdk_.Documents()).find("session-token-value"), std::string::npos);
    // The keychain store keeps them (its item is owner-only).
    EXPECT_EQ(keychain->DataFromStore()->SecurityTokenFromCookies().value_or(""), "session-token-value");
}

TEST_F(DataSharingTest, AKeychainStoreWithoutAccessIsNeverReady)
{
    auto keychain = std::make_shared<Keychain>(sdk_.Device() + "/OtherKeychain");  // entitled to no shared group
    // Installed before the store is created, so that the store meets this keychain and its missing
    // entitlement.
    KeychainWrapper::SetSdkKeychain(keychain);
    ConsoleCapture console;
    LMKeychainDataSharingStore store;
    EXPECT_FALSE(store.IsReady());
    // Without access the write is ignored and the read gives no record.
    store.PutDataToStore(Record("A", 1, "", -1));
    EXPECT_FALSE(store.DataFromStore());
    EXPECT_TRUE(console.Contains("Failed to initialise keychain access"));
}

TEST_F(DataSharingTest, TheCookieStoreReadsTheSocialHostsLoginCookiesOnly)
{
    CookieStorage& storage = CookieStorage::Shared();
    LMCookieDataSharingStore store;
    EXPECT_FALSE(store.DataFromStore());
    // Each of these two cookies fails one half of the filter: the first has the login's name on
    // another host, the second the right host with another name.
    storage.SetCookie(Cookie("JSESSIONID", "other-host", "elsewhere.test"), gNow);
    storage.SetCookie(Cookie("tracking", "x"), gNow);
    EXPECT_FALSE(store.DataFromStore()) << "other hosts' and other names' cookies are no login";

    storage.SetCookie(Cookie("JSESSIONID", "first"), gNow);
    LMDataSharingDataRef record = store.DataFromStore();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->SecurityTokenFromCookies().value_or(""), "first");
    EXPECT_EQ(record->cookieTimestamp, 1.0) << "no change seen yet: one second after 1970";
    EXPECT_FALSE(record->uuid);

    // Time moves on so that the change can be told from the first sight of a login. The first
    // token is dated 1, the replaced one 1000060.
    gNow += 60.0;
    storage.SetCookie(Cookie("JSESSIONID", "second"), gNow);
    record = store.DataFromStore();
    EXPECT_EQ(record->cookieTimestamp, gNow);

    store.ClearDataFromStore();
    EXPECT_FALSE(store.DataFromStore());
    const std::vector<HttpCookie> left = storage.Cookies(gNow);
    // "second" replaced "first", as name and domain are the same, so three cookies were stored and
    // clearing removes one.
    ASSERT_EQ(left.size(), 2u) << "the other host's and the other name's cookies stay";
}

TEST_F(DataSharingTest, TwoApplicationsShareTheCloudDocumentWithoutCookies)
{
    // The container has to exist before the store looks for it.
    ASSERT_TRUE(UbiquityContainer::CreateContainer("test1"));
    auto first = std::make_shared<LMCloudDataSharingStore>();
    // The document is opened from the main queue, so the store is not ready until the queue has
    // run.
    EXPECT_FALSE(first->IsReady());
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(first->IsReady());
    // Ready means that the document is open; it holds no record yet.
    EXPECT_FALSE(first->DataFromStore());
    first->PutDataToStore(Record("SHARED", 100, "cloud-must-not-see", 10));

    // Another application of the publisher on the same device.
    LMCloudDataSharingStore second;
    // Opened directly here instead of by running the main queue.
    second.OpenDocument();
    const LMDataSharingDataRef read = second.DataFromStore();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uuid.value_or(""), "SHARED");
    EXPECT_FALSE(read->cookies);
    // Checks the document's bytes as well, since a token could be left out of the record on
    // reading and still have been written.
    EXPECT_EQ(ReadFile(second.DocumentPath()).find("cloud-must-not-see"), std::string::npos);

    second.ClearDataFromStore();
    // Both stores use one document, so the first must notice the clearing and not answer from an
    // older copy.
    EXPECT_FALSE(first->DataFromStore());
}

TEST_F(DataSharingTest, WithoutAContainerTheCloudStoreSaysSoOnceAndStaysUnready)
{
    // Capturing starts before the store is created, so a message from its constructor is counted
    // too.
    ConsoleCapture console;
    LMCloudDataSharingStore store;
    MainQueue::Shared().RunPending();
    EXPECT_FALSE(store.IsReady());
    EXPECT_FALSE(store.DataFromStore());
    // One message in total for construction, the queue run, the readiness check and the read.
    EXPECT_EQ(console.Count("No ubiquity containers configured for iCloud"), 1);
}

TEST_F(DataSharingTest, CloudDocumentsThatAreNoRecordLoadAsNone)
{
    LMDataSharingDataRef record;
    // Three ways to fail: no bytes, bytes that are no archive, and a valid archive of something
    // other than a record. The record stays null in each.
    EXPECT_FALSE(LMCloudDataSharingStore::LoadFromContents("", record));
    EXPECT_FALSE(LMCloudDataSharingStore::LoadFromContents("not an archive", record));
    EXPECT_FALSE(LMCloudDataSharingStore::LoadFromContents(LMKeyedArchive::ArchivedData(LMValue::String("x")), record));
    EXPECT_FALSE(record);
    // The store's own contents must load again, which shows that the refusals above are not
    // blanket ones.
    EXPECT_TRUE(LMCloudDataSharingStore::LoadFromContents(
        LMCloudDataSharingStore::ContentsForRecord(Record("A", 1, "", -1).Copy().get()), record));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->uuid.value_or(""), "A");
}

// Another device saved the identity document too: its newest version is
// merged into the document's record, the versions are removed, and the
// document is saved only when the merge changed its record.
TEST_F(DataSharingTest, AConflictingCloudDocumentIsMergedWithItsNewestVersion)
{
    ASSERT_TRUE(UbiquityContainer::CreateContainer("test1"));
    LMCloudDataSharingStore store;
    MainQueue::Shared().RunPending();  // the open, then the metadata query
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(store.IsReady());
    const std::string url = store.DocumentPath();
    // No document was found: an empty one was made for the other applications.
    EXPECT_TRUE(std::filesystem::exists(url));
    EXPECT_FALSE(store.DataFromStore());
    // The conflict cases below must start from an undisturbed document.
    EXPECT_EQ(store.CurrentDocumentState(), UbiquitousDocument::NORMAL);
    store.PutDataToStore(Record("OURS", 300, "", -1));

    // Builds the contents another device would have saved, with an identifier and its time but no
    // login.
    const auto version = [](const char* uuid, double uuidTime) {
        return LMCloudDataSharingStore::ContentsForRecord(Record(uuid, uuidTime, "", -1).Copy().get());
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, double>> versions;  // contents, modification date
        const char* uuid;                                      // the document's identifier after the merge
        bool saved;
    };
    // The cases share one document, so each starts from the result of the one before. "OURS" at
    // 300 gives way to "OLD" at 100, which stays against "YOUNG" at 900 and then loses to "FIRST"
    // at 20. "OLDEST" at 50 and "SECOND" at 10 would win by identifier time, but they are not the
    // version picked.
    const Case cases[] = {
        // The newest version (by date) is merged, not the one with the oldest identifier.
        {"the newest version's older identifier wins",
         {{version("OLD", 100), 2000}, {version("OLDEST", 50), 1000}},
         "OLD",
         true},
        {"a younger identifier changes nothing", {{version("YOUNG", 900), 3000}}, "OLD", false},
        {"of equal dates the first version found is merged",
         {{version("FIRST", 20), 4000}, {version("SECOND", 10), 4000}},
         "FIRST",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the bytes before and after shows whether the document was saved.
        const std::string before = ReadFile(url);
        for (const auto& [contents, date] : c.versions)
            ASSERT_TRUE(UbiquitousDocument::AddConflictVersion(url, contents, date));
        // Adding versions resolves nothing by itself; the merge waits for the main queue.
        EXPECT_EQ(UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(url).size(), c.versions.size());
        MainQueue::Shared().RunPending();  // in conflict: merged
        MainQueue::Shared().RunPending();  // back to normal
        const LMDataSharingDataRef merged = store.DataFromStore();
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->uuid.value_or(""), c.uuid);
        EXPECT_EQ(ReadFile(url) != before, c.saved);
        EXPECT_TRUE(UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(url).empty());
        // The versions must be gone from disk, not merely marked as resolved.
        EXPECT_TRUE(
            std::filesystem::is_empty(store.DocumentPath().substr(0, url.rfind('/')) + "/.versions/MarlixIdentity"));
        EXPECT_EQ(store.CurrentDocumentState(), UbiquitousDocument::NORMAL);
        EXPECT_FALSE(store.ResolvingConflict());
    }

    // In conflict while editing is disabled (state 10): nothing is merged
    // until editing comes back.
    ASSERT_TRUE(UbiquitousDocument::SetEditingDisabled(url, true));
    // At time 5 this identifier is older than "FIRST" at 20 and would win at once, so the
    // unchanged identifier below shows that no merge took place.
    ASSERT_TRUE(UbiquitousDocument::AddConflictVersion(url, version("LATE", 5), 5000));
    MainQueue::Shared().RunPending();
    // The states are flags and can hold together.
    EXPECT_EQ(store.CurrentDocumentState(), UbiquitousDocument::IN_CONFLICT | UbiquitousDocument::EDITING_DISABLED);
    EXPECT_EQ(store.DataFromStore()->uuid.value_or(""), "FIRST");
    // The version is kept while editing is disabled, so the merge can still use it later.
    EXPECT_EQ(UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(url).size(), 1u);
    ASSERT_TRUE(UbiquitousDocument::SetEditingDisabled(url, false));
    MainQueue::Shared().RunPending();
    MainQueue::Shared().RunPending();
    EXPECT_EQ(store.DataFromStore()->uuid.value_or(""), "LATE");

    // A version that is no record ends the merge without changes and stays.
    ASSERT_TRUE(UbiquitousDocument::AddConflictVersion(url, "not an archive", 6000));
    {
        ConsoleCapture console;
        // One round is enough for the failed attempt, and it reports the version once.
        MainQueue::Shared().RunPending();
        EXPECT_EQ(console.Count("a conflicting version of the identity document does not open"), 1);
    }
    EXPECT_EQ(store.DataFromStore()->uuid.value_or(""), "LATE");
    // The unreadable version is neither merged nor thrown away, yet the attempt itself has ended.
    EXPECT_EQ(UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(url).size(), 1u);
    EXPECT_FALSE(store.ResolvingConflict());
}

// The document returns from editing disabled to normal: what arrived from
// iCloud meanwhile spreads to the session's other stores; from closed to
// normal (the first open) it does not.
TEST_F(DataSharingTest, ACloudDocumentBackFromEditingDisabledResolvesTheEngineAgain)
{
    ASSERT_TRUE(UbiquityContainer::CreateContainer("test1"));
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    ASSERT_NE(session, nullptr);
    // The order of the names is the order in Stores(): index 0 is the local store and index 1 the
    // cloud store.
    session->AttachDataSharing({"LMLocalDataSharingStore", "LMCloudDataSharingStore"});
    // Work run from the queue can queue further steps, as the open does with its metadata query,
    // so a single round would not settle the engine.
    for (int i = 0; i < 3; ++i)
        MainQueue::Shared().RunPending();
    LMDataSharing* engine = session->DataSharing();
    ASSERT_TRUE(engine->IsUpdated());
    // This identity is fresh and dated by the test clock, about 1000000, so an identifier from
    // time 1 is older and must win once it is read.
    const std::string settled = engine->Uuid();
    ASSERT_FALSE(settled.empty());
    auto cloud = std::dynamic_pointer_cast<LMCloudDataSharingStore>(engine->Stores()[1]);
    ASSERT_TRUE(cloud);

    // Another device's older identifier arrives while editing is disabled.
    const std::string url = cloud->DocumentPath();
    ASSERT_TRUE(UbiquitousDocument::SetEditingDisabled(url, true));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(cloud->CurrentDocumentState(), UbiquitousDocument::EDITING_DISABLED);
    // Replaces the document's file directly, bypassing the store, as a change arriving from
    // another device would.
    ASSERT_TRUE(UbiquityContainer::WriteDocument(
        url, LMCloudDataSharingStore::ContentsForRecord(Record("FROM-ICLOUD", 1, "", -1).Copy().get())));
    // The new contents alone do not resolve the engine; the return to normal has to do it.
    EXPECT_EQ(engine->Uuid(), settled);
    ASSERT_TRUE(UbiquitousDocument::SetEditingDisabled(url, false));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(engine->Uuid(), "FROM-ICLOUD");
    // The local store is checked as well, because a changed engine alone would not prove that the
    // identity was written on to the other stores.
    const LMDataSharingDataRef local = engine->Stores()[0]->DataFromStore();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->uuid.value_or(""), "FROM-ICLOUD");
}
