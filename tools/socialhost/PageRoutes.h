#pragma once
// The social host's pages: the page descriptions and images of the demo
// pages under "<content>/pages", at the SDK's social root:
//
//   GET /lite/<name>.luid         "<content>/pages/<name>.luid" (a page envelope, JSON)
//   GET /lite/images/<name>.png   "<content>/pages/images/<name>.png"
//
// Names are plain ([A-Za-z0-9_-]); a query is ignored; anything else is 404.
// Files are read at each request, so edited pages show at the next fetch.

#include <filesystem>

namespace httplib {
class Server;
}

void AddPageRoutes(httplib::Server& server, const std::filesystem::path& content);
