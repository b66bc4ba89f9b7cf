// terms_server PORT_FILE REQUEST_LOG [AGE]: a local terms server (and social
// host) for the end-to-end runs of the terms and age gate and of the post
// queue. It listens on a free port of 127.0.0.1, writes the port to
// PORT_FILE once it accepts connections, and answers every GET with the
// latest terms record: an age screen is required (the minimum age AGE, 16
// unless given), terms version 2, country "GB".
// Each request's target and user id header go to REQUEST_LOG, a line each,
// written before the answer. As the social host it takes every POST with
// 200 and "{}", or answers 503 while the file "<REQUEST_LOG>.down" exists;
// each POST is logged with its target and the status it got. It runs until
// it is killed.
//
// Logins and A/B configurations of the social host: a form POST to
// "/lite/j_spring_security_check" with "j_username" and "j_password" is
// accepted for an account of the environment's LUMERET_HOST_ACCOUNTS
// ("user:password,..."; none when unset) and answered with a session cookie
// "JSESSIONID" and a remember-me cookie "SPRING_SECURITY_REMEMBER_ME_COOKIE"
// (two weeks); any other login gets 401. "/lite/abconfigurations/request"
// answers a "configurationdata" envelope whose configuration ("variant_a"
// or "variant_b") follows the request's user id. Passwords and cookie
// values are never logged.
//
// Signed reports: a POST to "/lite/achievement_obtained",
// "/lite/leaderboard_score_obtained" or "/lite/post_app_install" is logged
// as "REPORT <page> <id name>=<id> value=<value> signature=valid" (or
// "signature=invalid"), its signature checked with the secret key of the
// request's application id ("x-lumeret-appid") from the environment's
// LUMERET_HOST_APP_KEYS ("appid:key,..."; every signature is invalid
// without one). Keys are never logged. A POST to "/lite/analytics.luid" is
// logged as "ANALYTICS" followed by the analytics session keys its body holds.

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace {

// "name:secret,name:secret" from the environment variable.
std::map<std::string, std::string> Accounts(const char* variable)
{
    std::map<std::string, std::string> accounts;
    const char* text = std::getenv(variable);
    std::string list = text ? text : "";
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string entry = list.substr(start, end - start);
        const size_t colon = entry.find(':');
        if (colon != std::string::npos && colon > 0)
            accounts[entry.substr(0, colon)] = entry.substr(colon + 1);
        start = end + 1;
    }
    return accounts;
}

// The signature of a signed report's value: MD5 of the lower-cased value,
// application id, key and the two signing texts the SDK and the server share,
// in lower-case hexadecimal.
std::string Signature(const std::string& value, const std::string& appId, const std::string& key)
{
    std::string text = value + appId + key + "lumeretsalt" + "corvel";
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string RandomHex(std::mt19937_64& random)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += kHex[random() & 15];
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: [LUMERET_HOST_ACCOUNTS=user:password,...] [LUMERET_HOST_APP_KEYS=appid:key,...] "
                             "terms_server PORT_FILE REQUEST_LOG [AGE]\n");
        return 2;
    }
    const std::string portFile = argv[1];
    const int age = argc > 3 ? std::atoi(argv[3]) : 16;
    std::FILE* log = std::fopen(argv[2], "a");
    if (!log) {
        std::fprintf(stderr, "terms_server: cannot write %s\n", argv[2]);
        return 1;
    }
    const std::string record = "{\"ageRequired\": " + std::to_string(age) +
                               ", \"version\": 2, \"countryCode\": \"GB\", \"requiresTermsAccept\": true}";
    std::mutex logLock;
    httplib::Server server;
    const std::map<std::string, std::string> accounts = Accounts("LUMERET_HOST_ACCOUNTS");
    std::mt19937_64 random(std::random_device{}());
    server.Post("/lite/j_spring_security_check", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string user = request.get_param_value("j_username");
        const auto account = accounts.find(user);
        const bool accepted = account != accounts.end() && request.get_param_value("j_password") == account->second;
        std::lock_guard<std::mutex> guard(logLock);
        if (accepted) {
            response.set_header("Set-Cookie", "JSESSIONID=" + RandomHex(random) + "; Path=/; HttpOnly");
            response.set_header("Set-Cookie", "SPRING_SECURITY_REMEMBER_ME_COOKIE=" + RandomHex(random) +
                                                  "; Max-Age=1209600; Path=/");
        }
        response.status = accepted ? 200 : 401;
        std::fprintf(log, "LOGIN %s %s\n", user.c_str(), accepted ? "accepted" : "refused");
        std::fflush(log);
        response.set_content("{}", "application/json");
    });
    server.Get("/lite/abconfigurations/request", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string userId = request.get_header_value("x-lumeret-userid");
        const bool variantB = std::hash<std::string>()(userId) % 2 == 1;
        const std::string name = variantB ? "variant_b" : "variant_a";
        const std::string configuration = variantB ? R"({\"startingGold\": 150})" : R"({\"startingGold\": 100})";
        {
            std::lock_guard<std::mutex> guard(logLock);
            std::fprintf(log, "ABCONFIG %s %s\n", userId.c_str(), name.c_str());
            std::fflush(log);
        }
        response.set_content(R"({"meta": {"type": "configurationdata", "timestamp": )" +
                                 std::to_string(std::time(nullptr)) + R"(}, "data": {"name": ")" + name +
                                 R"(", "type": "json", "configuration": ")" + configuration + R"("}})",
                             "application/json");
    });
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> guard(logLock);
            std::fprintf(log, "GET %s %s\n", request.target.c_str(),
                         request.get_header_value("x-lumeret-userid").c_str());
            std::fflush(log);
        }
        response.set_content(record, "application/json");
    });
    const std::string downFile = std::string(argv[2]) + ".down";
    const std::map<std::string, std::string> appKeys = Accounts("LUMERET_HOST_APP_KEYS");
    // The id parameter of each signed report page.
    const std::map<std::string, std::string> reports = {{"/lite/achievement_obtained", "achievementID"},
                                                        {"/lite/leaderboard_score_obtained", "leaderboardID"},
                                                        {"/lite/post_app_install", "offerID"}};
    server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const auto report = reports.find(request.path);
        if (report != reports.end()) {
            const std::string value = request.get_param_value("value");
            const auto key = appKeys.find(request.get_header_value("x-lumeret-appid"));
            const bool valid = key != appKeys.end() && !value.empty() &&
                               request.get_param_value("sig") == Signature(value, key->first, key->second);
            std::lock_guard<std::mutex> guard(logLock);
            std::fprintf(log, "REPORT %s %s=%s value=%s signature=%s\n", request.path.substr(6).c_str(),
                         report->second.c_str(), request.get_param_value(report->second.c_str()).c_str(), value.c_str(),
                         valid ? "valid" : "invalid");
            std::fflush(log);
        }
        if (request.path == "/lite/analytics.luid") {
            // Which of the analytics session keys the body carries.
            std::string keys;
            for (const char* key : {"clientsessionid", "lastsessionlength", "minssincelast", "gamesession",
                                    "extrasessiondata", "clientSessionPostIndex", "clientSessionStartTimestamp"})
                if (request.body.find(std::string("\"") + key + "\"") != std::string::npos)
                    keys += std::string(" ") + key;
            std::lock_guard<std::mutex> guard(logLock);
            std::fprintf(log, "ANALYTICS%s\n", keys.c_str());
            std::fflush(log);
        }
        std::FILE* down = std::fopen(downFile.c_str(), "r");
        response.status = down ? 503 : 200;
        if (down)
            std::fclose(down);
        {
            std::lock_guard<std::mutex> guard(logLock);
            std::fprintf(log, "POST %s %d\n", request.target.c_str(), response.status);
            std::fflush(log);
        }
        response.set_content("{}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "terms_server: no port to listen on\n");
        return 1;
    }
    // The socket takes connections from the bind on: the port can be told now.
    const std::string written = portFile + ".new";
    std::FILE* out = std::fopen(written.c_str(), "w");
    if (!out || std::fprintf(out, "%d\n", port) < 0 || std::fclose(out) != 0 ||
        std::rename(written.c_str(), portFile.c_str()) != 0) {
        std::fprintf(stderr, "terms_server: cannot write %s\n", portFile.c_str());
        return 1;
    }
    return server.listen_after_bind() ? 0 : 1;
}
