#pragma once
// The social page the player asked for at launch (tessary --social-page):
// one page of the SDK's social host shown as the SDK's table screen over the
// game, in a panel 320 points wide in the middle of the screen. A row or
// button that leads to another page of the social root ("friends.luid")
// replaces it with that page; every other link is logged. Each step is a
// console line: "[Lumeret] social page ... loaded", "[Lumeret] tablelink ...".
//
// Main thread.

#include "publisher_sdk/screens/LMMainNavControllerInterface.h"

#include <memory>
#include <string>

class LMGenericTableViewController;
class View;

class LumeretSocialPageShell : public LMMainNavControllerInterface {
public:
    // Shows "<social root><page>.luid" on the view (the window's root view).
    LumeretSocialPageShell(View& parent, const std::string& page);
    ~LumeretSocialPageShell() override;
    LumeretSocialPageShell(const LumeretSocialPageShell&) = delete;
    LumeretSocialPageShell& operator=(const LumeretSocialPageShell&) = delete;

    void GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) override;
    void LoadUiDescription() override {}
    void PopViewWithAnimation(int) override {}

private:
    void Open(const std::string& url);
    void Link(const std::string& url);

    View& parent_;
    std::shared_ptr<LMGenericTableViewController> screen_;
};
