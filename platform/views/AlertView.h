#pragma once
// AlertView: a modal message box over everything on the layer: an optional
// title, a message and a row of buttons (a cancel button first, then the
// others). A button tap dismisses it with that button's index; a box
// without buttons stays until dismissed from code. The delegate hears of
// the dismissal after the box is gone.
//
// Main thread.

#include "platform/views/View.h"

#include <memory>
#include <string>
#include <vector>

class AlertView;
class Label;
class ViewLayer;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void AlertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) = 0;
};

class AlertView : public View {
public:
    // cancelButton empty: no cancel button.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButton,
              std::vector<std::string> otherButtons = {});

    // Shows the box on the layer, over all its views.
    void Show(ViewLayer& layer);
    bool IsVisible() const { return Superview() != nullptr; }
    // Takes the box away as if the button was tapped (the delegate hears of it).
    void DismissWithClickedButtonIndex(int index, bool animated);
    // Clears the delegate (a delegate that goes away before the box).
    void SetDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }

    const std::string& Title() const { return title_; }
    const std::string& Message() const { return message_; }
    size_t ButtonCount() const { return buttonTitles_.size(); }
    // The button's centre in layer points (for scripted taps); (0, 0) without it.
    Point ButtonCenter(int index) const;

protected:
    void LayoutSubviews() override;

private:
    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_;
    std::vector<std::string> buttonTitles_;
    std::shared_ptr<View> box_;
    std::vector<std::shared_ptr<View>> buttons_;
};
