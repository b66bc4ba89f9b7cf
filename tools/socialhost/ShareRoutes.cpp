/*
 * Takes in what a client posts, picked images and share forms, and records a line for each
 * accepted post in a log it shares with its caller. Answers come from the content folder or, for a
 * share, from a running number. The log can be read back over a route of its own.
 */
#include "ShareRoutes.h"

#include "ToolFiles.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace {

// Applied to each field separately, so a share line holds at most 3 x 512 bytes of request text.
std::string Cut(const std::string& value)
{
    return value.size() > 512 ? value.substr(0, 512) : value;
}

}  // namespace

// Walks the segments from the start marker until a frame header gives the size. Bytes are cast to
// uint8_t before comparing or shifting, as a plain char may be negative.
std::string DescribeJpeg(const std::string& bytes)
{
    if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8)
        return "not jpeg";
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (uint8_t(bytes[at]) != 0xFF)
            return "not jpeg";
        const uint8_t marker = uint8_t(bytes[at + 1]);
        // Big-endian, and counting its own two bytes but not the marker's. The segment FF E0 00 10
        // at 2 has length 16, so the next one starts at 2 + 2 + 16 = 20.
        const size_t length = size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        if (length < 2)
            return "not jpeg";
        // Height comes before width, after the length and one precision byte: 01 E0 02 80 gives
        // "jpeg 640x480". The bound covers the last byte read, at + 8; a header cut short ends as
        // "not jpeg".
        if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && at + 9 <= bytes.size()) {
            const unsigned height = unsigned(uint8_t(bytes[at + 5])) << 8 | uint8_t(bytes[at + 6]);
            const unsigned width = unsigned(uint8_t(bytes[at + 7])) << 8 | uint8_t(bytes[at + 8]);
            return "jpeg " + std::to_string(width) + "x" + std::to_string(height);
        }
        // Scan data follows this marker and cannot be walked by segment lengths.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return "not jpeg";
}

void AddShareRoutes(httplib::Server& server, const std::filesystem::path& content,
                    const std::shared_ptr<TelemetryLog>& log)
{
    // Applies to the whole server, so also to routes registered elsewhere.
    server.set_payload_max_length(kMaxShareHostBodyBytes);
    const std::filesystem::path pages = content / "pages";
    server.Post(R"(/lite/([A-Za-z0-9_-]+)\.luid)", [pages, log](const httplib::Request& request,
                                                                httplib::Response& response) {
        const std::string name = request.matches[1].str() + ".luid";
        std::string page, error;
        // The page is read before the line is added, so only an answered upload is logged.
        if (!ToolFiles::ReadInput((pages / name).string(), 8u * 1024 * 1024, page, error)) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        log->Add("upload " + name + " " + std::to_string(request.body.size()) + " bytes " + DescribeJpeg(request.body));
        response.set_content(std::move(page), "application/json");
    });
    // Atomic because handlers run on several threads; each accepted share gets its own number,
    // from 1 again after a restart.
    auto next = std::make_shared<std::atomic<int>>(1);
    server.Post("/share/statuses/update", [log, next](const httplib::Request& request, httplib::Response& response) {
        const std::string account = request.get_param_value("account");
        const std::string status = request.get_param_value("status");
        if (account.empty() || status.empty()) {
            response.status = 400;
            response.set_content("account and status are needed\n", "text/plain");
            return;
        }
        // The url is optional: without it the line ends in "url=".
        log->Add("share account=" + Cut(account) + " status=" + Cut(status) +
                 " url=" + Cut(request.get_param_value("url")));
        response.set_content("{\"id\": " + std::to_string(next->fetch_add(1)) + "}\n", "application/json");
    });
    const std::filesystem::path share = content / "share";
    server.Get(R"(/share/pages/([A-Za-z0-9_-]+)\.html)", [share](const httplib::Request& request,
                                                                 httplib::Response& response) {
        std::string page, error;
        if (!ToolFiles::ReadInput((share / (request.matches[1].str() + ".html")).string(), 1024 * 1024, page, error)) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        response.set_content(std::move(page), "text/html");
    });
    server.Get("/share/log", [log](const httplib::Request&, httplib::Response& response) {
        std::string text;
        for (const std::string& line : log->Lines())
            text += line + "\n";
        response.set_content(text, "text/plain");
    });
}
