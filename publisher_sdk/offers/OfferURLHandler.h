#pragma once
// How an offer link is opened: as the store's product sheet (links that
// carry a store id), in the embedded web view (other links), or, after the
// player confirmed the leave-the-game dialog, by the system outside the
// game. The outcome is the notification "openUrlCompleted" (no sender; user
// info {"opened": bool, "activationData": the dictionary passed, absent when
// none}); "opened" is true only when something was really presented: the
// sheet, the web view, or a link the system said it opened.
//
//   link                                    embedded  path taken
//   store web host with id<digits>          true      product sheet (fallback: dialog, store form)
//   store web host without id               true      embedded web view
//   apps host with appId=<digits>           true      product sheet
//   anything else                           true      embedded web view
//   any                                     false     dialog (store form when the link is a store link)
//
// "lumeret-http" and "offers-http" in a link are read as "http" first; one
// followed by ":" and a whole http(s) address ("offers-http:https://...")
// stands for that address, so an https link stays https.
// The hosts are OffersTelemetryHosts::Current()'s (store web host, apps host).
//
// Main thread.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

class AlertView;
class ThemeBundle;

class OfferURLHandlerDelegate {
public:
    virtual ~OfferURLHandlerDelegate() = default;
    // True when the sheet is shown or already showing.
    virtual bool DisplayModalAppStoreForId(const std::string& storeId) = 0;
    // True when the link was taken.
    virtual bool DisplayEmbeddedWebViewForUrlString(const std::string& url, uint32_t orientationMask,
                                                    const nlohmann::json& activationData) = 0;
};

// What asks the player and opens outside the game (platform services by default).
class OfferExternalOpener {
public:
    virtual ~OfferExternalOpener() = default;
    // Shows the dialog; the answer comes back through OfferURLHandler::DialogAnswered.
    virtual void ShowLeavingApplicationDialog(const std::string& title, const std::string& message,
                                              const std::string& cancel, const std::string& okay) = 0;
    // True when the system opened the link.
    virtual bool OpenExternalURL(const std::string& url) = 0;
};

class OfferURLHandler {
public:
    static constexpr const char* kOpenUrlCompletedNotification = "openUrlCompleted";

    // Store id extraction (none: std::nullopt; the empty string is a value).
    static std::optional<std::string> AppStoreIdFromStandardUrl(const std::string& url);
    static std::optional<std::string> AnyStoreIdFromAffiliateServerUrl(const std::string& url);
    static std::optional<std::string> AppStoreIdFromAffiliateServerUrl(const std::string& url);
    static std::optional<std::string> AppStoreIdFromUrl(const std::string& url);
    static bool UrlHasAppStoreId(const std::string& url);
    // Every "lumeret-http" and then every "offers-http" replaced by "http"
    // (or dropped with its ":" before a whole http(s) address).
    static std::string NormalizedLink(const std::string& url);
    // Whether a link may be opened at all: after NormalizedLink its scheme is
    // http or https with a host, or the store's (itms, itms-apps), and it holds
    // no control character. A feed's other links (file, javascript, data, a
    // bare path, a header smuggled in with CR/LF) are never opened or shown.
    static bool IsOpenableLink(const std::string& url);

    // bundleName: the offers theme (its texts name the dialog's strings).
    OfferURLHandler(OfferURLHandlerDelegate* delegate, std::string bundleName, OfferExternalOpener* opener);
    ~OfferURLHandler();

    void SetDelegate(OfferURLHandlerDelegate* delegate) { delegate_ = delegate; }

    // {"url", "embedded", "orientationMask", "activationData"}; a missing or
    // wrong "embedded" or "orientationMask" counts as false or 0.
    void OpenURLWithDictionary(const nlohmann::json& dictionary);
    // A link that is not openable is refused with a warning and reported as
    // not opened.
    void OpenURL(const std::string& url, bool embedded, uint32_t orientationMask, const nlohmann::json& activationData);
    void PostOpenUrlCompleted(bool opened, const nlohmann::json& activationData);

    // The dialog's answer: button 1 is "Okay", any other cancels.
    void DialogAnswered(int buttonIndex);
    // The system dismissed the dialog: the pending link is forgotten, nothing posted.
    void DialogCancelledBySystem();

    const std::optional<std::string>& PendingExternalUrl() const { return externalUrlString_; }
    // Expires when the handler goes (for work queued to it).
    std::weak_ptr<bool> AliveToken() const { return alive_; }

private:
    void ShowLeavingApplicationDialog(bool appStore);

    OfferURLHandlerDelegate* delegate_;
    std::string bundleName_;
    OfferExternalOpener* opener_;
    std::optional<std::string> externalUrlString_;
    nlohmann::json activationData_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
