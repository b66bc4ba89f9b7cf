#pragma once
// The local social host's offers routes, served from readable demo content
// (data/socialhost/offers):
//
//   GET /offers/offersfeed             the feed, "{{base}}" replaced by the
//                                      host's own address ("http://" + Host)
//   GET /offers/images/NAME.png|.webp  the image images/NAME.json describes,
//                                      encoded on request
//   GET /offers/packages/ID.zip        the files of interstitials/ID/, as a
//                                      zip archive (stored entries, sorted)
//   GET /offers/track/...              a telemetry sink: answers "ok" and
//                                      keeps the request's path and query
//   GET /offers/track-log              the kept telemetry lines, one a line
//
// Names from the request are single plain names ([A-Za-z0-9_-]) of files
// that exist in the content folder; anything else is 404.
//
// Handlers run on the server's threads; the telemetry log has its own lock.

#include <httplib.h>

#include <filesystem>

void AddOfferRoutes(httplib::Server& server, const std::filesystem::path& content);
