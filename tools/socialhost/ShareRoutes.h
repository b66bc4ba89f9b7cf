#pragma once
// The local social host's routes for what the SDK's screens send besides
// page requests, each keeping a line of what it received in the host's log
// (TelemetryLog, the same record as the telemetry routes):
//
//   POST /lite/<name>.luid           a picked image posted to an upload page:
//                                    answered with the page pages/<name>.luid
//                                    (404 and no line without it); the line
//                                    "upload <name>.luid <n> bytes jpeg WxH"
//                                    ("... not jpeg" for other bytes)
//   POST /share/statuses/update      a share sheet's post (form fields
//                                    account, status, url): answered
//                                    {"id": N}; the line
//                                    "share account=A status=S url=U"
//                                    (400 without account or status)
//   GET  /share/pages/<name>.html    a web page of ours from share/<name>.html
//                                    (the offers' web link, with a share link)
//   GET  /share/log                  the kept lines, one a line
//
// Bodies are bounded by the server's payload limit (kMaxBodyBytes, set
// here); a field is cut at 512 bytes in the line. Handlers run on the
// server's threads.

#include "TelemetryRoutes.h"

#include <httplib.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

constexpr size_t kMaxShareHostBodyBytes = 1024 * 1024;

// "jpeg WxH" of a baseline or progressive JPEG's frame header; "not jpeg" otherwise.
std::string DescribeJpeg(const std::string& bytes);

void AddShareRoutes(httplib::Server& server, const std::filesystem::path& content,
                    const std::shared_ptr<TelemetryLog>& log);
