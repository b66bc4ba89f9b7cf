// score_host: the demo score service on 127.0.0.1 (DemoScoreService.h).
//
//   score_host --settings FILE --demo FILE --port-file FILE [--documents DIR] [--log FILE]
//
// --settings: the launch settings with the game's id and secret (the game's
// own, e.g. build/pack/settings/Launch.json); --demo: the other players
// (data/scorecenter/DemoScoreService.json); --port-file: where the port
// goes once connections are taken (a free port the system picks);
// --documents: the player's folder whose game services it serves (the
// game's default player without it); --log: every request's path and
// status, a line each. It runs until it is stopped.

#include "DemoScoreService.h"
#include "ToolFiles.h"

#include "platform/services/GameServices.h"

#include "core/files/DataMounts.h"

#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string settings, demo, portFile, documents, logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::string* target = arg == "--settings"    ? &settings
                              : arg == "--demo"      ? &demo
                              : arg == "--port-file" ? &portFile
                              : arg == "--documents" ? &documents
                              : arg == "--log"       ? &logPath
                                                     : nullptr;
        if (!target || !value) {
            std::fprintf(stderr, "usage: score_host --settings FILE --demo FILE --port-file FILE [--documents DIR] "
                                 "[--log FILE]\n");
            return 2;
        }
        if (!*value) {
            std::fprintf(stderr, "score_host: %s takes a value that is not empty\n", arg.c_str());
            return 2;
        }
        *target = value;
        ++i;
    }
    if (settings.empty() || demo.empty() || portFile.empty()) {
        std::fprintf(stderr, "score_host: --settings, --demo and --port-file are needed\n");
        return 2;
    }
    // The port file (and the log) are regular files in folders that exist:
    // never a FIFO the service would wait on, a device or an input.
    std::string why;
    if (!ToolFiles::CheckOutput(portFile, {settings, demo}, why) ||
        (!logPath.empty() && !ToolFiles::CheckOutput(logPath, {settings, demo, portFile}, why))) {
        std::fprintf(stderr, "score_host: %s\n", why.c_str());
        return 2;
    }
    std::string gameId, secret;
    if (!DemoScoreService::LoadCredentials(settings, gameId, secret, why)) {
        std::fprintf(stderr, "score_host: %s\n", why.c_str());
        return 2;
    }
    DemoScoreService::DemoData data;
    if (!DemoScoreService::LoadDemoData(demo, data, why)) {
        std::fprintf(stderr, "score_host: %s\n", why.c_str());
        return 2;
    }
    if (documents.empty())
        documents = GetDefaultDocumentsPath();
    std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
    if (!logPath.empty() && !log) {
        std::fprintf(stderr, "score_host: cannot write %s\n", logPath.c_str());
        return 2;
    }
    DemoScoreService service(GameServices::DefaultPath(documents), std::move(data), gameId, secret);
    httplib::Server server;
    service.Mount(server, log);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "score_host: cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (!ToolFiles::WriteOutput(portFile, std::to_string(port) + "\n", {settings, demo}, why)) {
        std::fprintf(stderr, "score_host: %s\n", why.c_str());
        return 1;
    }
    std::printf("score_host: serving the game services of %s on http://127.0.0.1:%d\n", documents.c_str(), port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
