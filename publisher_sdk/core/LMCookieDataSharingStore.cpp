/*
 * Turns the social host's login cookies into a sharing record and writes a merged record's cookies
 * back to the cookie storage. Each DataFromStore compares the session token with the one the
 * previous call saw, so a change is dated by the read that notices it, not by the login itself.
 * That memory lives in this object and starts empty with each new one.
 */
#include "LMCookieDataSharingStore.h"

#include "LMClock.h"
#include "LMSocialHost.h"

namespace {

// The cookie time before any change was seen: one second after 1970.
constexpr double kNoChangeSeen = 1.0;

}  // namespace

std::vector<HttpCookie> LMCookieDataSharingStore::CookiesFromCookieStore() const
{
    std::vector<HttpCookie> cookies;
    const std::string& host = LMSocialHost::Name();
    // Without this test an empty host name would match cookies whose domain is empty.
    if (host.empty())
        return cookies;
    for (HttpCookie& cookie : CookieStorage::Shared().Cookies(LMClock::Now()))
        if (LMCookie::IsLoginCookieName(cookie.name) && cookie.domain == host)
            cookies.push_back(std::move(cookie));
    return cookies;
}

void LMCookieDataSharingStore::StoreCookiesInCookieStore(const std::vector<HttpCookie>& cookies)
{
    for (const HttpCookie& cookie : cookies)
        CookieStorage::Shared().SetCookie(cookie, LMClock::Now());
}

LMDataSharingDataRef LMCookieDataSharingStore::DataFromStore()
{
    std::vector<HttpCookie> cookies = CookiesFromCookieStore();
    if (cookies.empty())
        return nullptr;
    for (const HttpCookie& cookie : cookies) {
        const std::optional<std::string> token = LMCookie::SecurityToken(cookie);
        if (!token)
            continue;
        // The first token seen is only a baseline: with nothing to compare it to, the record keeps
        // time 1.0 and loses to a different token with a later time.
        if (lastSecurityToken_ && *lastSecurityToken_ != *token)
            lastSecurityTokenChangeDate_ = LMClock::Now();
        lastSecurityToken_ = token;
    }
    auto record = std::make_shared<LMDataSharingData>();
    record->cookies = std::move(cookies);
    record->cookieTimestamp = lastSecurityTokenChangeDate_.value_or(kNoChangeSeen);
    return record;
}

void LMCookieDataSharingStore::PutDataToStore(const LMDataSharingData& record)
{
    if (record.cookies && !record.cookies->empty())
        StoreCookiesInCookieStore(*record.cookies);
}

void LMCookieDataSharingStore::ClearDataFromStore()
{
    // The loop walks a separate vector, so deleting from the storage does not disturb it.
    for (const HttpCookie& cookie : CookiesFromCookieStore())
        CookieStorage::Shared().DeleteCookie(cookie);
}
