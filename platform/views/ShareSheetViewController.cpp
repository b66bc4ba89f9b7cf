/*
 * Builds the share sheet and carries one share from the player's choice to a single result. The
 * view is made on demand by LoadView, and until then the text lives in initialText_. Post copies
 * what it needs, sends it from a detached thread and returns to the main queue for the outcome;
 * Cancel and early failures go straight to Finish. sending_ blocks a second choice while a request
 * runs, and finished_ blocks everything after the result.
 */
#include "platform/views/ShareSheetViewController.h"

#include "platform/views/Button.h"
#include "platform/views/Label.h"
#include "platform/views/TextField.h"
#include "platform/views/View.h"

#include "platform/services/HttpClient.h"
#include "platform/services/MainQueue.h"
#include "platform/services/SocialAccounts.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace {

constexpr float kPanelWidth = 300.0f;
constexpr float kPanelHeight = 190.0f;

// Percent-encodes each byte outside the unreserved set, so that & and = in the text cannot split
// the form's fields: "a b&c" becomes "a%20b%26c". The unsigned char keeps bytes above 127 valid
// for isalnum and for the hex index.
std::string FormEscaped(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The sheet's full-screen view: dims what lies below and keeps the panel centred.
class SheetView : public View {
public:
    explicit SheetView(std::shared_ptr<View> panel) : panel_(std::move(panel))
    {
        SetBackgroundColor(Color::Rgba(0, 0, 0, 0.5f));
        SetUserInteractionEnabled(true);
        AddSubview(panel_);
    }

protected:
    void LayoutSubviews() override
    {
        const Rect bounds = Bounds();
        // A third of the free height goes above the panel: in 480 x 320 it lands at x 90, y about
        // 43. In a view lower than the panel, max keeps its top edge visible.
        panel_->SetFrame({(bounds.width - kPanelWidth) / 2, std::max(0.0f, (bounds.height - kPanelHeight) / 3),
                          kPanelWidth, kPanelHeight});
    }

private:
    std::shared_ptr<View> panel_;
};

}  // namespace

ShareSheetViewController::ShareSheetViewController(std::string type) : type_(std::move(type))
{
    const std::vector<SocialAccount> accounts = SocialAccounts::DeviceAccountsOfType(type_);
    // The account is chosen once, here. With none on the device account_ stays empty, and Post
    // then fails without sending.
    if (!accounts.empty())
        account_ = accounts.front().username;
}

ShareSheetViewController::~ShareSheetViewController()
{
    *alive_ = false;
}

bool ShareSheetViewController::CanSendForType(const std::string& type)
{
    return !SocialAccounts::DeviceAccountsOfType(type).empty() && !SocialAccounts::ServiceAddress(type).empty();
}

bool ShareSheetViewController::SetInitialText(const std::string& text)
{
    // Counts bytes, not characters, so an accented letter in UTF-8 uses two or more of the limit.
    if (text.size() > kMaxTextBytes)
        return false;
    initialText_ = text;
    if (textField_)
        textField_->SetText(text);
    return true;
}

const std::string& ShareSheetViewController::Text() const
{
    // Once the field exists it holds the player's edits, and initialText_ is no longer the current
    // text.
    return textField_ ? textField_->Text() : initialText_;
}

void ShareSheetViewController::LoadView()
{
    auto panel = std::make_shared<View>(Rect{0, 0, kPanelWidth, kPanelHeight});
    panel->SetBackgroundColor(Color::Rgba(0.957f, 0.965f, 0.973f));
    panel->SetUserInteractionEnabled(true);
    auto title = std::make_shared<Label>(Rect{10, 8, kPanelWidth - 20, 22});
    title->SetText(account_.empty() ? "Share" : "Share as @" + account_);
    title->SetTextColor(Color::Rgba(0.125f, 0.188f, 0.282f));
    panel->AddSubview(title);
    textField_ = std::make_shared<TextField>(Rect{10, 38, kPanelWidth - 20, 64});
    textField_->SetText(initialText_);
    textField_->SetBackgroundColor(Color::White(1.0f));
    panel->AddSubview(textField_);
    auto link = std::make_shared<Label>(Rect{10, 108, kPanelWidth - 20, 20});
    // The label is given url_ only here, so a link has to be added before the view loads to be
    // shown.
    link->SetText(url_);
    link->SetTextColor(Color::Rgba(0.188f, 0.376f, 0.69f));
    panel->AddSubview(link);
    cancelButton_ = std::make_shared<Button>(Rect{10, 142, 120, 36});
    cancelButton_->SetTitle("Cancel", Control::STATE_NORMAL);
    cancelButton_->SetTitleColor(Color::White(1.0f), Control::STATE_NORMAL);
    cancelButton_->SetBackgroundColor(Color::Rgba(0.502f, 0.533f, 0.58f));
    cancelButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { Cancel(); });
    panel->AddSubview(cancelButton_);
    postButton_ = std::make_shared<Button>(Rect{kPanelWidth - 130, 142, 120, 36});
    postButton_->SetTitle("Post", Control::STATE_NORMAL);
    postButton_->SetTitleColor(Color::White(1.0f), Control::STATE_NORMAL);
    postButton_->SetBackgroundColor(Color::Rgba(0.188f, 0.502f, 0.816f));
    postButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { Post(); });
    panel->AddSubview(postButton_);
    SetView(std::make_shared<SheetView>(panel));
}

Button& ShareSheetViewController::PostButton()
{
    // Called for its effect: the buttons exist only after LoadView has run.
    GetView();
    return *postButton_;
}

Button& ShareSheetViewController::CancelButton()
{
    GetView();
    return *cancelButton_;
}

void ShareSheetViewController::Post()
{
    if (sending_ || finished_)
        return;
    const std::string service = SocialAccounts::ServiceAddress(type_);
    if (account_.empty() || service.empty()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "[ShareSheet] no %s account or service to post to", type_.c_str());
        Finish(RESULT_FAILED);
        return;
    }
    sending_ = true;
    // Post may be called before the view is loaded. Both buttons are made together, so one check
    // serves for both.
    if (postButton_) {
        postButton_->SetEnabled(false);
        cancelButton_->SetEnabled(false);
    }
    const std::string body =
        "account=" + FormEscaped(account_) + "&status=" + FormEscaped(Text()) + "&url=" + FormEscaped(url_);
    std::weak_ptr<bool> alive = alive_;
    // The thread works on its own copies and only passes this along, since the sheet may be
    // destroyed during the request.
    std::thread([this, alive, service, body] {
        const HttpAnswer answer = HttpClient::Post(service, body, "application/x-www-form-urlencoded", HttpLimits{});
        MainQueue::Shared().Post([this, alive, answer] {
            // alive_ is the only lasting owner of the flag, so an expired pointer means the sheet
            // is gone and this must not be touched.
            if (alive.expired())
                return;
            sending_ = false;
            if (answer.result != HttpResult::Ok)
                gConsole.PrintWarningf(CHANNEL_ENGINE, "[ShareSheet] the share was not taken (%s, status %ld)",
                                       HttpResultName(answer.result), answer.status);
            Finish(answer.result == HttpResult::Ok ? RESULT_DONE : RESULT_FAILED);
        });
    }).detach();
}

void ShareSheetViewController::Cancel()
{
    // A request under way cannot be called back, so cancelling is ignored until its answer decides
    // the result.
    if (sending_ || finished_)
        return;
    Finish(RESULT_CANCELLED);
}

void ShareSheetViewController::Finish(Result result)
{
    if (finished_)
        return;
    // Set before the handler runs, so a Post or Cancel made from inside it does nothing.
    finished_ = true;
    // The handler may let the sheet go: it stays alive until the call returns.
    const std::shared_ptr<ViewController> hold = shared_from_this();
    if (completion_) {
        // Moved to a local, so whatever the handler captured is released when this block ends,
        // while hold still keeps the sheet alive.
        const std::function<void(Result)> completion = std::move(completion_);
        completion(result);
    }
}
