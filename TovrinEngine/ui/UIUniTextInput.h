#pragma once
// UIUniTextInput: a one-line UTF-16 text input: the text typed so far
// (at most its maximum length of characters), a cursor, a selection, and
// two optional child elements that show them (a blinking cursor bar and a
// selection box). The screen focuses an input when it is clicked and
// shows its cursor while it is edited (UIScreen.h); typed characters arrive
// through ProcessKeyCharEvent.
//
// UIByteTextInput is the same with one byte per character (the console
// panel's command line). Both keep their text in the application half and
// post it whole after each edit (the text's own set-text command).
//
// Threads: application thread.

#include "ui/UIText.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"

#include <cstdint>
#include <string>

// The editing shared by both inputs over a character type.
template <class Char>
class TextInputBuffer {
public:
    explicit TextInputBuffer(int32_t maximumLength);

    // Inserts at the cursor (the selection first deleted). False when the
    // input is full: nothing changes, the character is refused.
    bool Insert(Char character);
    // The selection, or else the character before the cursor; false when
    // nothing was deleted.
    bool DeleteBackward();
    // The selection deleted; false when there was none. The selection is
    // cleared in every case.
    bool DeleteSelection();
    // Start and length limited to the text.
    void SetSelection(int32_t start, int32_t length);
    // At most the maximum length of characters; the cursor goes to the end.
    void Set(const Char* text);
    void Reset();

    const Char* Text() const { return text_.Data(); }
    int32_t Length() const { return length_; }
    int32_t MaximumLength() const { return maximumLength_; }
    int32_t Cursor() const { return cursor_; }
    void SetCursor(int32_t cursor);
    int32_t SelectionStart() const { return selectionStart_; }
    int32_t SelectionLength() const { return selectionLength_; }

private:
    DynArray<Char> text_;  // maximum length + 1, terminated
    int32_t length_ = 0;
    int32_t maximumLength_ = 0;
    int32_t cursor_ = 0;
    int32_t selectionStart_ = 0;
    int32_t selectionLength_ = 0;
};

class UIUniTextInput : public UIText {
public:
    static constexpr int32_t kDefaultMaximumLength = 255;
    static constexpr int32_t kCursorChannel = 3;

    UIUniTextInput(const char* fontName = nullptr, int32_t size = 10, bool scaleWithScreen = true,
                   int32_t maximumLength = kDefaultMaximumLength);
    bool IsUIUniTextInput() const override { return true; }

    // --- editing (application thread) ---------------------------------------------------
    void ResetInput();
    // Inserts the character at the cursor; a full input refuses it (false).
    bool ProcessKeyCharEvent(char16_t character);
    bool ProcessKeyPressEvent(uint32_t /*key*/) { return false; }
    bool DeleteBackward();
    void SetInputString(const char16_t* text);
    // The text typed (UTF-16, terminated).
    const char16_t* GetInputStringUnicharPtr() const { return buffer_.Text(); }
    // The text as UTF-8.
    std::string GetInputStringUtf8() const;
    int32_t GetLength() const { return buffer_.Length(); }
    int32_t GetMaximumLength() const { return buffer_.MaximumLength(); }
    int32_t GetCursor() const { return buffer_.Cursor(); }
    void SetSelection(int32_t start, int32_t length);
    int32_t GetSelectionStart() const { return buffer_.SelectionStart(); }
    int32_t GetSelectionLength() const { return buffer_.SelectionLength(); }

    // --- cursor and selection elements ------------------------------------------------------
    // The element becomes the cursor (a child; the previous one released).
    void SetCursorElement(UIElement* element);
    // A bar of the font's height and 4 units wide blinking between
    // transparent and the colour (a recipe's "Color"); hidden until editing.
    void CreateCursorElement(const Vector& blinkColor);
    UIElement* GetCursorElement() const { return cursor_.Get(); }
    void SetSelectionElement(UIElement* element);
    // The screen calls these when editing begins and ends.
    void ShowCursor();
    void HideCursor();

    // The input takes every touch it is offered (it then may be focused).
    bool OnMouseDown() override;
    bool OnMouseUp() override;
    bool OnMouseClick() override;

protected:
    void OnRelease() override;

private:
    // Posts the text and places the cursor element after the text before
    // the cursor.
    void Apply();
    void PlaceCursorElement();
    float MeasureWidth(const char16_t* text, int32_t length) const;

    TextInputBuffer<char16_t> buffer_;
    SafePointer<UIElement> cursor_;
    SafePointer<UIElement> selection_;
};

// The console's command line: one byte per character.
class UIByteTextInput : public UIText {
public:
    UIByteTextInput(const char* fontName, int32_t size, int32_t maximumLength);
    bool ProcessKeyCharEvent(char character);
    bool DeleteBackward();
    void ResetInput();
    const char* GetInputString() const { return buffer_.Text(); }
    int32_t GetLength() const { return buffer_.Length(); }

private:
    void Apply();

    TextInputBuffer<char> buffer_;
};
