/*
 * Serves page descriptions and images straight from disk. Each route turns the plain name it
 * captured into a path below the pages folder and hands it to Serve, which reads the file whole
 * and answers with its bytes or a 404. Nothing is kept between requests.
 */
#include "PageRoutes.h"

#include "ToolFiles.h"

#include <httplib.h>

#include <cstdio>
#include <string>

namespace {

// Page files are small; a larger one is refused rather than read.
constexpr std::uintmax_t kMaxFileBytes = 8u * 1024 * 1024;

bool ReadFile(const std::filesystem::path& path, std::string& bytes)
{
    std::string error;
    return ToolFiles::ReadInput(path.string(), size_t(kMaxFileBytes), bytes, error);
}

// A file that is missing, too large or refused by ReadInput gets the same 404, as ReadFile drops
// the reason.
void Serve(httplib::Response& response, const std::filesystem::path& path, const char* type)
{
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    response.status = 200;
    response.set_content(std::move(bytes), type);
}

}  // namespace

void AddPageRoutes(httplib::Server& server, const std::filesystem::path& content)
{
    // Captured by value below, since the handlers outlive this call.
    const std::filesystem::path pages = content / "pages";
    // The patterns admit plain names only: no separator, no dot-dot.
    server.Get(R"(/lite/([A-Za-z0-9_-]+)\.luid)",
               [pages](const httplib::Request& request, httplib::Response& response) {
                   Serve(response, pages / (request.matches[1].str() + ".luid"), "application/json");
               });
    server.Get(R"(/lite/images/([A-Za-z0-9_-]+)\.png)",
               [pages](const httplib::Request& request, httplib::Response& response) {
                   Serve(response, pages / "images" / (request.matches[1].str() + ".png"), "image/png");
               });
}
