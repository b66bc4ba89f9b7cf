/*
 * Stores HTTP cookies in memory and mirrors them to the keychain as one JSON text. Response
 * headers go through ParseSetCookie, which checks a cookie against the request's host, then
 * SetCookie, which replaces, adds or drops an entry and saves the list. For requests,
 * CookiesForUrl filters by expiry, scheme, domain and path, and CookieHeaderForUrl joins the
 * result. lock_ guards the list and is not recursive, so a method holding it must not call another
 * that takes it; a separate lock guards the shared instance. Times are seconds since the Unix
 * epoch, passed in by the caller.
 */
#include "platform/services/CookieStorage.h"

#include "platform/services/Keychain.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// Control characters, ";" and "," cannot stand in a cookie's name or value.
bool IsCookieText(const std::string& text, bool allowEmpty)
{
    if (text.empty())
        return allowEmpty;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The control check runs on the unsigned value: as signed chars, UTF-8 bytes from 0x80 up
        // would be negative and count as control characters.
        if (u < 0x20 || u == 0x7f || c == ';' || c == ',')
            return false;
    }
    return true;
}

struct UrlPieces {
    bool secure = false;
    std::string host;
    std::string path = "/";
};

bool SplitUrl(const std::string& url, UrlPieces& pieces)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::string name = Lower(url.substr(0, scheme));
    if (name != "http" && name != "https")
        return false;
    pieces.secure = name == "https";
    const size_t hostStart = scheme + 3;
    // The host part ends at the first of these characters, so a URL without a path still yields
    // its host and keeps the default path "/".
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority =
        url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos)
        authority = authority.substr(0, colon);
    pieces.host = Lower(authority);
    if (pieces.host.empty())
        return false;
    if (hostEnd != std::string::npos && url[hostEnd] == '/') {
        const size_t pathEnd = url.find_first_of("?#", hostEnd);
        pieces.path = url.substr(hostEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - hostEnd);
    }
    return true;
}

// The host lies within the domain: the same name or one of its sub-domains.
bool DomainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    // cookiePath must not be empty, because back() is read. For "/docs", "/docs/a" has '/' at
    // index 5 and matches, while "/docsearch" has 'e' there and does not.
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

bool Expired(const HttpCookie& cookie, double now)
{
    // A cookie without an expiry time does not expire here; one whose time equals now is already
    // gone.
    return cookie.expires && *cookie.expires <= now;
}

// "Wdy, DD Mon YYYY HH:MM:SS GMT" (the form servers send); nothing otherwise.
std::optional<double> ParseHttpDate(const std::string& text)
{
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
    if (!end)
        end = strptime(text.c_str(), "%a, %d-%b-%Y %H:%M:%S", &parts);
    if (!end)
        return std::nullopt;
    // timegm takes the fields as UTC, where mktime would apply the local time zone; text after the
    // seconds is not looked at.
    return double(timegm(&parts));
}

std::shared_ptr<CookieStorage>& SharedSlot()
{
    static std::shared_ptr<CookieStorage> shared;
    return shared;
}

std::mutex gSharedLock;

}  // namespace

// --- HttpCookie --------------------------------------------------------------------------------------------

nlohmann::json HttpCookie::Properties() const
{
    nlohmann::json properties = {{"Name", name}, {"Value", value}, {"Domain", domain}, {"Path", path}};
    // Optional fields are written only when set; FromProperties reads a missing key back as unset
    // or false.
    if (expires)
        properties["Expires"] = *expires;
    if (secure)
        properties["Secure"] = true;
    if (httpOnly)
        properties["HttpOnly"] = true;
    return properties;
}

std::optional<HttpCookie> HttpCookie::FromProperties(const nlohmann::json& properties)
{
    if (!properties.is_object())
        return std::nullopt;
    const auto text = [&](const char* key, std::string& out, bool allowEmpty) {
        const auto found = properties.find(key);
        // allowEmpty decides only about a missing key; a value that is not a string fails either
        // way, and empty texts are judged below.
        if (found == properties.end())
            return allowEmpty;
        if (!found->is_string())
            return false;
        out = found->get<std::string>();
        return true;
    };
    HttpCookie cookie;
    std::string path;
    if (!text("Name", cookie.name, false) || !text("Value", cookie.value, true) ||
        !text("Domain", cookie.domain, false) || !text("Path", path, true))
        return std::nullopt;
    if (!IsCookieText(cookie.name, false) || !IsCookieText(cookie.value, true) || cookie.domain.empty())
        return std::nullopt;
    cookie.domain = Lower(cookie.domain);
    // A path that does not start with '/' is ignored rather than refused, leaving the default.
    if (!path.empty() && path[0] == '/')
        cookie.path = std::move(path);
    const auto expires = properties.find("Expires");
    if (expires != properties.end()) {
        // An Expires of the wrong type refuses the cookie, whereas a Secure or HttpOnly of the
        // wrong type counts as false.
        if (!expires->is_number())
            return std::nullopt;
        cookie.expires = expires->get<double>();
    }
    const auto flag = [&](const char* key) {
        const auto found = properties.find(key);
        return found != properties.end() && found->is_boolean() && found->get<bool>();
    };
    cookie.secure = flag("Secure");
    cookie.httpOnly = flag("HttpOnly");
    return cookie;
}

bool HttpCookie::SameSlot(const HttpCookie& other) const
{
    return name == other.name && domain == other.domain && path == other.path;
}

std::optional<HttpCookie> ParseSetCookie(const std::string& header, const std::string& host, double now)
{
    const std::string requestHost = Lower(host);
    size_t start = 0;
    bool first = true;
    HttpCookie cookie;
    cookie.domain = requestHost;
    std::optional<double> maxAge;
    std::optional<double> expires;
    // The last piece sets start one past the size, which ends the loop; an empty header still gets
    // one round and is refused there.
    while (start <= header.size()) {
        const size_t end = std::min(header.find(';', start), header.size());
        const std::string part = Trim(header.substr(start, end - start));
        start = end + 1;
        // Only the first '=' separates, so "a=b=c" gives name "a" and value "b=c"; without one the
        // whole piece is the key, as in "Secure".
        const size_t equals = part.find('=');
        const std::string key = Trim(part.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : Trim(part.substr(equals + 1));
        if (first) {
            if (equals == std::string::npos || !IsCookieText(key, false) || !IsCookieText(value, true))
                return std::nullopt;
            cookie.name = key;
            cookie.value = value;
            first = false;
            continue;
        }
        const std::string attribute = Lower(key);
        if (attribute == "domain" && !value.empty()) {
            std::string domain = Lower(value);
            if (domain[0] == '.')
                domain.erase(0, 1);
            // A cookie may be widened only to a domain the request's host lies in; otherwise the
            // whole cookie is refused, not just the attribute.
            if (domain.empty() || !DomainMatches(requestHost, domain))
                return std::nullopt;
            cookie.domain = domain;
        } else if (attribute == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        } else if (attribute == "max-age") {
            char* rest = nullptr;
            const long long seconds = std::strtoll(value.c_str(), &rest, 10);
            // Text that is not wholly a number is ignored. At now 1000, 60 gives 1060, while 0
            // gives 1000 and -5 is raised to -1 and gives 999; both of these are already expired,
            // which makes SetCookie delete the stored cookie.
            if (!value.empty() && rest && *rest == '\0')
                maxAge = now + double(std::max(seconds, -1LL));
        } else if (attribute == "expires") {
            expires = ParseHttpDate(value);
        } else if (attribute == "secure") {
            cookie.secure = true;
        } else if (attribute == "httponly") {
            cookie.httpOnly = true;
        }
    }
    if (first || requestHost.empty())
        return std::nullopt;
    // Max-Age wins over Expires.
    cookie.expires = maxAge ? maxAge : expires;
    return cookie;
}

// --- CookieStorage ----------------------------------------------------------------------------------------

CookieStorage& CookieStorage::Shared()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    std::shared_ptr<CookieStorage>& slot = SharedSlot();
    if (!slot)
        slot = std::make_shared<CookieStorage>(std::make_shared<Keychain>());
    return *slot;
}

void CookieStorage::ResetShared()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    // Gives up the slot's ownership, so a reference from an earlier Shared must not be used
    // afterwards. The next Shared builds a new storage, which loads the kept cookies again.
    SharedSlot().reset();
}

CookieStorage::CookieStorage(std::shared_ptr<Keychain> keychain) : keychain_(std::move(keychain))
{
    Load();
}

void CookieStorage::Load()
{
    // Without a keychain the storage works in memory only.
    if (!keychain_)
        return;
    std::string bytes;
    if (!keychain_->GetItem(kKeychainService, kKeychainAccount, bytes))
        return;
    // Read into a local list first, so unreadable data leaves cookies_ untouched and lock_ is held
    // only for the move.
    std::vector<HttpCookie> cookies;
    if (!Deserialize(bytes, cookies)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "CookieStorage: the stored cookies cannot be read; starting without cookies");
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    cookies_ = std::move(cookies);
}

void CookieStorage::SaveLocked() const
{
    // The caller must hold lock_, since the whole list is read here.
    if (keychain_)
        keychain_->SetItem(kKeychainService, kKeychainAccount, Serialize(cookies_));
}

std::vector<HttpCookie> CookieStorage::Cookies(double now) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<HttpCookie> cookies;
    for (const HttpCookie& cookie : cookies_)
        if (!Expired(cookie, now))
            cookies.push_back(cookie);
    return cookies;
}

std::vector<HttpCookie> CookieStorage::CookiesForUrl(const std::string& url, double now) const
{
    UrlPieces pieces;
    if (!SplitUrl(url, pieces))
        return {};
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<HttpCookie> cookies;
    for (const HttpCookie& cookie : cookies_) {
        // A secure cookie goes out over https only; a plain one goes over both schemes.
        if (Expired(cookie, now) || (cookie.secure && !pieces.secure) || !DomainMatches(pieces.host, cookie.domain) ||
            !PathMatches(pieces.path, cookie.path))
            continue;
        cookies.push_back(cookie);
    }
    return cookies;
}

std::string CookieStorage::CookieHeaderForUrl(const std::string& url, double now) const
{
    std::string header;
    for (const HttpCookie& cookie : CookiesForUrl(url, now)) {
        if (!header.empty())
            header.append("; ");
        header.append(cookie.name).append("=").append(cookie.value);
    }
    return header;
}

void CookieStorage::SetCookie(const HttpCookie& cookie, double now)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Removal comes before the size check, so replacing a cookie in a full storage evicts no
    // other. A cookie that is already expired is removed and not added again, which amounts to a
    // deletion.
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const HttpCookie& kept) { return kept.SameSlot(cookie) || Expired(kept, now); }),
                   cookies_.end());
    if (!Expired(cookie, now)) {
        // The front entry is the one set longest ago, since each set appends at the back.
        if (cookies_.size() >= kMaxCookies)
            cookies_.erase(cookies_.begin());
        cookies_.push_back(cookie);
    }
    SaveLocked();
}

void CookieStorage::DeleteCookie(const HttpCookie& cookie)
{
    std::lock_guard<std::mutex> guard(lock_);
    const size_t before = cookies_.size();
    cookies_.erase(
        std::remove_if(cookies_.begin(), cookies_.end(), [&](const HttpCookie& kept) { return kept.SameSlot(cookie); }),
        cookies_.end());
    if (cookies_.size() != before)
        SaveLocked();
}

void CookieStorage::SetCookiesFromResponse(const std::string& url, const std::vector<std::string>& setCookieHeaders,
                                           double now)
{
    UrlPieces pieces;
    if (setCookieHeaders.empty() || !SplitUrl(url, pieces))
        return;
    for (const std::string& header : setCookieHeaders) {
        // SetCookie takes lock_ and saves for each cookie, so lock_ must not be held here; a
        // refused header does not stop the following ones.
        if (const std::optional<HttpCookie> cookie = ParseSetCookie(header, pieces.host, now))
            SetCookie(*cookie, now);
    }
}

std::string CookieStorage::Serialize(const std::vector<HttpCookie>& cookies)
{
    nlohmann::json list = nlohmann::json::array();
    for (const HttpCookie& cookie : cookies)
        list.push_back(cookie.Properties());
    return list.dump();
}

bool CookieStorage::Deserialize(const std::string& bytes, std::vector<HttpCookie>& cookies)
{
    // With exceptions off, broken JSON yields a discarded value, which is not an array and so
    // fails the next test.
    const nlohmann::json list = nlohmann::json::parse(bytes, nullptr, false);
    if (!list.is_array())
        return false;
    cookies.clear();
    for (const nlohmann::json& entry : list) {
        if (cookies.size() >= kMaxCookies)
            break;
        // An entry that is not a valid cookie is left out without failing the rest.
        if (std::optional<HttpCookie> cookie = HttpCookie::FromProperties(entry))
            cookies.push_back(std::move(*cookie));
    }
    return true;
}
