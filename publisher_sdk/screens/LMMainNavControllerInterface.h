#pragma once
// LMMainNavControllerInterface: what a table screen asks of the navigation
// shell that shows it. The shell carries out the links the screen posts
// ("tablelink"); the screen tells it about loads, failures and the back
// button. The optional operations do nothing unless a shell overrides them.
//
// Main thread.

class LMGenericTableViewController;

class LMMainNavControllerInterface {
public:
    virtual ~LMMainNavControllerInterface() = default;
    virtual void GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen) = 0;
    virtual void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) = 0;
    // Reloads the shell's own interface description.
    virtual void LoadUiDescription() = 0;
    virtual void PopViewWithAnimation(int animation) = 0;

    virtual void GenericTableViewControllerGotBackNav() {}
    virtual void PrefetchUrlLoaded() {}
    virtual void NoPrefetchUrlsToLoad() {}
    // Drops the form values kept for a posted page.
    virtual void RemoveUrlStringFromFormModel(const char* /*url*/) {}
};
