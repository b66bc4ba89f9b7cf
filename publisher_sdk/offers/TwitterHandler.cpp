/*
 * Sends a tweet through the platform's share sheet. Tweet stores the message and starts a request;
 * with no account held, the request first asks for access and is then replayed from the main
 * queue, reading the stored mode and message again. A second Tweet made before that replay
 * therefore replaces the first one's text, link and presenter. Callbacks that may run after the
 * handler is gone hold a weak reference to alive_ and do nothing once it has expired.
 */
#include "publisher_sdk/offers/TwitterHandler.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/services/SocialAccounts.h"
#include "platform/views/ShareSheetViewController.h"
#include "platform/views/ViewController.h"

TwitterHandler::TwitterHandler() = default;

// The sheet's completion handler captures this, so it is taken off a sheet still held here. Queued
// callbacks are stopped by alive_ expiring with the members.
TwitterHandler::~TwitterHandler()
{
    *alive_ = false;
    if (sheet_)
        sheet_->SetCompletionHandler(nullptr);
}

bool TwitterHandler::IsTwitterSupportAvailable()
{
    return true;
}

bool TwitterHandler::CanSendTweet()
{
    return IsTwitterSupportAvailable() && ShareSheetViewController::CanSendForType(SocialAccounts::kTwitter);
}

void TwitterHandler::Tweet(const std::string& text, const std::string& url, std::shared_ptr<Image> image,
                           ViewController* presenter)
{
    messageText_ = text;
    messageUrl_ = url;
    messageImage_ = std::move(image);
    viewControllerToPresentFrom_ = presenter;
    StartRequestsForMode(kModePublish);
}

void TwitterHandler::StartRequestsForMode(int mode)
{
    if (!IsTwitterSupportAvailable())
        return;
    // Kept before the account check, because the replay after access is granted reads the mode
    // from here.
    requestMode_ = mode;
    if (account_.empty()) {
        RequestAccountAccess();
        return;
    }
    if (mode == kModePublish)
        DisplayPublishToProfileDialog();
}

void TwitterHandler::RequestAccountAccess()
{
    std::weak_ptr<bool> alive = alive_;
    SocialAccounts::RequestAccess(SocialAccounts::kTwitter, [this, alive](bool granted, const std::string& error) {
        if (alive.expired())
            return;
        if (!error.empty())
            AccountAccessRequestFinishedWithError(error);
        else
            AccountAccessRequestWasGranted(granted);
    });
}

void TwitterHandler::AccountAccessRequestFinishedWithError(const std::string& error)
{
    LMErrorLog("Twitter Authorisation Error: %.200s", error.c_str());
}

void TwitterHandler::AccountAccessRequestWasGranted(bool granted)
{
    if (!granted) {
        LMDebugLog("[TwitterHandler] access to the Twitter accounts refused: the tweet is dropped");
        return;
    }
    const std::vector<SocialAccount> accounts = SocialAccounts::AccountsOfType(SocialAccounts::kTwitter);
    if (accounts.empty()) {
        LMDebugLog("[TwitterHandler] no Twitter account on the device: the tweet is dropped");
        return;
    }
    account_ = accounts.front().username;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            StartRequestForCurrentMode();
    });
}

void TwitterHandler::PostMessage()
{
    ViewController* presenter = viewControllerToPresentFrom_;
    // While a sheet is held, a new request ends here, so there is one sheet at a time.
    if (!presenter || !CanSendTweet() || sheet_)
        return;
    auto sheet = std::make_shared<ShareSheetViewController>(SocialAccounts::kTwitter);
    if (!messageUrl_.empty())
        sheet->AddUrl(messageUrl_);
    std::string text = messageText_;
    if (text.size() > ShareSheetViewController::kMaxTextBytes) {
        // Cut at a character's start, never inside one.
        size_t cut = ShareSheetViewController::kMaxTextBytes;
        // The loop looks at the first byte to be dropped. If it continues a character (binary
        // 10xxxxxx), the cut moves back until it stands on the lead byte. For a three-byte
        // character starting one byte before the limit, it moves back by one and the whole
        // character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    sheet->SetInitialText(text);
    std::weak_ptr<bool> alive = alive_;
    sheet->SetCompletionHandler([this, alive, presenter](ShareSheetViewController::Result result) {
        if (alive.expired())
            return;
        LMDebugLog("[TwitterHandler] the tweet sheet ended: %s",
                   result == ShareSheetViewController::RESULT_DONE        ? "sent"
                   : result == ShareSheetViewController::RESULT_CANCELLED ? "cancelled"
                                                                          : "not sent");
        presenter->DismissViewController(true, nullptr);
        // The sheet may be the caller: it goes on the next pass.
        MainQueue::Shared().Post([sheet = std::move(sheet_)] {});
    });
    if (!presenter->PresentViewController(sheet, true, nullptr)) {
        LMErrorLog("[TwitterHandler] the tweet sheet has no screen to show on");
        return;
    }
    // Held only once presentation has succeeded: a sheet kept after a failure would block later
    // tweets at the check above.
    sheet_ = std::move(sheet);
}
