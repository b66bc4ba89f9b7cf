// offers_test_host <port file> <log file>: the local host's offers routes on
// 127.0.0.1 (any free port, written to the port file once listening), for
// end-to-end runs of the game; each request's path is appended to the log.
// Runs until it is killed.

#include "OfferRoutes.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: offers_test_host <port file> <log file>\n");
        return 2;
    }
    httplib::Server server;
    AddOfferRoutes(server, OFFERS_CONTENT);
    std::mutex lock;
    const std::string logPath = argv[2];
    server.set_logger([&](const httplib::Request& request, const httplib::Response& response) {
        std::lock_guard<std::mutex> guard(lock);
        std::ofstream(logPath, std::ios::app)
            << request.method << " " << request.target << " " << response.status << "\n";
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    {
        const std::string temporary = std::string(argv[1]) + ".part";
        std::ofstream(temporary) << port << "\n";
        std::rename(temporary.c_str(), argv[1]);
    }
    return server.listen_after_bind() ? 0 : 1;
}
