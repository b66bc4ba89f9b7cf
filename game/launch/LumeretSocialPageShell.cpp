/*
 * Shows one social page at a time as a table screen on the parent view and follows its links. Open
 * builds the screen and listens for its link notification, Link filters the address and queues the
 * next Open, and that replaces the old screen. The loaded and failed callbacks only write to the
 * console.
 */
#include "game/launch/LumeretSocialPageShell.h"

#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/records/LMUIDescription.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"

#include "core/base/GameConsole.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/View.h"

#include <algorithm>

namespace {

constexpr float kPanelWidth = 320.0f;

// A page of the social root: a plain relative name ending ".luid".
bool IsSocialPage(const std::string& url)
{
    // "friends.luid" passes. ".luid" alone is too short, "friends.luid?a=1" has the wrong ending,
    // and a colon, slash or ".." would let a link lead away from the social root.
    return url.size() > 5 && url.compare(url.size() - 5, 5, ".luid") == 0 && url.find(':') == std::string::npos &&
           url.find('/') == std::string::npos && url.find("..") == std::string::npos;
}

}  // namespace

LumeretSocialPageShell::LumeretSocialPageShell(View& parent, const std::string& page) : parent_(parent)
{
    // Plain joining: "profile" becomes the root followed by "profile.luid", with no separator
    // added, so the root must bring its own.
    Open(LMSocialHost::SocialRoot() + page + ".luid");
}

LumeretSocialPageShell::~LumeretSocialPageShell()
{
    // The observer's lambda holds this, so it has to go before the shell does.
    NotificationCenter::Default().RemoveObserver(this);
    if (screen_) {
        screen_->WillDealloc();
        screen_->GetView()->RemoveFromSuperview();
    }
}

void LumeretSocialPageShell::Open(const std::string& url)
{
    NotificationCenter& centre = NotificationCenter::Default();
    // Without this, every page opened would add another observer, and one tap would then call Link
    // several times.
    centre.RemoveObserver(this);
    if (screen_) {
        screen_->WillDealloc();
        screen_->GetView()->RemoveFromSuperview();
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social page %s requested", url.c_str());
    auto page = std::make_shared<LMUIDescription>(url, 10, 0);
    screen_ = std::make_shared<LMGenericTableViewController>(page, nullptr, this, std::string(), std::string(), false);
    const Rect bounds = parent_.Bounds();
    // On a parent 1024 wide the panel is 320 wide at x = (1024 - 320) * 0.5 = 352. On one 300 wide
    // it takes all 300 at x = 0.
    const float width = std::min(kPanelWidth, bounds.width);
    screen_->GetView()->SetFrame({(bounds.width - width) * 0.5f, 0.0f, width, bounds.height});
    screen_->GetView()->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN |
                                            View::AUTORESIZE_FLEXIBLE_RIGHT_MARGIN | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    parent_.AddSubview(screen_->GetView());
    centre.AddObserver(this, LMGenericTableViewController::kTableLinkNotification, nullptr,
                       [this](const Notification& notification) {
                           // The type is tested before get, which throws when the JSON value is
                           // not a string.
                           if (notification.userInfo.is_object() && notification.userInfo.contains("url") &&
                               notification.userInfo["url"].is_string())
                               Link(notification.userInfo["url"].get<std::string>());
                       });
}

void LumeretSocialPageShell::Link(const std::string& url)
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] tablelink %s", url.c_str());
    if (!IsSocialPage(url))
        return;
    // Not while the screen that posted is still delivering its notification.
    const std::string next = LMSocialHost::SocialRoot() + url;
    // The address is captured by value because the notification's own string may be gone when the
    // task runs.
    MainQueue::Shared().Post([this, next] { Open(next); });
}

void LumeretSocialPageShell::GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen)
{
    const auto& page = screen.Page();
    int rows = 0;
    // The page test sits in the loop condition, so a screen without a page logs 0 rows instead of
    // failing.
    for (int g = 0; page && g < page->NumberOfGroups(); ++g)
        rows += page->ItemsInGroup(g);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social page %s loaded: \"%s\", %d rows",
                    page ? page->Url().c_str() : "", screen.Title().c_str(), rows);
}

void LumeretSocialPageShell::GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen)
{
    // The failed screen stays on the parent; nothing is retried or closed here.
    gConsole.PrintErrorf(CHANNEL_ENGINE, "[Lumeret] social page %s could not be loaded",
                         screen.Page() ? screen.Page()->Url().c_str() : "");
}
