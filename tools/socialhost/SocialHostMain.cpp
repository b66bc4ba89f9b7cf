// social_host: the SDK's social host on this machine for development and
// tests, serving our demo content (data/socialhost): the social pages
// (PageRoutes.h) and the offers' feed, images and packages (OfferRoutes.h,
// from the content's "offers" folder) and the offers telemetry endpoints
// (TelemetryRoutes.h; each line they record goes to the --log file too).
//
//   social_host --content DIR [--port N] [--log FILE]
//
// Binds 127.0.0.1 only. --port 0 (the default) takes a free port; the port
// in use is printed as the first line ("social_host: port N") once
// connections are taken. --log: every request's method, path and status, a
// line each. It runs until it is stopped.

#include "OfferRoutes.h"
#include "PageRoutes.h"
#include "TelemetryRoutes.h"
#include "ToolFiles.h"
#include "core/text/NumberText.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

int main(int argc, char** argv)
{
    std::string content, logPath;
    long port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value || (arg != "--content" && arg != "--port" && arg != "--log")) {
            std::fprintf(stderr, "usage: social_host --content DIR [--port N] [--log FILE]\n");
            return 2;
        }
        if (arg == "--content") {
            content = value;
        } else if (arg == "--log") {
            logPath = value;
        } else {
            uint64_t number = 0;
            if (!ParseWholeNumberText(value, 0, 65535, number)) {
                std::fprintf(stderr, "social_host: --port takes a whole number from 0 to 65535 (not \"%s\")\n", value);
                return 2;
            }
            port = long(number);
        }
        ++i;
    }
    std::error_code error;
    if (content.empty() || !std::filesystem::is_directory(content, error)) {
        std::fprintf(stderr, "social_host: --content names no folder\n");
        return 2;
    }
    // The log is a regular file in a folder that exists: never a FIFO the
    // host would wait on, or a device.
    std::string refusal;
    if (!logPath.empty() && !ToolFiles::CheckOutput(logPath, {}, refusal)) {
        std::fprintf(stderr, "social_host: %s\n", refusal.c_str());
        return 2;
    }
    std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
    if (!logPath.empty() && !log) {
        std::fprintf(stderr, "social_host: cannot write %s\n", logPath.c_str());
        return 2;
    }

    httplib::Server server;
    AddPageRoutes(server, content);
    AddOfferRoutes(server, std::filesystem::path(content) / "offers");
    std::mutex logLock;
    AddTelemetryRoutes(server, std::make_shared<TelemetryLog>([log, &logLock](const std::string& line) {
                           if (!log)
                               return;
                           std::lock_guard<std::mutex> guard(logLock);
                           std::fprintf(log, "%s\n", line.c_str());
                           std::fflush(log);
                       }));

    server.set_logger([log, &logLock](const httplib::Request& request, const httplib::Response& response) {
        if (!log)
            return;
        std::lock_guard<std::mutex> guard(logLock);
        std::fprintf(log, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
        std::fflush(log);
    });
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", int(port)) ? int(port) : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "social_host: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("social_host: port %d\n", bound);
    std::printf("social_host: serving %s on http://127.0.0.1:%d/lite/\n", content.c_str(), bound);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
