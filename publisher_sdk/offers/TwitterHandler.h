#pragma once
// TwitterHandler: a tweet from an offer's page through the platform's share
// sheet (platform/views/ShareSheetViewController.h) as the device's Twitter
// account (platform/services/SocialAccounts.h). Without an account held it
// first asks the device for access to the Twitter accounts; once granted,
// the first account is held (for later tweets of the same handler too) and
// the request is replayed on the main queue. Refused access or no account:
// the tweet is dropped (an access error is logged as "Twitter Authorisation
// Error: ..."). The sheet is presented modally on the given controller and
// dismissed by it when it completes (sent, cancelled or failed).
//
// Main thread.

#include <memory>
#include <string>

class Image;
class ShareSheetViewController;
class ViewController;

class TwitterHandler {
public:
    static constexpr int kModePublish = 1;

    TwitterHandler();
    ~TwitterHandler();
    TwitterHandler(const TwitterHandler&) = delete;
    TwitterHandler& operator=(const TwitterHandler&) = delete;

    // The platform has the tweet sheet.
    static bool IsTwitterSupportAvailable();
    // ... and it reports that a tweet can be sent (an account and a service).
    static bool CanSendTweet();

    // Stores the four values (each may be empty or null) and starts mode 1.
    void Tweet(const std::string& text, const std::string& url, std::shared_ptr<Image> image,
               ViewController* presenter);
    void StartRequestsForMode(int mode);
    void StartRequestForCurrentMode() { StartRequestsForMode(requestMode_); }

    // The account held once access was granted ("" before).
    const std::string& Account() const { return account_; }
    const std::string& MessageText() const { return messageText_; }
    const std::string& MessageUrl() const { return messageUrl_; }
    // The sheet on screen (null when none).
    ShareSheetViewController* Sheet() const { return sheet_.get(); }

private:
    void RequestAccountAccess();
    void AccountAccessRequestFinishedWithError(const std::string& error);
    void AccountAccessRequestWasGranted(bool granted);
    void DisplayPublishToProfileDialog() { PostMessage(); }
    void PostMessage();

    int requestMode_ = 0;
    ViewController* viewControllerToPresentFrom_ = nullptr;
    std::string messageText_;
    std::string messageUrl_;
    std::shared_ptr<Image> messageImage_;
    std::string account_;
    std::shared_ptr<ShareSheetViewController> sheet_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
