// The shared HTTP cookie storage: "Set-Cookie" headers as servers send them
// (and as a hostile server might), which requests get which cookies, and
// cookies kept only in the owner-only keychain across launches.

#include "platform/services/CookieStorage.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/Keychain.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquityContainer.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

namespace {

// A fixed clock, passed to every call, makes expiry exact. It lies before the 2015 date used
// below, so that date is still to come.
constexpr double kNow = 1400000000.0;

}  // namespace

TEST(CookieStorageTest, SetCookieHeadersAreReadForTheHostThatSentThem)
{
    struct Case {
        const char* header;
        bool accepted;
        const char* domain;
        const char* path;
        double expires;  // 0: a session cookie
    };
    // Max-Age wins over Expires when both are given, so the third case ends at kNow + 60 and not
    // in 2015. A Domain must be the sending host or a parent of it at a dot: "ocial.test" is a
    // textual ending of "social.test" but starts inside a label. An empty name, a missing equals
    // sign and a control character in the name are refused.
    const Case cases[] = {
        {"JSESSIONID=abc; Path=/; HttpOnly", true, "social.test", "/", 0},
        {"R=1; Max-Age=60", true, "social.test", "/", kNow + 60},
        {"R=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "social.test", "/", kNow + 60},
        {"R=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "social.test", "/", 1445412480.0},
        {"R=1; Domain=.social.test; Path=/lite", true, "social.test", "/lite", 0},
        {"R=1; Domain=test", true, "test", "/", 0},
        {"R=1; Domain=evil.test", false, "", "", 0},
        {"R=1; Domain=ocial.test", false, "", "", 0},
        {"no-equals-sign", false, "", "", 0},
        {"=value", false, "", "", 0},
        {"A\x01=1", false, "", "", 0},
    };
    for (const Case& c : cases) {
        // The host is given in mixed case, while the cookie's domain is expected in lower case.
        const std::optional<HttpCookie> cookie = ParseSetCookie(c.header, "Social.Test", kNow);
        ASSERT_EQ(cookie.has_value(), c.accepted) << c.header;
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->domain, c.domain) << c.header;
        EXPECT_EQ(cookie->path, c.path) << c.header;
        EXPECT_EQ(cookie->expires.value_or(0.0), c.expires) << c.header;
    }
}

TEST(CookieStorageTest, RequestsGetTheCookiesOfTheirHostPathAndScheme)
{
    // Without a keychain the storage still keeps cookies for its own lifetime.
    CookieStorage storage(nullptr);
    // A=2 names no Path and gets "/", which is why it also goes to /literal below. OLD expires at
    // the moment it is set.
    storage.SetCookiesFromResponse("https://social.test/lite/login",
                                   {"S=1; Path=/lite; Secure", "A=2", "OLD=3; Max-Age=0"}, kNow);
    storage.SetCookiesFromResponse("https://elsewhere.test/", {"E=4"}, kNow);
    EXPECT_EQ(storage.CookieHeaderForUrl("https://social.test/lite/page", kNow), "S=1; A=2");
    EXPECT_EQ(storage.CookieHeaderForUrl("http://social.test/lite/page", kNow), "A=2") << "secure only over https";
    EXPECT_EQ(storage.CookieHeaderForUrl("https://social.test/literal", kNow), "A=2") << "a path is a whole segment";
    EXPECT_EQ(storage.CookieHeaderForUrl("https://sub.social.test/", kNow), "A=2");
    // "notsocial.test" ends in the same letters but not at a dot, so it is a different host.
    EXPECT_EQ(storage.CookieHeaderForUrl("https://notsocial.test/", kNow), "");
    // S, A and E are left.
    EXPECT_EQ(storage.Cookies(kNow).size(), 3u) << "an expired cookie deletes its slot";

    storage.SetCookiesFromResponse("https://social.test/", {"A=5"}, kNow);
    // A was first set from /lite/login and now from /, yet both have path "/" and so share one
    // slot. S stays out because its path is /lite.
    EXPECT_EQ(storage.CookieHeaderForUrl("https://social.test/", kNow), "A=5") << "the same slot is replaced";
    storage.SetCookiesFromResponse("https://social.test/", {"T=1; Max-Age=10"}, kNow);
    // T ends at kNow + 10, one second before this request.
    EXPECT_EQ(storage.CookieHeaderForUrl("https://social.test/", kNow + 11), "A=5") << "expired cookies are not sent";
}

TEST(CookieStorageTest, CookiesLiveInTheOwnerOnlyKeychainAcrossLaunches)
{
    ScratchFolder device;
    // The device folder is a process-wide setting, so it is cleared again at the end, before the
    // scratch folder goes.
    DeviceFolder::Set(device.Path().c_str());
    {
        // The first storage is gone before the second is made, so the cookie can only come from
        // the keychain.
        CookieStorage storage(std::make_shared<Keychain>());
        storage.SetCookiesFromResponse("https://social.test/", {"JSESSIONID=very-secret-value; Max-Age=600"}, kNow);
    }
    CookieStorage again(std::make_shared<Keychain>());
    EXPECT_EQ(again.CookieHeaderForUrl("https://social.test/", kNow), "JSESSIONID=very-secret-value");
    const std::string item = Keychain().ItemPath(CookieStorage::kKeychainService, CookieStorage::kKeychainAccount);
    EXPECT_EQ(ServiceFiles::GetMode(item), 0600);
    // Nowhere else on the device.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device.Path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().string(), item);
        }
    }

    // A stored jar that does not read starts empty (logged), entries that are no cookie are skipped.
    std::vector<HttpCookie> cookies;
    EXPECT_FALSE(CookieStorage::Deserialize("{", cookies));
    // Of the three entries the second has a number for a name and the third is no object. The
    // first is kept although it gives neither path nor expiry.
    ASSERT_TRUE(CookieStorage::Deserialize(R"([{"Name": "A", "Value": "1", "Domain": "d"}, {"Name": 3}, 7])", cookies));
    EXPECT_EQ(cookies.size(), 1u);
    DeviceFolder::Set(nullptr);
}

TEST(UbiquityContainerTest, OnlyContainersTheDeviceHasAndPlainNamesAnswer)
{
    ScratchFolder device;
    DeviceFolder::Set(device.Path().c_str());
    // Asking for a container does not create it; a missing one answers with an empty string.
    EXPECT_EQ(UbiquityContainer::URLForUbiquityContainerIdentifier("test1"), "");
    ASSERT_TRUE(UbiquityContainer::CreateContainer("test1"));
    EXPECT_EQ(UbiquityContainer::URLForUbiquityContainerIdentifier("test1"), device / "Ubiquity/test1");
    // These names would lead out of the container folder, nest below it or name the folder itself.
    for (const char* name : {"..", "../test1", "a/b", ""})
        EXPECT_FALSE(UbiquityContainer::CreateContainer(name)) << name;
    DeviceFolder::Set(nullptr);
}
