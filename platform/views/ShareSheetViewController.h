#pragma once
// ShareSheetViewController: the platform's share sheet for a social network
// account (the tweet sheet). It shows the account it posts as, the text
// (editable, at most kMaxTextBytes), the attached link, Cancel and Post. Post
// sends the share from a thread of its own as a form POST to the account
// type's service address (SocialAccounts.h):
//
//   account=<user name>&status=<text>&url=<link>
//
// and tells the completion handler on the main queue: RESULT_DONE once the
// service took it (a 2xx answer), RESULT_FAILED when it did not (no address,
// no answer, another status; the reason logged), RESULT_CANCELLED for
// Cancel. The handler runs once. A scripted tap on a button or a test's
// Post / Cancel decide, as a player does.
//
// Main thread (the POST on its own thread).

#include "platform/views/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class Button;
class Label;
class TextField;

class ShareSheetViewController : public ViewController {
public:
    enum Result : int { RESULT_CANCELLED = 0, RESULT_DONE = 1, RESULT_FAILED = 2 };
    static constexpr size_t kMaxTextBytes = 280;

    // type: the account type ("twitter").
    explicit ShareSheetViewController(std::string type);
    ~ShareSheetViewController() override;

    // Whether a share can be sent: an account of the type on the device and a service to post to.
    static bool CanSendForType(const std::string& type);

    // False when the text is longer than kMaxTextBytes (nothing changes).
    bool SetInitialText(const std::string& text);
    void AddUrl(const std::string& url) { url_ = url; }
    void SetCompletionHandler(std::function<void(Result)> handler) { completion_ = std::move(handler); }

    const std::string& Text() const;
    const std::string& Url() const { return url_; }
    // The account it posts as: the device's first of the type ("" when none).
    const std::string& Account() const { return account_; }
    bool IsSending() const { return sending_; }

    // The player's choices.
    void Post();
    void Cancel();
    Button& PostButton();
    Button& CancelButton();

protected:
    void LoadView() override;

private:
    void Finish(Result result);

    std::string type_;
    std::string account_;
    std::string initialText_;
    std::string url_;
    std::function<void(Result)> completion_;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<Button> postButton_;
    std::shared_ptr<Button> cancelButton_;
    bool sending_ = false;
    bool finished_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
