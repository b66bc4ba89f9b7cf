// lumeret: the publisher SDK's command-line front end. It starts a session
// against a social host, sends the SDK's signed reports and shows what it
// sends (request headers and signatures), dumps the SDK's data store, and
// packs theme folders into theme packages.
//
// The application id, secret key, theme and version come from a settings
// file of the launch settings' form ("Publisher application id", "Publisher
// secret key", "Publisher theme", "Publisher version", "Publisher social
// host"); the key is never printed.

#include "ThemePackage.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"

#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/MainQueue.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string settings;
    std::string baseUrl;
    std::string documents;
    std::string caches;
    std::string bundle;
    std::string device;
    bool quiet = false;
    std::vector<std::string> command;
};

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: lumeret [options] COMMAND [arguments]\n"
                 "The publisher SDK's session from the command line.\n"
                 "\n"
                 "Commands:\n"
                 "  start                              start the session; print the user id and the headers\n"
                 "  post-achievement ID 1|0            send the signed achievement report\n"
                 "  post-score ID VALUE                send the signed leaderboard score report\n"
                 "  post-challenge-result ID RESULT    send the signed challenge result\n"
                 "  dump-store                         print the SDK's data store as JSON\n"
                 "  pack-theme FOLDER ROOT OUT         pack a theme folder into a theme package\n"
                 "\n"
                 "Options:\n"
                 "  --settings FILE    the application id, secret key, theme and version (launch settings form)\n"
                 "  --base-url URL     the social host (default: the settings' \"Publisher social host\")\n"
                 "  --documents DIR    the application's Documents folder (the data store)\n"
                 "  --caches DIR       the application's Caches folder (unpacked themes)\n"
                 "  --bundle DIR       the application bundle (theme packages; default: the settings' folder)\n"
                 "  --device DIR       the device folder (default: $XDG_DATA_HOME/TessaryDevice)\n"
                 "  --quiet            no SDK log lines\n"
                 "  --help             show this text\n");
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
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
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.command = {"help"};
            return true;
        } else if (!arg.empty() && arg[0] == '-' && options.command.empty()) {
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

bool ParseDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Runs the main queue until done() holds or the seconds pass.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds)
{
    const std::time_t start = std::time(nullptr);
    while (!done()) {
        if (std::difftime(std::time(nullptr), start) > seconds)
            return false;
        MainQueue::Shared().WaitForWork(0.1);
        MainQueue::Shared().RunPending();
    }
    return true;
}

void PrintRequest(const LMHttpRequest& request)
{
    std::printf("request: %s %s\n", request.method.c_str(), request.url.c_str());
    for (const auto& [name, value] : request.headers)
        std::printf("header: %s: %s\n", name.c_str(), value.c_str());
}

// Sends a signed report as the SDK's post queue does: a POST without a body
// of its own (the record's envelope), with the session's headers.
int SendReport(LMPrivateSession& session, const std::string& url, const std::string& signature)
{
    LMHttpRequest request;
    request.method = "POST";
    request.url = url;
    const nlohmann::json envelope = {{"meta", {{"type", "nullpost"}, {"timestamp", int64_t(std::time(nullptr))}}}};
    request.body = envelope.dump();
    request.SetHeader("Content-Type", "application/json");
    session.AddHeadersToURLRequest(request);
    request.SetHeader("User-Agent", "lumeret/1.0 gzip");
    std::printf("signature: %s\n", signature.c_str());
    PrintRequest(request);

    bool finished = false;
    LMHttpResponse response;
    LMHttpClient::Shared().Start(request, [&](const LMHttpResponse& answer) {
        response = answer;
        finished = true;
    });
    if (!RunMainQueueUntil([&] { return finished; }, 120.0)) {
        std::printf("response: none (timed out)\n");
        return 1;
    }
    if (!response.completed) {
        std::printf("response: none (%s)\n", response.error.c_str());
        return 1;
    }
    std::printf("response: %d%s%s\n", response.status, response.error.empty() ? "" : " ", response.error.c_str());
    return response.status >= 200 && response.status <= 202 ? 0 : 1;
}

std::string ValueAsJson(const LMValue& value)
{
    LMValue root = value;
    const nlohmann::json archive = nlohmann::json::parse(LMKeyedArchive::ArchivedData(root), nullptr, false);
    return archive.is_object() ? archive["root"].dump(2) : std::string("null");
}

int RunSessionCommand(const Options& options)
{
    LaunchSettings settings;
    if (options.settings.empty() || !settings.Load(options.settings)) {
        std::fprintf(stderr, "lumeret: a readable settings file is needed (--settings)\n");
        return 2;
    }
    if (!settings.HasValidSecretKey()) {
        std::fprintf(stderr, "lumeret: the settings hold no valid \"Publisher secret key\"\n");
        return 2;
    }
    const std::string host = options.baseUrl.empty() ? settings.publisherSocialHost : options.baseUrl;
    if (!LMSocialHost::Set(host)) {
        std::fprintf(stderr, "lumeret: no usable social host (--base-url or \"Publisher social host\")\n");
        return 2;
    }
    const double version = std::strtod(settings.publisherVersion.c_str(), nullptr);
    const bool started = LumeretCorvelSession::InitWithAppID(settings.publisherApplicationId, nullptr, version,
                                                             settings.publisherTheme, settings.publisherSecretKey);
    MainQueue::Shared().RunPending();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!started || !session) {
        std::fprintf(stderr, "lumeret: the session did not start (see the log above)\n");
        return 1;
    }
    const std::string& command = options.command[0];
    const std::vector<std::string>& args = options.command;
    if (command == "start") {
        std::printf("session: started\nuserid: %s\n", session->UserID().value_or("").c_str());
        LMHttpRequest request;
        request.url = session->SocialRoot();
        session->AddHeadersToURLRequest(request);
        PrintRequest(request);
        return 0;
    }
    double number = 0.0;
    if (command == "post-achievement" && args.size() == 3 && (args[2] == "0" || args[2] == "1")) {
        const bool obtained = args[2] == "1";
        return SendReport(*session, session->AchievementReportUrl(args[1], obtained),
                          session->SignatureForValues(obtained ? "1" : "0"));
    }
    if (command == "post-score" && args.size() == 3 && ParseDouble(args[2], number)) {
        char value[64];
        std::snprintf(value, sizeof(value), "%f", number);
        return SendReport(*session, session->LeaderboardReportUrl(args[1], number), session->SignatureForValues(value));
    }
    if (command == "post-challenge-result" && args.size() == 3 && ParseDouble(args[2], number)) {
        char value[64];
        std::snprintf(value, sizeof(value), "%f", number);
        return SendReport(*session, session->ChallengeResultUrl(args[1], number), session->SignatureForValues(value));
    }
    std::fprintf(stderr, "lumeret: bad arguments for %s\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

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

    InitializePlatform(nullptr);
    ConsoleOutput output;
    output.minimumSeverity = options.quiet ? SEVERITY_ERROR + 1 : SEVERITY_PRINT;
    gConsole.Start(output);
    DeviceFolder::Set(options.device.empty() ? nullptr : options.device.c_str());
    ApplicationFolders::SetDocuments(options.documents);
    ApplicationFolders::SetCaches(options.caches);
    ApplicationFolders::SetBundle(options.bundle.empty() && !options.settings.empty() ? FolderOf(options.settings)
                                                                                      : options.bundle);
    int status = 0;
    if (command == "dump-store") {
        std::printf("%s\n", ValueAsJson(LMValue::Dictionary(LMDataStore::SharedInstance().DictionaryRef())).c_str());
    } else if (command == "start" || command == "post-achievement" || command == "post-score" ||
               command == "post-challenge-result") {
        status = RunSessionCommand(options);
    } else {
        std::fprintf(stderr, "lumeret: unknown command %s\n", command.c_str());
        PrintUsage(stderr);
        status = 2;
    }
    std::fflush(stdout);
    LMHttpClient::Shared().Shutdown();
    MainQueue::Shared().RunPending();
    LMPrivateLumeretCorvelSession::ReleaseSharedInstance();
    LMPrivateSession::ReleaseSharedInstance();
    LMDataStore::ReleaseSharedInstance();
    gConsole.Close();
    ShutdownPlatform();
    return status;
}
