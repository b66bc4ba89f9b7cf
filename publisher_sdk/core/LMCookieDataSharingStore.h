#pragma once
// LMCookieDataSharingStore: the social server's login cookies in the shared
// cookie storage (platform/services/CookieStorage.h) presented as a store of
// the shared SDK identity (LMDataSharing.h), so that a login made in one place
// spreads to the other stores and back. The login cookies are those named
// exactly "JSESSIONID", "REMEMBER_ME" or "SPRING_SECURITY_REMEMBER_ME_COOKIE"
// whose domain is exactly the social host's name; cookies of other hosts are
// neither read nor deleted.
//
// The record it answers carries the cookies (no identifier) and, as their
// time, the moment this store object last saw the "JSESSIONID" value change
// (one second after 1970 until it has seen a change).
//
// Main thread.

#include "LMDataSharing.h"

#include <optional>
#include <string>
#include <vector>

class LMCookieDataSharingStore : public LMDataSharingStore {
public:
    // The login cookies of the social host; empty when there are none.
    std::vector<HttpCookie> CookiesFromCookieStore() const;
    void StoreCookiesInCookieStore(const std::vector<HttpCookie>& cookies);

    LMDataSharingDataRef DataFromStore() override;
    // Sets every cookie of the record; a record without cookies changes nothing.
    void PutDataToStore(const LMDataSharingData& record) override;
    // Deletes the social host's login cookies.
    void ClearDataFromStore() override;
    bool IsReady() const override { return true; }
    std::string StoreClassName() const override { return "LMCookieDataSharingStore"; }
    bool KeepsCookies() const override { return true; }

    const std::optional<std::string>& LastSecurityToken() const { return lastSecurityToken_; }
    const std::optional<double>& LastSecurityTokenChangeDate() const { return lastSecurityTokenChangeDate_; }

private:
    std::optional<std::string> lastSecurityToken_;
    std::optional<double> lastSecurityTokenChangeDate_;
};
