#pragma once
// Button: a control with a title, a title colour and a background image per
// state (normal, highlighted, disabled; a state without its own value shows
// the normal one). The title is drawn by the button's title label, centred
// over the button.
//
// Main thread.

#include "platform/views/Control.h"
#include "platform/views/Image.h"
#include "platform/views/Label.h"

#include <map>
#include <memory>
#include <string>

class Button : public Control {
public:
    explicit Button(const Rect& frame = Rect());

    virtual void SetTitle(const std::string& title, State state);
    std::string TitleForState(State state) const;
    void SetTitleColor(const Color& color, State state);
    Color TitleColorForState(State state) const;
    void SetBackgroundImage(std::shared_ptr<Image> image, State state);
    std::shared_ptr<Image> BackgroundImageForState(State state) const;
    // The title and its colour in the current state.
    std::string CurrentTitle() const { return TitleForState(GetState()); }
    Color CurrentTitleColor() const { return TitleColorForState(GetState()); }

    // The label that shows the title (kept up to date at each layout).
    Label& TitleLabel() { return *titleLabel_; }
    const std::shared_ptr<Label>& TitleLabelRef() const { return titleLabel_; }

protected:
    void LayoutSubviews() override;
    void DrawRect(cairo_t* cr) override;

private:
    std::shared_ptr<Label> titleLabel_;
    std::map<State, std::string> titles_;
    std::map<State, Color> titleColors_;
    std::map<State, std::shared_ptr<Image>> backgrounds_;
};
