#pragma once
// TermsUIButton: a button whose title is drawn by a stroked label (its text
// overlay) instead of its own title label, so the title keeps an outline
// over any background. The overlay follows the title and the title colour
// of the button's state.
//
// Main thread.

#include "platform/views/Button.h"
#include "platform/views/Label.h"

#include <memory>

class TermsUIButton : public Button {
public:
    // initWithCoder:: the overlay takes the title label's frame and font, no
    // stroke, centred text; the title label leaves the view tree.
    explicit TermsUIButton(const Rect& frame = Rect());

    Label& TextOverlay() { return *textOverlay_; }
    void SetTitle(const std::string& title, State state) override;
    // Sizes the overlay to its text (plus one point) round its centre and
    // gives it the title label's current colour.
    void UpdateOverlayFromTitle();

protected:
    void LayoutSubviews() override;

private:
    std::shared_ptr<Label> textOverlay_;
};

// UILabel(Truncation): the text does not fit the label's height when
// measured at its width.
bool IsTruncated(const Label& label);
// Shrinks the font a point at a time (not below 4) until the text fits, then
// one point more when it shrank at all.
void AutoShrink(Label& label);
