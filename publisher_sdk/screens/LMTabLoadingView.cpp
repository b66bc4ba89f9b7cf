/*
 * Puts up the loading cover and starts its spinner in the constructor; the destructor stops it
 * through Cleanup, which an owner may also call earlier.
 */
#include "publisher_sdk/screens/LMTabLoadingView.h"

#include "publisher_sdk/screens/LMActivityIndicatorView.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

LMTabLoadingView::LMTabLoadingView(const Rect& frame) : View(frame)
{
    SetAutoresizingMask(AUTORESIZE_FLEXIBLE_WIDTH | AUTORESIZE_FLEXIBLE_HEIGHT);
    SetBackgroundColor(LMThemeLookups::BackgroundImageInTheme() ? Color::Clear()
                                                                : LMThemeLookups::MasterTableBackgroundColour());
    SetAlpha(1.0f);
    spinner_ = std::make_shared<LMMarlixActivityIndicatorView>(Rect{0, 0, 320, 320});
    // A 40-point square whose corner is at 160 - 20 = 140 has its centre at 160.
    spinner_->SetFrame({160.0f - 20.0f, 160.0f - 20.0f, 40.0f, 40.0f});
    AddSubview(spinner_);
    spinner_->StartAnimating();
}

LMTabLoadingView::~LMTabLoadingView()
{
    Cleanup();
}

void LMTabLoadingView::Cleanup()
{
    spinner_->StopAnimating();
}
