// lumeret: the publisher SDK's command-line front end. It starts a session
// against a social host, posts records of every kind through the SDK's post
// queue (signed reports, device tokens, analytics bodies, any record by its
// type name), fetches pages and records through the fetch queue, shows what
// the two queues keep on disk, dumps the SDK's data store, and packs theme
// folders into theme packages. A post the server does not take stays in the
// queue file and goes out at a later run ("deliver").
//
// The application id, secret key, theme and version come from a settings
// file of the launch settings' form ("Publisher application id", "Publisher
// secret key", "Publisher theme", "Publisher version", "Publisher social
// host"); the key is never printed, nor any other secret (the session
// secret header, cookies, a password): they show as "<hidden>".

#include "OffersCommand.h"
#include "ThemePackage.h"

#include "publisher_sdk/core/LMCloudDataSharingStore.h"
#include "publisher_sdk/core/LMDataSharing.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMGameSession.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMReleaseSdk.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMDeviceToken.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquityContainer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the command line asks for. Empty texts mean that the option was not given, and the code
// that uses them picks the default.
struct Options {
    std::string settings;
    std::string baseUrl;
    std::string documents;
    std::string caches;
    std::string bundle;
    std::string device;
    bool quiet = false;
    bool uiActivated = false;
    bool icloud = false;
    // Zero means no lingering: the tool then waits for running posts but not for the queue to
    // become empty.
    double lingerSeconds = 0.0;
    // The command's name first, its arguments after it. ParseOptions succeeds only with at least
    // one entry, so the rest of the tool reads element 0 without a test.
    std::vector<std::string> command;
};

// How long a command waits for the server's answers.
constexpr double kAnswerSeconds = 120.0;

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: lumeret [options] COMMAND [arguments]\n"
                 "The publisher SDK's session from the command line. Posts go through the SDK's post queue\n"
                 "(\"PostManager\" in the documents folder): one the server does not take stays queued and\n"
                 "goes out at a later run.\n"
                 "\n"
                 "Commands:\n"
                 "  start                              start the session; print the user id and the headers\n"
                 "  post-achievement ID 1|0            post the signed achievement report\n"
                 "  post-score ID VALUE                post the signed leaderboard score report\n"
                 "  post-challenge-result ID RESULT    post the signed challenge result\n"
                 "  post-token HEX|off                 post the push device token (or that push is off)\n"
                 "  post-analytics PATH                post an analytics body to the social root's PATH\n"
                 "  post TYPE PATH [DATA]              post a record of any type name (\"playerdata\", ...)\n"
                 "                                     with the JSON object DATA to the social root's PATH\n"
                 "  deliver                            post what the queue kept from earlier runs\n"
                 "  fetch PATH                         fetch the social root's PATH through the fetch queue\n"
                 "  show-queues                        print what the post and fetch queues keep on disk\n"
                 "  dump-store                         print the SDK's data store as JSON\n"
                 "  pack-theme FOLDER ROOT OUT         pack a theme folder into a theme package\n"
                 "  login USER                         log in at the social host; the password is read from\n"
                 "                                     the first line of the standard input\n"
                 "  logged-in                          whether a login is remembered (a valid remember-me cookie)\n"
                 "  identity show|share|clear          the shared SDK identity: each store's copy; resolve and\n"
                 "                                     write it to every store; empty every store\n"
                 "  abconfig                           fetch the A/B configuration (cached in the keychain)\n"
                 "  push-register HEX|off              post the push device token through the session\n"
                 "  push-receive JSON                  hand the session a remote notification's payload\n"
                 "  open-url URL                       hand the session a URL to open; print the page it opens\n"
                 "  offers fetch                       the offers session against an offers host (--base-url):\n"
                 "                                     the ordered offers and whether each is ready\n"
                 "  offers send URL [NAME=VALUE ...]   queue a fire-and-forget GET; kept until the host takes it\n"
                 "\n"
                 "Options:\n"
                 "  --settings FILE    the application id, secret key, theme and version (launch settings form)\n"
                 "  --base-url URL     the social host (default: the settings' \"Publisher social host\")\n"
                 "  --documents DIR    the application's Documents folder (data store and queues)\n"
                 "  --caches DIR       the application's Caches folder (unpacked themes)\n"
                 "  --bundle DIR       the application bundle (theme packages; default: the settings' folder)\n"
                 "  --device DIR       the device folder (default: $XDG_DATA_HOME/TessaryDevice)\n"
                 "  --ui-activated     the SDK's interface has been shown (signed reports may go out)\n"
                 "  --icloud           the device is signed in to iCloud (the publisher's shared container)\n"
                 "  --linger SECONDS   keep running until the post queue is empty or the seconds pass\n"
                 "  --quiet            no SDK log lines\n"
                 "  --help             show this text\n");
}

// A finite number: "nan" and "inf" are refused like any other non-number.
bool ParseDouble(const std::string& text, double& value)
{
    // strtod stops at the first character it cannot use, so the whole text counts as a number only
    // if the end pointer reached the terminator: "12x" fails. A value too large, such as "1e999",
    // becomes infinity and is refused as well. The output is written even when the answer is
    // false.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(value);
}

// Splits the arguments into options and the command's words. Known options are taken wherever they
// stand, also after the command's name. The caller passes an empty error text, since the final
// answer is simply whether it is still empty.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves the loop index past it, so the
        // value is not looked at again as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string number;
        if (arg == "--settings") {
            if (!value(options.settings))
                return false;
        } else if (arg == "--base-url") {
            if (!value(options.baseUrl))
                return false;
        } else if (arg == "--documents") {
            if (!value(options.documents))
                return false;
        } else if (arg == "--caches") {
            if (!value(options.caches))
                return false;
        } else if (arg == "--bundle") {
            if (!value(options.bundle))
                return false;
        } else if (arg == "--device") {
            if (!value(options.device))
                return false;
        } else if (arg == "--linger") {
            if (!value(number))
                return false;
            if (!ParseDouble(number, options.lingerSeconds) || options.lingerSeconds < 0.0) {
                error = "--linger needs a number of seconds";
                return false;
            }
        } else if (arg == "--ui-activated") {
            options.uiActivated = true;
        } else if (arg == "--icloud") {
            options.icloud = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            // Help replaces whatever command was collected and ends the parsing, so errors in
            // later arguments do not matter.
            options.command = {"help"};
            return true;
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 &&
                   !std::isdigit(static_cast<unsigned char>(arg[1])) && options.command.empty()) {
            // Reached only before the command's name. Once that is known, a word with a dash is
            // taken as an argument, and a dash followed by a digit is one anywhere, so that
            // "post-score 7 -12" passes a negative value. A lone "-" is an argument too.
            error = "unknown option " + arg;
            return false;
        } else {
            options.command.push_back(arg);
        }
    }
    if (options.command.empty())
        error = "no command given";
    return error.empty();
}

// Runs the main queue until done() holds or the seconds pass.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds)
{
    // The steady clock is used so that a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the first wait, so one that already holds returns at once
    // without running queued work.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waiting in short steps lets the condition and the deadline be looked at again even while
        // no work arrives. The pending work runs on this thread, which is how the callbacks of the
        // commands below get to change the variables their conditions read.
        MainQueue::Shared().WaitForWork(0.1);
        MainQueue::Shared().RunPending();
    }
    return true;
}

// Headers whose values are secrets: shown as present, never printed.
bool IsSecretHeader(const std::string& name)
{
    // Header names are case-insensitive in HTTP, so the comparison is made in lower case. The cast
    // to unsigned char matters because tolower is undefined for negative values.
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "x-lumeret-secret" || lower == "x-lumeret-gcsecret" || lower == "cookie" ||
           lower == "authorization";
}

// Shows a request in readable form before or instead of sending it. A new header that carries a
// secret has to be added to IsSecretHeader, as the other headers are printed with their values.
void PrintRequest(const LMHttpRequest& request)
{
    std::printf("request: %s %s\n", request.method.c_str(), request.url.c_str());
    for (const auto& [name, value] : request.headers)
        std::printf("header: %s: %s\n", name.c_str(), IsSecretHeader(name) ? "<hidden>" : value.c_str());
    if (!request.body.empty())
        std::printf("body: %s\n", request.body.c_str());
}

std::string ValueAsJson(const LMValue& value)
{
    // The conversion takes the detour through the SDK's keyed archive, whose text is JSON: the
    // value is archived, parsed again, and the part under "root" is printed with an indent of two.
    // An archive that does not parse to an object prints as "null".
    LMValue root = value;
    const nlohmann::json archive = nlohmann::json::parse(LMKeyedArchive::ArchivedData(root), nullptr, false);
    return archive.is_object() ? archive["root"].dump(2) : std::string("null");
}

std::string RecordLine(const LMAbstractServerData& record)
{
    return record.ArchiveClassName() + " " + (record.Url().empty() ? std::string("<no url>") : record.Url());
}

// Prints every result the post queue announces while the tool runs.
class PostResultPrinter {
public:
    explicit PostResultPrinter(const LMAsyncPostManager* queue)
    {
        // The object's address is the key of the registration. The handler is tied to this queue
        // by the third argument, while the empty name leaves the choice of notification open,
        // which is why the name is printed with the result.
        NotificationCenter::Default().AddObserver(this, std::string(), queue, [](const Notification& notification) {
            // A notification without a status counts as -1 and prints as waiting; only 1 means
            // that the server took the post.
            const int status = notification.userInfo.value("status", -1);
            std::printf("result: %s %s\n", notification.name.c_str(),
                        status == 1 ? "posted" : "waiting (the server did not take it; it stays queued)");
            // Flushed at once so that a result is visible when it happens, even when the output
            // goes to a pipe.
            std::fflush(stdout);
        });
    }
    // Without this the notification centre would keep an entry for an object that no longer
    // exists.
    ~PostResultPrinter() { NotificationCenter::Default().RemoveObserver(this); }
    // A copy would have another address, and its destructor would try to remove a registration it
    // never made.
    PostResultPrinter(const PostResultPrinter&) = delete;
    PostResultPrinter& operator=(const PostResultPrinter&) = delete;
};

// Compares the references, not the contents: the question is whether this very record still waits.
// Another record with the same URL, left from an earlier run, does not count.
bool IsQueued(const LMAsyncPostManager& queue, const LMServerDataRef& record)
{
    for (const LMServerDataRef& queued : queue.ServerDataArray())
        if (queued == record)
            return true;
    return false;
}

// Waits until no post runs, then, with --linger, until the queue is empty
// or the time has passed. Answers 0 when the record (or, without one, the
// whole queue) was delivered.
int WaitForPosts(const Options& options, LMAsyncPostManager& queue, const LMServerDataRef& record)
{
    // The first wait ends when no post is running, which says nothing about success, as a refused
    // post goes back to waiting in the queue. A timeout is reported but does not end the function,
    // since the queue's state below decides the outcome.
    if (!RunMainQueueUntil([&queue] { return !queue.IsPostInProgress(); }, kAnswerSeconds))
        std::printf("result: no answer within %.0f seconds\n", kAnswerSeconds);
    // The answer of this wait is not needed: whether the queue became empty is asked again below.
    if (options.lingerSeconds > 0.0)
        RunMainQueueUntil([&queue] { return !queue.IsWaitingForResponsesFromServer(); }, options.lingerSeconds);
    const bool delivered = record ? !IsQueued(queue, record) : !queue.IsWaitingForResponsesFromServer();
    // A record that is still queued without a single attempt was held back by the queue and not
    // refused by the server. For a signed report the likely cause is named, because the user can
    // lift it with an option.
    if (record && !delivered && record->NetworkOpAttemptCount() == 0)
        std::printf("result: %s held: %s\n", record->Url().c_str(),
                    dynamic_cast<const LMNullPost*>(record.get())
                        ? "signed reports wait until the SDK's interface was shown (--ui-activated)"
                        : "the queue does not send it yet");
    std::printf("queue: %zu waiting\n", queue.ServerDataArray().size());
    // The result becomes the exit status of the tool, so a script can tell a delivered post from
    // one that waits for a later run.
    return delivered ? 0 : 1;
}

// The common path of all commands that post one record: show the request, queue the record, wait
// for the outcome. The record needs its URL and data before it comes here.
int SchedulePost(const Options& options, LMAsyncPostManager& queue, const LMServerDataRef& record)
{
    PrintRequest(record->MakeRequest(true));
    std::printf("queued: %s\n", RecordLine(*record).c_str());
    // The queued line goes out before the wait, which may last up to kAnswerSeconds.
    std::fflush(stdout);
    // Registered before the record is scheduled so that no result is missed. It stays in place
    // until the wait below has returned, as locals are destroyed after the return value is
    // computed.
    PostResultPrinter printer(&queue);
    queue.ScheduleDataForPost(record);
    return WaitForPosts(options, queue, record);
}

void PrintFetched(const LMServerDataRef& record)
{
    std::printf("record: %s\n", RecordLine(*record).c_str());
    // Pages get a readable listing by group and item. A record of any other type falls through to
    // its plain data dictionary.
    if (const auto* page = dynamic_cast<const LMUIDescription*>(record.get())) {
        std::printf("title: %s\n", page->ViewTitle().value_or("").c_str());
        std::printf("layout: %d\n", page->UiType());
        std::printf("cache: %s\n", page->IsCacheControlInitial() ? "permanent" : "this run");
        for (int group = 0; group < page->NumberOfGroups(); ++group) {
            std::printf("group %d: %s (%d items)\n", group, page->TitleForGroup(group).value_or("").c_str(),
                        page->ItemsInGroup(group));
            for (int item = 0; item < page->ItemsInGroup(group); ++item) {
                // The element may be absent, and the item is then printed as null instead of being
                // skipped, so the numbering stays true to the page.
                const nlohmann::json* element = page->ElementForItemInGroup(item, group);
                std::printf("  item %d: %s\n", item, element ? element->dump().c_str() : "null");
            }
        }
        return;
    }
    std::printf("data: %s\n", record->MainDataDictionary().dump().c_str());
}

// Fetches one page through the fetch queue and prints what was kept of it. The argument is
// appended to the social root without a separator, so it has to fit on to the end of that root.
int Fetch(const std::string& path)
{
    const std::string url = LMSocialHost::SocialRoot() + path;
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    // Stays -1 until the queue announces the URL; a notification without a status sets 0, so any
    // announcement can be told from none.
    int status = -1;
    std::string redirect;
    // The address of the local status serves as the observer's key, and the handler writes to
    // locals by reference. The observer must therefore be removed before the function returns, and
    // it is registered before the page is queued so that a quick answer is not missed.
    NotificationCenter::Default().AddObserver(&status, url, &fetchManager, [&](const Notification& notification) {
        status = notification.userInfo.value("status", 0);
        redirect = notification.userInfo.value("redirecturl", "");
    });
    fetchManager.StartFetching();
    fetchManager.QueueServerDataForFetch(std::make_shared<LMUIDescription>(url, LMFetchManager::kPrefetchPriority, 0),
                                         LMFetchManager::kPrefetchPriority, 0);
    // Announced, or out of the queue (an answer that builds no record is not
    // announced), or given up after its second attempt.
    auto settled = [&] {
        if (status >= 0)
            return true;
        // While the URL is still in the queue the wait goes on, except when nothing is running and
        // two attempts have been made. If the loop finds no such entry, the queue is finished with
        // it.
        for (const LMServerDataRef& queued : fetchManager.FetchQueue())
            if (queued->Url() == url)
                return !queued->NetworkOpInProgress() && queued->NetworkOpAttemptCount() >= 2;
        return true;
    };
    RunMainQueueUntil(settled, kAnswerSeconds);
    NotificationCenter::Default().RemoveObserver(&status);
    std::printf("fetch: %s status %d%s%s\n", url.c_str(), status, redirect.empty() ? "" : " from ", redirect.c_str());
    // The kept record decides the exit status, not the announcement. Zero means that the manager
    // holds nothing for the URL, and there is then no record to print.
    const int cached = fetchManager.StatusForURL(url);
    if (cached == 0) {
        std::printf("fetch: nothing kept (the server's answer was missing, refused or no record)\n");
        return 1;
    }
    PrintFetched(fetchManager.ServerDataForURL(url));
    return 0;
}

// Reads the two saved files directly, without starting a session, so it needs no settings and
// sends nothing. A file that gives no queue prints as zero entries.
int ShowQueues()
{
    const std::optional<std::vector<LMServerDataRef>> posts =
        LMAsyncPostManager::ReadSavedQueue(LMAsyncPostManager::SaveFilePath());
    std::printf("post queue: %zu waiting\n", posts ? posts->size() : size_t(0));
    if (posts)
        for (const LMServerDataRef& record : *posts)
            std::printf("post: %s\n", RecordLine(*record).c_str());
    const std::optional<std::vector<LMServerDataRef>> cached =
        LMFetchManager::ReadSavedCache(LMFetchManager::SaveFilePath());
    std::printf("fetch cache: %zu kept\n", cached ? cached->size() : size_t(0));
    if (cached)
        for (const LMServerDataRef& record : *cached)
            std::printf("cached: %s\n", RecordLine(*record).c_str());
    return 0;
}

// A device token from hexadecimal text; false for anything else.
bool TokenFromHex(const std::string& text, std::string& token)
{
    return !text.empty() && ServiceFiles::FromHex(text, token);
}

int Login(const std::string& user)
{
    // The password comes from the standard input: a command line is visible
    // to every user of the machine.
    std::string password;
    // Reads up to the first line end or the end of the input, so a password piped in without a
    // newline works too.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        password += char(c);
    // Input with CR LF line ends would otherwise leave the carriage return as the last character
    // of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    bool done = false;
    LMLoginHandler::LoginResult result = LMLoginHandler::LOGIN_FAILED;
    LMLoginHandler::SharedInstance().LoginWithUsername(user, password, [&](LMLoginHandler::LoginResult outcome) {
        result = outcome;
        done = true;
    });
    std::fill(password.begin(), password.end(), '\0');
    RunMainQueueUntil([&] { return done; }, kAnswerSeconds);
    // The texts are indexed by the LoginResult value, so they have to stay in the order of that
    // enumeration. The index is used only when an answer came.
    static const char* const kResults[] = {"succeeded", "refused", "failed"};
    std::printf("login: %s\n", done ? kResults[result] : "no answer");
    std::printf("logged-in: %s\n", LMLoginHandler::SharedInstance().IsUserLoggedIn() ? "yes" : "no");
    // A timeout and a refusal both give status 1; the two printed lines tell them apart.
    return done && result == LMLoginHandler::LOGIN_SUCCEEDED ? 0 : 1;
}

// The class names LMDataSharing builds its stores from. The same list serves for showing the
// single copies and for attaching all stores to the session, so both views cover the same stores.
const char* const kIdentityStores[] = {"LMLocalDataSharingStore", "LMKeychainDataSharingStore",
                                       "LMCookieDataSharingStore", "LMCloudDataSharingStore"};

void PrintIdentityRecord(const char* label, const LMDataSharingDataRef& record)
{
    if (!record) {
        std::printf("%s: none\n", label);
        return;
    }
    // The security token is shown only as set or not set, and of the cookies just their number is
    // printed.
    std::printf("%s: uuid %s token %s cookies %zu\n", label, record->uuid.value_or("none").c_str(),
                record->SecurityTokenFromCookies() ? "<set>" : "none",
                record->cookies ? record->cookies->size() : size_t(0));
}

// "show" looks at the stores one by one and changes nothing in the session. The other two verbs
// attach all stores first, wait for them, and then either empty them or resolve one identity from
// them.
int Identity(LMPrivateSession& session, const std::string& verb)
{
    if (verb == "show") {
        // Each store's copy as it is, without resolving.
        for (const char* name : kIdentityStores) {
            const std::shared_ptr<LMDataSharingStore> store = LMDataSharing::MakeStore(name);
            // The cloud store reads from a document that has to be opened first; the other stores
            // need no such step here.
            if (auto* cloud = dynamic_cast<LMCloudDataSharingStore*>(store.get()))
                cloud->OpenDocument();
            // A store that is not ready prints as "none", the same as one that holds no record.
            PrintIdentityRecord(name, store->IsReady() ? store->DataFromStore() : nullptr);
        }
        return 0;
    }
    // The session's sharing object is dereferenced on the next line, so the stores have to be
    // attached first.
    session.AttachDataSharing(std::vector<std::string>(std::begin(kIdentityStores), std::end(kIdentityStores)));
    LMDataSharing& sharing = *session.DataSharing();
    // Settled once every store is ready (the cloud document opens on the
    // main queue) or the start-up wait is over.
    RunMainQueueUntil([&] { return sharing.IsUpdated(); }, LMDataSharing::kStartupWaitSeconds + 1.0);
    if (verb == "clear") {
        sharing.ClearStoreData();
        // The local data store is written out at once, so the cleared state is on disk before the
        // tool ends.
        LMDataStore::SharedInstance().WriteToFile();
        std::printf("identity: cleared\n");
        return 0;
    }
    sharing.ResolveDssImplementations();
    PrintIdentityRecord("resolved", sharing.ResolvedDataSharingStore());
    // Printed beside the identity because a store that was not ready in time explains why its copy
    // may differ from the resolved one.
    for (const auto& store : sharing.Stores())
        std::printf("store: %s %s\n", store->StoreClassName().c_str(), store->IsReady() ? "ready" : "not ready");
    std::printf("identity: %s\n", sharing.Uuid().c_str());
    // The uuid the session reports is printed too, so it can be compared with the resolved
    // identity above.
    std::printf("header uuid: %s\n", session.UUID().value_or("none").c_str());
    return sharing.Uuid().empty() ? 1 : 0;
}

// Gets the configuration in two steps that can each announce an update: first whatever the
// keychain holds, then the download. The order lets the output say which of the two the final
// configuration came from.
int FetchABConfiguration()
{
    LMGameSession& game = LMGameSession::SharedInstance();
    std::vector<nlohmann::json> updates;
    // Collects the content of every update. The address of the local list is the observer's key,
    // and the handler refers to it, so the observer is removed before the function returns.
    NotificationCenter::Default().AddObserver(
        &updates, LMGameSession::kConfigurationUpdate, &game,
        [&](const Notification& notification) { updates.push_back(notification.userInfo); });
    game.SetEnableKeychainAccess(true);
    // Lets updates caused by opening the keychain arrive now, so they are counted in "before" and
    // not mistaken for the answer to the download.
    MainQueue::Shared().RunPending();
    // Taken after the keychain step and before the download. If the stamp is different at the end,
    // the configuration was downloaded in this run.
    const double stampBefore = game.GameConfigDownloadedTimeStamp();
    LMFetchManager::SharedInstance().StartFetching();
    // The wait below ends with the first update beyond this number. With one update from the
    // keychain it is 1, and the second one counts as the download's.
    const size_t before = updates.size();
    game.SetDownloadConfigurationsEnabled(true);
    RunMainQueueUntil([&] { return updates.size() > before; }, kAnswerSeconds);
    NotificationCenter::Default().RemoveObserver(&updates);
    // The size is tested again because the wait may have timed out, and back() on an empty list is
    // undefined.
    const bool success = updates.size() > before && updates.back().value("success", false);
    const auto& config = game.GameConfig();
    std::printf("abconfig: %s\n", success ? "success" : "failed");
    const bool downloaded = game.GameConfigDownloadedTimeStamp() != stampBefore;
    std::printf("source: %s\n", !config ? "none" : downloaded ? "downloaded" : "keychain cache");
    if (config) {
        std::printf("configuration: %s\n", config->ConfigName().value_or("").c_str());
        std::printf("type: %s\n", config->ConfigDataType().value_or("").c_str());
        std::printf("data: %s\n", config->ConfigData().value_or("").c_str());
    }
    // A configuration from the keychain is enough for status 0, even if the download failed; the
    // first two lines of the output show the difference.
    return config ? 0 : 1;
}

// Feeds a payload to the session as if the platform had delivered it and prints what the user
// would see. Status 2 stands for text that is no JSON object, 1 for a notification the session
// ignores.
int ReceivePush(LMPrivateSession& session, const std::string& payloadText)
{
    // Parsing without exceptions gives a discarded value on bad text, which the object test
    // refuses as well.
    const nlohmann::json payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!payload.is_object()) {
        std::fprintf(stderr, "lumeret: push-receive needs a JSON object\n");
        return 2;
    }
    const LMRemoteNotice notice = session.ApplicationDidReceiveRemoteNotification(payload);
    if (!notice.shown) {
        std::printf("push: ignored\n");
        return 1;
    }
    std::printf("push: %s\n", notice.inInterface ? "in the interface" : "popup");
    if (!notice.title.empty())
        std::printf("title: %s\n", notice.title.c_str());
    std::printf("body: %s\n", notice.body.c_str());
    if (!notice.pageUrl.empty())
        std::printf("page: %s on %s\n", notice.pageUrl.c_str(), notice.tab.c_str());
    return 0;
}

// Works in the SDK's two steps: the session first takes the URL as pending or refuses it, then the
// interface is activated from what is pending. Either step can end the command with status 1, each
// with its own message.
int OpenUrl(LMPrivateSession& session, const std::string& url)
{
    session.ApplicationHandleOpenURL(url);
    if (!session.AppWasStartedFromPendingUrl()) {
        std::printf("open-url: refused\n");
        return 1;
    }
    const std::optional<LMIncomingPage> page = session.ActivateLumeretUIFromPendingUrl();
    if (!page) {
        std::printf("open-url: opens nothing (kept pending)\n");
        return 1;
    }
    std::printf("open-url: %s on %s\n", page->PageUrl().c_str(), page->tab.c_str());
    return 0;
}

// Starts the session from the settings and runs one command on it. The checks go from cheap to
// costly: arguments, settings, key, host, then the session itself. Status 2 stands for wrong usage
// or settings, 1 for a command that did not succeed.
int RunSessionCommand(const Options& options)
{
    // A report's value is checked before anything starts: a score of NaN or
    // infinity would be signed and sent as it is.
    double number = 0.0;
    const std::vector<std::string>& args = options.command;
    // Only the value is checked here; a wrong number of arguments passes and is reported at the
    // end of the function.
    if ((args[0] == "post-score" || args[0] == "post-challenge-result") && args.size() == 3 &&
        !ParseDouble(args[2], number)) {
        std::fprintf(stderr, "lumeret: %s needs a finite number as its value, not \"%s\"\n", args[0].c_str(),
                     args[2].c_str());
        return 2;
    }
    LaunchSettings settings;
    // The empty path is tested first, so Load is not called without a file name.
    if (options.settings.empty() || !settings.Load(options.settings)) {
        std::fprintf(stderr, "lumeret: a readable settings file is needed (--settings)\n");
        return 2;
    }
    if (!settings.HasValidSecretKey()) {
        std::fprintf(stderr, "lumeret: the settings hold no valid \"Publisher secret key\"\n");
        return 2;
    }
    // The command line wins over the settings, so one settings file can be used against another
    // host.
    const std::string host = options.baseUrl.empty() ? settings.publisherSocialHost : options.baseUrl;
    // The host has to be in place before the session starts, because the roots the URLs are built
    // from come from LMSocialHost.
    if (!LMSocialHost::Set(host)) {
        std::fprintf(stderr, "lumeret: no usable social host (--base-url or \"Publisher social host\")\n");
        return 2;
    }
    // Set before the session starts, as posts kept from earlier runs may go out right after that.
    LMAbstractServerData::SetApplicationNameAndVersion("lumeret", settings.publisherVersion);
    const std::string& command = options.command[0];
    // What the queue kept from earlier runs is posted once the session starts;
    // its results are printed too.
    const double version = std::strtod(settings.publisherVersion.c_str(), nullptr);
    const bool started = LumeretCorvelSession::InitWithAppID(settings.publisherApplicationId, nullptr, version,
                                                             settings.publisherTheme, settings.publisherSecretKey);
    // Runs what the start put on the main queue, so the session is complete before it is asked
    // for.
    MainQueue::Shared().RunPending();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // All three are tested because the code below uses the session and its post queue by
    // reference, without further checks.
    if (!started || !session || !session->PostManager()) {
        std::fprintf(stderr, "lumeret: the session did not start (see the log above)\n");
        return 1;
    }
    LMAsyncPostManager& queue = *session->PostManager();
    if (options.uiActivated) {
        // As the SDK's main interface does when it opens.
        session->UpdateLumeretLastViewedTimestamp();
        LMLoginHandler::SharedInstance().UiHasBeenActivated();
    }

    if (command == "start") {
        std::printf("session: started\nuserid: %s\n", session->UserID().value_or("").c_str());
        // The request is filled with the session's headers only to be printed; it is not sent.
        LMHttpRequest request;
        request.url = session->SocialRoot();
        session->AddHeadersToURLRequest(request);
        PrintRequest(request);
        return 0;
    }
    if (command == "deliver" && args.size() == 1) {
        // Nothing is scheduled here, since starting the session already set the kept posts going.
        // Without a record, WaitForPosts judges the whole queue.
        PostResultPrinter printer(&queue);
        return WaitForPosts(options, queue, nullptr);
    }
    if (command == "fetch" && args.size() == 2)
        return Fetch(args[1]);

    // The value must be exactly "0" or "1"; other texts fall through to the usage message.
    if (command == "post-achievement" && args.size() == 3 && (args[2] == "0" || args[2] == "1")) {
        const bool obtained = args[2] == "1";
        // The signature is printed for comparison with the one in the report; the value is signed
        // as the text given on the command line.
        std::printf("signature: %s\n", session->SignatureForValues(args[2]).c_str());
        return SchedulePost(options, queue,
                            std::make_shared<LMNullPost>(session->AchievementReportUrl(args[1], obtained)));
    }
    if ((command == "post-score" || command == "post-challenge-result") && args.size() == 3 &&
        ParseDouble(args[2], number)) {
        char value[64];
        // Formatted with six decimals, so "12" and "12.0" both sign as "12.000000".
        std::snprintf(value, sizeof(value), "%f", number);
        std::printf("signature: %s\n", session->SignatureForValues(value).c_str());
        const std::string url = command == "post-score" ? session->LeaderboardReportUrl(args[1], number)
                                                        : session->ChallengeResultUrl(args[1], number);
        return SchedulePost(options, queue, std::make_shared<LMNullPost>(url));
    }
    if (command == "post-token" && args.size() == 2) {
        std::string token;
        const bool off = args[1] == "off";
        // Hexadecimal text that cannot be read does not return here but falls through to the
        // message about bad arguments.
        if (off || TokenFromHex(args[1], token)) {
            // Push being off is a record without a token, posted to an address of its own.
            auto record = off ? std::make_shared<LMDeviceToken>() : std::make_shared<LMDeviceToken>(token);
            record->SetUrl(LMSocialHost::PushRoot() + (off ? "apns_off.apns" : "apns_device_token.apns"));
            return SchedulePost(options, queue, record);
        }
    }
    if (command == "post-analytics" && args.size() == 2) {
        auto record = std::make_shared<LMAnalyticData>();
        record->SetUrl(LMSocialHost::SocialRoot() + args[1]);
        // A user who opted out gets no record queued at all, so a later "deliver" cannot send it
        // either.
        if (!record->PopulateWithCurrentData()) {
            std::printf("result: the user opted out of analytics; nothing is posted\n");
            return 1;
        }
        return SchedulePost(options, queue, record);
    }
    if (command == "post" && (args.size() == 3 || args.size() == 4)) {
        const int dataType = LMAbstractServerData::DataTypeFromString(args[1]);
        nlohmann::json data;
        if (args.size() == 4)
            data = nlohmann::json::parse(args[3], nullptr, false);
        // An unknown type name gives a negative number and must be caught before a record is
        // created for it. The data is tested only if it was given, since it is optional.
        if (dataType < 0 || (args.size() == 4 && !data.is_object())) {
            std::fprintf(stderr, "lumeret: post needs a type name of the data-type table and a JSON object\n");
            return 2;
        }
        LMServerDataRef record = LMAbstractServerData::CreateForDataType(dataType);
        record->SetUrl(LMSocialHost::SocialRoot() + args[2]);
        // Without the argument the new record keeps the data it was created with.
        if (args.size() == 4)
            record->SetMainDataDictionary(std::move(data));
        return SchedulePost(options, queue, record);
    }
    if (command == "login" && args.size() == 2)
        return Login(args[1]);
    if (command == "logged-in" && args.size() == 1) {
        const bool loggedIn = LMLoginHandler::SharedInstance().IsUserLoggedIn();
        std::printf("logged-in: %s\n", loggedIn ? "yes" : "no");
        return loggedIn ? 0 : 1;
    }
    if (command == "identity" && args.size() == 2 && (args[1] == "show" || args[1] == "share" || args[1] == "clear"))
        return Identity(*session, args[1]);
    if (command == "abconfig" && args.size() == 1)
        return FetchABConfiguration();
    if (command == "push-register" && args.size() == 2) {
        std::string token;
        const bool off = args[1] == "off";
        if (off || TokenFromHex(args[1], token)) {
            // The session builds and queues the record itself, so there is no reference to wait
            // for. The result covers the whole queue, and an older post that still waits also
            // gives status 1.
            PostResultPrinter printer(&queue);
            session->PostDeviceToken(off ? std::nullopt : std::optional<std::string>(token), !off);
            return WaitForPosts(options, queue, nullptr);
        }
    }
    if (command == "push-receive" && args.size() == 2)
        return ReceivePush(*session, args[1]);
    if (command == "open-url" && args.size() == 2)
        return OpenUrl(*session, args[1]);
    // A known command ends here when the number or the form of its arguments matched none of the
    // branches above.
    std::fprintf(stderr, "lumeret: bad arguments for %s\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}

// "conf/app.json" gives "conf", and a bare file name gives ".", the current folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsSessionCommand(const std::string& command)
{
    // Has to be kept in step with RunSessionCommand. A command missing here is reported as unknown
    // even if it has a branch there, and one listed here without a branch ends as bad arguments.
    static const char* const kCommands[] = {"start",        "post-achievement",
                                            "post-score",   "post-challenge-result",
                                            "post-token",   "post-analytics",
                                            "post",         "deliver",
                                            "fetch",        "login",
                                            "logged-in",    "identity",
                                            "abconfig",     "push-register",
                                            "push-receive", "open-url"};
    for (const char* known : kCommands)
        if (command == known)
            return true;
    return false;
}

// The client first (nothing more runs; the answers it gave up are
// delivered), then the singletons.
void ShutDownSdk()
{
    LMHttpClient::Shared().Shutdown();
    // The last answers still reach for the SDK's objects, so they have to run before the
    // singletons are released.
    MainQueue::Shared().RunPending();
    LMReleaseSdkSingletons();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lumeret: %s\n", error.c_str());
        PrintUsage(stderr);
        return 2;
    }
    const std::string command = options.command[0];
    if (command == "help") {
        PrintUsage(stdout);
        return 0;
    }
    // Packing a theme works on files alone, so it is done before the platform, the console and the
    // folders are set up and needs no shutting down.
    if (command == "pack-theme") {
        if (options.command.size() != 4) {
            PrintUsage(stderr);
            return 2;
        }
        if (!WriteThemePackage(options.command[1], options.command[2], options.command[3], error)) {
            std::fprintf(stderr, "lumeret: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    // From here on every path has to reach the shutdown at the end. The commands therefore leave
    // their result in status instead of returning.
    InitializePlatform(nullptr);
    ConsoleOutput output;
    // One above the error level lies past every severity up to errors, so a quiet run drops the
    // error lines as well.
    output.minimumSeverity = options.quiet ? SEVERITY_ERROR + 1 : SEVERITY_PRINT;
    gConsole.Start(output);
    // Without the option a null is passed, which selects the default device folder.
    DeviceFolder::Set(options.device.empty() ? nullptr : options.device.c_str());
    // Creating the shared container stands for a device that is signed in; it has to exist before
    // the cloud store looks for it.
    if (options.icloud)
        UbiquityContainer::CreateContainer(LMCloudDataSharingStore::ContainerIdentifiers().front());
    // The folders are set before any command runs, since the data store and the two queues are
    // looked up in them.
    ApplicationFolders::SetDocuments(options.documents);
    ApplicationFolders::SetCaches(options.caches);
    // With a settings file and no bundle option, the file's folder is taken as the bundle. If
    // neither is given, the bundle stays empty.
    ApplicationFolders::SetBundle(options.bundle.empty() && !options.settings.empty() ? FolderOf(options.settings)
                                                                                      : options.bundle);
    int status = 0;
    if (command == "dump-store") {
        std::printf("%s\n", ValueAsJson(LMValue::Dictionary(LMDataStore::SharedInstance().DictionaryRef())).c_str());
    } else if (command == "show-queues") {
        status = ShowQueues();
    } else if (command == "offers") {
        // The offers host and the application id; the settings are optional here.
        LaunchSettings settings;
        // Settings that are missing or unreadable are no error for this command; the application
        // id then falls back to "lumeret".
        const bool haveSettings = !options.settings.empty() && settings.Load(options.settings);
        // The command's own name is left out, so the first element passed on is the verb, such as
        // "fetch" or "send".
        status = RunOffersCommand(std::vector<std::string>(options.command.begin() + 1, options.command.end()),
                                  options.baseUrl, haveSettings ? settings.publisherApplicationId : "lumeret");
    } else if (IsSessionCommand(command)) {
        status = RunSessionCommand(options);
    } else {
        std::fprintf(stderr, "lumeret: unknown command %s\n", command.c_str());
        PrintUsage(stderr);
        status = 2;
    }
    // Results go out before the shutdown, which may print lines of its own.
    std::fflush(stdout);
    // Taken down in the reverse order of the start: the SDK still uses the console and the
    // platform while it closes.
    ShutDownSdk();
    gConsole.Close();
    ShutdownPlatform();
    return status;
}
