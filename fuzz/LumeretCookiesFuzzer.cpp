// The shared cookie storage's outside bytes: a "Set-Cookie" header a server
// sends (ParseSetCookie) and the stored jar read back from its keychain item
// (CookieStorage::Deserialize). The input's first line is the header, the
// rest the stored jar.
//
// Oracles: an accepted cookie lies within the sending host's domain, has a
// name and a path beginning with "/", and carries no ";", "," or control
// character; a stored jar that is read is written and read back to the same
// cookies.

#include "common/FuzzSupport.h"

#include "platform/services/CookieStorage.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

namespace {

bool Clean(const std::string& text)
{
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ';' || c == ',')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t newline = bytes.find('\n');
    const std::string header = bytes.substr(0, newline);
    const std::string stored = newline == std::string::npos ? std::string() : bytes.substr(newline + 1);

    const std::string host = "social.lumeret.test";
    if (const std::optional<HttpCookie> cookie = ParseSetCookie(header, host, 1400000000.0)) {
        FUZZ_CHECK(!cookie->name.empty() && Clean(cookie->name) && Clean(cookie->value));
        FUZZ_CHECK(!cookie->path.empty() && cookie->path[0] == '/');
        FUZZ_CHECK(host == cookie->domain ||
                   (host.size() > cookie->domain.size() &&
                    host.compare(host.size() - cookie->domain.size(), cookie->domain.size(), cookie->domain) == 0 &&
                    host[host.size() - cookie->domain.size() - 1] == '.'));
        CookieStorage storage(nullptr);
        storage.SetCookie(*cookie, 1400000000.0);
        (void)storage.CookieHeaderForUrl("https://social.lumeret.test/lite/", 1400000000.0);
    }

    std::vector<HttpCookie> cookies;
    if (!CookieStorage::Deserialize(stored, cookies))
        return 0;
    FUZZ_CHECK(cookies.size() <= CookieStorage::kMaxCookies);
    std::vector<HttpCookie> again;
    FUZZ_CHECK(CookieStorage::Deserialize(CookieStorage::Serialize(cookies), again));
    FUZZ_CHECK(again.size() == cookies.size());
    for (size_t i = 0; i < cookies.size(); ++i)
        FUZZ_CHECK(again[i].Properties() == cookies[i].Properties());
    return 0;
}
