#pragma once
// The phone's shared HTTP cookie storage. Cookies are set from the answers
// of HTTP exchanges ("Set-Cookie" headers) and sent with later requests to
// the same host ("Cookie" header). Session and login cookies are secrets:
// the storage keeps them in one keychain item (Keychain.h: an owner-only
// file in the owner-only keychain folder), never in a plain file, and no
// log line shows a value.
//
// A cookie belongs to a host: its domain is the host that set it, or a
// parent of that host named by the "Domain" attribute (a domain that is not
// the host or one of its parents is refused). Cookies with an expiry date
// in the past are deleted when set and left out when read.
//
// Any thread (one lock).

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Keychain;

struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, without a leading "."
    std::string path = "/";
    std::optional<double> expires;  // seconds since 1970; none: a session cookie
    bool secure = false;
    bool httpOnly = false;

    // The platform's properties dictionary: "Name", "Value", "Domain",
    // "Path", "Expires" (when set), "Secure" and "HttpOnly" (when true).
    nlohmann::json Properties() const;
    // Nothing for a dictionary without a name or a domain, or with fields
    // of the wrong kind.
    static std::optional<HttpCookie> FromProperties(const nlohmann::json& properties);
    // Same name, domain and path (the slot a new cookie replaces).
    bool SameSlot(const HttpCookie& other) const;
};

// One "Set-Cookie" header value received from the host; nothing for a
// header that is no cookie or whose domain does not cover the host. "now"
// turns "Max-Age" into an expiry date.
std::optional<HttpCookie> ParseSetCookie(const std::string& header, const std::string& host, double now);

class CookieStorage {
public:
    static constexpr const char* kKeychainService = "HTTPCookieStorage";
    static constexpr const char* kKeychainAccount = "cookies";
    static constexpr size_t kMaxCookies = 300;

    // The process's storage, kept in the keychain of the device folder
    // (read on first use).
    static CookieStorage& Shared();
    // Tests: the next Shared() reads the device folder's keychain again.
    static void ResetShared();

    // keychain null: kept in memory only.
    explicit CookieStorage(std::shared_ptr<Keychain> keychain);

    // Every cookie that has not expired at now.
    std::vector<HttpCookie> Cookies(double now) const;
    // The cookies sent with a request to the URL: the host within the
    // cookie's domain, the path under the cookie's path, secure ones over
    // https only, unexpired at now.
    std::vector<HttpCookie> CookiesForUrl(const std::string& url, double now) const;
    // "name=value; name=value" for the URL; empty when none.
    std::string CookieHeaderForUrl(const std::string& url, double now) const;

    // Replaces the cookie of the same slot; a cookie expired at now deletes it.
    void SetCookie(const HttpCookie& cookie, double now);
    void DeleteCookie(const HttpCookie& cookie);
    // The "Set-Cookie" headers of an answer from the URL.
    void SetCookiesFromResponse(const std::string& url, const std::vector<std::string>& setCookieHeaders, double now);

    // The stored form (a JSON array of properties dictionaries) and back;
    // entries that are no cookie are skipped, false for other text.
    static std::string Serialize(const std::vector<HttpCookie>& cookies);
    static bool Deserialize(const std::string& bytes, std::vector<HttpCookie>& cookies);

private:
    void Load();
    void SaveLocked() const;

    std::shared_ptr<Keychain> keychain_;
    mutable std::mutex lock_;
    std::vector<HttpCookie> cookies_;
};
