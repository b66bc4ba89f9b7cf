#pragma once
// TextField: one line of editable text. A tap makes it the layer's first
// responder (the keyboard "shows": the keyboard notifications are posted);
// typed text, deletions and the return key then reach it through the layer.
// Each change is first offered to the delegate (ShouldChangeCharacters);
// an accepted change posts "UITextFieldTextDidChangeNotification" and sends
// EDITING_CHANGED. SetText changes the text without either, as the
// platform's setter does. The return key asks ShouldReturn, then ends
// editing (EDITING_DID_END_ON_EXIT, EDITING_DID_END, DidEndEditing).
//
// Main thread.

#include "platform/views/Control.h"
#include "platform/views/Font.h"
#include "platform/views/Image.h"

#include <memory>
#include <string>

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // The text in [location, location + length) (bytes) becomes replacement.
    virtual bool ShouldChangeCharacters(TextField&, size_t /*location*/, size_t /*length*/,
                                        const std::string& /*replacement*/)
    {
        return true;
    }
    virtual bool ShouldReturn(TextField&) { return true; }
    virtual void DidEndEditing(TextField&) {}
};

class TextField : public Control {
public:
    enum BorderStyle { BORDER_NONE = 0, BORDER_LINE = 1, BORDER_BEZEL = 2, BORDER_ROUNDED_RECT = 3 };

    explicit TextField(const Rect& frame = Rect());

    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }
    void SetFont(const Font& font);
    void SetTextColor(const Color& color);
    const Color& TextColor() const { return textColor_; }
    void SetTextAlignment(TextAlignment alignment);
    void SetBackgroundImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& BackgroundImage() const { return background_; }
    void SetBorderStyle(BorderStyle style);
    BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    // A view shown above the keyboard while the field edits (not owned by the layer).
    void SetInputAccessoryView(std::shared_ptr<View> view) { accessory_ = std::move(view); }
    const std::shared_ptr<View>& InputAccessoryView() const { return accessory_; }

    // --- editing -------------------------------------------------------------------------------------
    bool BecomeFirstResponder();
    // Ends editing; false when the field was not editing.
    bool EndEditing();
    bool IsEditing() const;

    bool CanBecomeFirstResponder() const override { return IsEnabled(); }
    void InsertText(const std::string& text) override;
    void DeleteBackward() override;
    void ReturnKey() override;
    void DidResignFirstResponder() override;
    void TouchEnded(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    bool Replace(size_t location, size_t length, const std::string& replacement);

    std::string text_;
    Font font_ = Font::SystemFont(17.0f);
    Color textColor_ = Color::White(0.0f);
    TextAlignment alignment_ = TEXT_ALIGN_LEFT;
    std::shared_ptr<Image> background_;
    std::shared_ptr<View> accessory_;
    BorderStyle borderStyle_ = BORDER_NONE;
    TextFieldDelegate* delegate_ = nullptr;
};
