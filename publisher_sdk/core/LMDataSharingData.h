#pragma once
// LMDataSharingData: the SDK identity that the publisher's applications on
// one device share: an identifier (the UUID of the SDK's headers) with its
// creation time, and the social server's login cookies ("JSESSIONID",
// "REMEMBER_ME", "SPRING_SECURITY_REMEMBER_ME_COOKIE") with the time they
// were last known to change. Several stores each hold a copy (LMDataSharing.h);
// the merge and equality rules below decide which copy wins.
//
// Archive keys (each written only when the field is set):
// "LMDataSharingStore_uuid", "LMDataSharingStore_cookies" (an array of
// LMStorableCookie), "LMDataSharingStore_uuidTimestamp",
// "LMDataSharingStore_cookieTimestamp".
//
// The cookies are secrets: only stores that keep them protected (the
// keychain, the cookie storage) receive them; CopyWithoutCookies is the form
// every other store keeps, and Description masks the security token.
//
// Both classes are known to the keyed archive from the start (LMKeyedArchive.h).
//
// Main thread.

#include "LMValue.h"

#include "platform/services/CookieStorage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The SDK's view of a cookie: its security token and the SDK's equality
// (both only for the SDK's own comparisons).
namespace LMCookie {

constexpr const char* kSessionCookie = "JSESSIONID";
constexpr const char* kRememberMeCookie = "REMEMBER_ME";
constexpr const char* kSpringRememberMeCookie = "SPRING_SECURITY_REMEMBER_ME_COOKIE";

// The cookie's value when its name is exactly "JSESSIONID".
std::optional<std::string> SecurityToken(const HttpCookie& cookie);
// Equal property dictionaries (this platform's cookies carry no creation time).
bool IsEqual(const HttpCookie& a, const HttpCookie& b);
// One of the three login cookie names, exactly.
bool IsLoginCookieName(const std::string& name);

}  // namespace LMCookie

// A cookie that can travel inside an archive.
class LMStorableCookie : public LMArchivable {
public:
    static constexpr const char* kPropertiesKey = "LMStorableCookie_properties";

    explicit LMStorableCookie(HttpCookie cookie) : cookie_(std::move(cookie)) {}
    const HttpCookie& Cookie() const { return cookie_; }

    std::string ArchiveClassName() const override { return "LMStorableCookie"; }
    void EncodeWithCoder(LMDictionary& coder) const override;
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);

private:
    HttpCookie cookie_;
};

class LMDataSharingData : public LMArchivable {
public:
    static constexpr const char* kUuidKey = "LMDataSharingStore_uuid";
    static constexpr const char* kCookiesKey = "LMDataSharingStore_cookies";
    static constexpr const char* kUuidTimestampKey = "LMDataSharingStore_uuidTimestamp";
    static constexpr const char* kCookieTimestampKey = "LMDataSharingStore_cookieTimestamp";

    std::optional<double> uuidTimestamp;    // seconds since 1970
    std::optional<double> cookieTimestamp;  // seconds since 1970
    std::optional<std::vector<HttpCookie>> cookies;
    std::optional<std::string> uuid;

    // The token of the first cookie that has one.
    std::optional<std::string> SecurityTokenFromCookies() const;

    // Merges the other record into this one: the identifier (with its time)
    // and the cookies (with theirs) are decided apart. False when neither
    // part was decided (this record is then unchanged).
    bool MergeWithSharingStore(const LMDataSharingData& other);
    // Agreement on which fields exist, equal identifiers, equal identifier
    // times (two missing times are not equal) and equal tokens.
    bool IsEqual(const LMDataSharingData* other) const;

    std::shared_ptr<LMDataSharingData> Copy() const;
    // The identifier and its time only.
    std::shared_ptr<LMDataSharingData> CopyWithoutCookies() const;
    // "LMDataSharingData [uuid ...][uuidTime ...]\n[cookieTime ...][secToken ...]"
    // with the token masked.
    std::string Description() const;

    std::string ArchiveClassName() const override { return "LMDataSharingData"; }
    void EncodeWithCoder(LMDictionary& coder) const override;
    // Missing or ill-typed keys read as unset.
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);
};

using LMDataSharingDataRef = std::shared_ptr<LMDataSharingData>;
