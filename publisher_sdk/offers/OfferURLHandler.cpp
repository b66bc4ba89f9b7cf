/*
 * Classifies offer links, extracts store ids from them and routes each link to the store sheet,
 * the embedded web view or the leave-the-game dialog. OpenURL first refuses what IsOpenableLink
 * rejects, then works on the normalized link and tries the delegate when the link is embedded. If
 * that does not take it, the link and its activation data are kept as pending until DialogAnswered
 * or DialogCancelledBySystem clears them. Results go out through PostOpenUrlCompleted, except for
 * a dialog the system cancelled.
 */
#include "publisher_sdk/offers/OfferURLHandler.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMUrlStrings.h"

#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <cctype>

namespace {

// Works byte by byte and keeps the length, so positions found in the lowered copy also fit the
// original string; id extraction and NormalizedLink depend on that.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool ContainsCaseless(const std::string& text, const std::string& part)
{
    // An empty part never matches. A plain find would report it at position 0, and an empty host
    // setting would then claim every link.
    return !part.empty() && Lower(text).find(Lower(part)) != std::string::npos;
}

// The pointer refers into the object and is valid only while that object lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool BeginsWithHttp(const std::string& text)
{
    return text.rfind("http", 0) == 0;
}

}  // namespace

// --- Store ids ----------------------------------------------------------------------------------------------------

std::optional<std::string> OfferURLHandler::AppStoreIdFromStandardUrl(const std::string& url)
{
    // Three outcomes: none when the store web host does not occur in the link, an empty string
    // when it does but no id follows, otherwise the digits.
    if (url.empty() || !ContainsCaseless(url, OffersTelemetryHosts::Current().appStoreWebHost))
        return std::nullopt;
    // "id" followed by digits, any case; the first match's digits.
    const std::string lower = Lower(url);
    // An "id" without digits is skipped: in "/app/video/id123?mt=8" the one inside "video" is
    // followed by "e", so the search moves on and returns "123".
    for (size_t at = lower.find("id"); at != std::string::npos; at = lower.find("id", at + 1)) {
        size_t end = at + 2;
        while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end])))
            ++end;
        if (end > at + 2)
            return url.substr(at + 2, end - at - 2);
    }
    return std::string();
}

std::optional<std::string> OfferURLHandler::AnyStoreIdFromAffiliateServerUrl(const std::string& url)
{
    if (!ContainsCaseless(url, OffersTelemetryHosts::Current().AppsHost()))
        return std::nullopt;
    const auto params = LMUrlStrings::ParamDictionaryFromUrlString(url);
    if (!params)
        return std::nullopt;
    const auto found = params->find("appId");
    if (found == params->end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> OfferURLHandler::AppStoreIdFromAffiliateServerUrl(const std::string& url)
{
    auto id = AnyStoreIdFromAffiliateServerUrl(url);
    // An appId value starting with "http" is an address rather than a store id. Unlike the
    // standard form, this one never returns an empty string.
    if (!id || id->empty() || BeginsWithHttp(*id))
        return std::nullopt;
    return id;
}

std::optional<std::string> OfferURLHandler::AppStoreIdFromUrl(const std::string& url)
{
    // Even an empty id ends the search here, so a store link without digits is still recognised as
    // a store link and the affiliate form is not tried.
    if (auto id = AppStoreIdFromStandardUrl(url))
        return id;
    return AppStoreIdFromAffiliateServerUrl(url);
}

bool OfferURLHandler::UrlHasAppStoreId(const std::string& url)
{
    const auto id = AppStoreIdFromUrl(url);
    return id && !id->empty() && !BeginsWithHttp(*id);
}

std::string OfferURLHandler::NormalizedLink(const std::string& url)
{
    std::string link = url;
    for (const std::string marker : {"lumeret-http", "offers-http"}) {
        for (size_t at = Lower(link).find(marker); at != std::string::npos; at = Lower(link).find(marker, at)) {
            // "offers-http:https://host" carries a whole address: it is used as
            // it is, so an https link never turns into an http one.
            const std::string rest = Lower(link.substr(at + marker.size(), 9));
            if (rest.rfind(":https://", 0) == 0 || rest.rfind(":http://", 0) == 0) {
                link.erase(at, marker.size() + 1);
            } else {
                link.replace(at, marker.size(), "http");
                at += 4;
            }
        }
    }
    return link;
}

bool OfferURLHandler::IsOpenableLink(const std::string& url)
{
    // Checks the same normalized form that OpenURL goes on to open, so the link judged and the
    // link opened are identical.
    const std::string link = NormalizedLink(url);
    if (std::any_of(link.begin(), link.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    const size_t colon = link.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = Lower(link.substr(0, colon));
    if (scheme == "itms" || scheme == "itms-apps")
        return link.size() > colon + 1;
    if (scheme != "http" && scheme != "https")
        return false;
    // "//" and a host before any path, query or fragment.
    return link.compare(colon + 1, 2, "//") == 0 && link.size() > colon + 3 &&
           std::string("/?#").find(link[colon + 3]) == std::string::npos;
}

// --- Opening ------------------------------------------------------------------------------------------------------

OfferURLHandler::OfferURLHandler(OfferURLHandlerDelegate* delegate, std::string bundleName, OfferExternalOpener* opener)
    : delegate_(delegate), bundleName_(std::move(bundleName)), opener_(opener)
{
}

// Releases alive_, which expires the weak tokens handed out by AliveToken. A link still pending is
// dropped without a notification.
OfferURLHandler::~OfferURLHandler() = default;

void OfferURLHandler::OpenURLWithDictionary(const nlohmann::json& dictionary)
{
    // A non-object is ignored without a notification. An object without a text "url" goes on with
    // an empty link, which OpenURL refuses and reports as not opened.
    if (!dictionary.is_object())
        return;
    const nlohmann::json* url = Member(dictionary, "url");
    const nlohmann::json* embedded = Member(dictionary, "embedded");
    const nlohmann::json* mask = Member(dictionary, "orientationMask");
    const nlohmann::json* data = Member(dictionary, "activationData");
    std::string link;
    if (url && url->is_string())
        link = url->get<std::string>();
    bool embed = false;
    if (embedded && embedded->is_boolean())
        embed = embedded->get<bool>();
    uint32_t orientationMask = 0;
    // The sign is checked before the unsigned conversion, so -1 gives 0. The cast keeps the low 32
    // bits: 4294967298 becomes 2.
    if (mask && mask->is_number_integer() && mask->get<int64_t>() >= 0)
        orientationMask = uint32_t(mask->get<uint64_t>());
    OpenURL(link, embed, orientationMask, data ? *data : nlohmann::json());
}

void OfferURLHandler::OpenURL(const std::string& url, bool embedded, uint32_t orientationMask,
                              const nlohmann::json& activationData)
{
    if (!IsOpenableLink(url)) {
        LMLog("[OffersAPI] WARNING: refusing an offer link that cannot be opened (%zu bytes)", url.size());
        PostOpenUrlCompleted(false, activationData);
        return;
    }
    const std::string link = NormalizedLink(url);
    const std::optional<std::string> id = AppStoreIdFromUrl(link);
    // An empty id means a store link with no product to show, so it takes the web view branch. A
    // sheet or web view that the delegate declines falls through to the dialog.
    if (id && !id->empty()) {
        if (embedded && delegate_ && delegate_->DisplayModalAppStoreForId(*id)) {
            PostOpenUrlCompleted(true, activationData);
            return;
        }
    } else if (embedded && delegate_ &&
               delegate_->DisplayEmbeddedWebViewForUrlString(link, orientationMask, activationData)) {
        PostOpenUrlCompleted(true, activationData);
        return;
    }
    // Stored before the dialog is shown, because without an opener DialogAnswered runs inside that
    // call and would return early if nothing were pending. Only one link is held; a later one
    // replaces it.
    externalUrlString_ = link;
    activationData_ = activationData;
    // True for an empty id as well, so a store link without digits still gets the store wording.
    ShowLeavingApplicationDialog(id.has_value());
}

void OfferURLHandler::PostOpenUrlCompleted(bool opened, const nlohmann::json& activationData)
{
    nlohmann::json info = {{"opened", opened}};
    // Null data is left out, so observers must expect the key to be absent.
    if (!activationData.is_null())
        info["activationData"] = activationData;
    NotificationCenter::Default().Post(kOpenUrlCompletedNotification, nullptr, std::move(info));
}

void OfferURLHandler::ShowLeavingApplicationDialog(bool appStore)
{
    // Looks the texts up by the handler's own bundle name, independent of the manager's active
    // theme; a missing text shows as kUnknownText.
    const OfferTheme theme(bundleName_);
    const std::string title = theme.LocalizedString("ExternalLink-Dialog-Title");
    const std::string message =
        theme.LocalizedString(appStore ? "ExternalLink-Dialog-Appstore" : "ExternalLink-Dialog-Safari");
    if (opener_)
        opener_->ShowLeavingApplicationDialog(title, message, theme.LocalizedString("Cancel"),
                                              theme.LocalizedString("Okay"));
    else
        DialogAnswered(0);
}

void OfferURLHandler::DialogAnswered(int buttonIndex)
{
    // A second answer, or one after a system cancel, finds nothing pending and posts nothing.
    if (!externalUrlString_)
        return;
    // Copied and cleared before opening and posting, so an observer that starts another link from
    // the notification does not have its new pending link wiped here.
    const std::string url = *externalUrlString_;
    const nlohmann::json data = activationData_;
    externalUrlString_.reset();
    activationData_ = nullptr;
    // Opened only when the system says it opened the link.
    const bool opened = buttonIndex == 1 && opener_ && opener_->OpenExternalURL(url);
    PostOpenUrlCompleted(opened, data);
}

void OfferURLHandler::DialogCancelledBySystem()
{
    externalUrlString_.reset();
    activationData_ = nullptr;
}
