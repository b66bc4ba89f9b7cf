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

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: terms_server PORT_FILE REQUEST_LOG [AGE]\n");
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
    server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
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
