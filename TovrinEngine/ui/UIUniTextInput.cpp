/*
 * Edits a line of text of limited length with a cursor and a selection, and shows it through a
 * text element. TextInputBuffer holds the characters and does all index work; the two input
 * elements share it, one with 16-bit characters and one with bytes. An edit changes the buffer
 * first, and Apply then hands the buffer's text to the element. The 16-bit input also places
 * optional child elements for cursor and selection, at positions measured with the font from the
 * buffer's indices.
 */
#include "ui/UIUniTextInput.h"

#include "render/fonts/BinFont.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cstdio>

// --- the shared editing --------------------------------------------------------------------------

template <class Char>
TextInputBuffer<Char>::TextInputBuffer(int32_t maximumLength) : maximumLength_(std::max(maximumLength, 0))
{
    // One place more than the maximum, for the terminator. A negative maximum becomes 0, which
    // gives an input that refuses each character.
    text_.Resize(maximumLength_ + 1);
    text_[0] = 0;
}

template <class Char>
bool TextInputBuffer<Char>::Insert(Char character)
{
    // The selection goes first, so typing over a selection works even when the input is full.
    DeleteSelection();
    // A full input takes nothing: a character typed at the end of a full
    // line, or in its middle, is refused, never written over the last one.
    if (cursor_ >= maximumLength_ || length_ >= maximumLength_)
        return false;
    // Moves the tail from its end so no character is overwritten before it is copied. The shift
    // also overwrites the old terminator, which is why it is written again below. Inserting X into
    // "abc" at cursor 1 gives "aXbc" with the cursor at 2.
    for (int32_t i = length_; i > cursor_; --i)
        text_[i] = text_[i - 1];
    text_[cursor_] = character;
    ++length_;
    text_[length_] = 0;
    ++cursor_;
    return true;
}

template <class Char>
bool TextInputBuffer<Char>::DeleteSelection()
{
    // The selection is forgotten even when it turns out empty and nothing is removed.
    const int32_t start = std::min(selectionStart_, length_);
    const int32_t end = std::min(start + selectionLength_, length_);
    selectionStart_ = 0;
    selectionLength_ = 0;
    if (start >= end)
        return false;
    const int32_t removed = end - start;
    // Runs up to and including length_, so the terminator moves with the tail.
    for (int32_t i = end; i <= length_; ++i)
        text_[i - removed] = text_[i];
    length_ -= removed;
    // A cursor behind the removed range moves with its character; one inside it falls back to the
    // start. Removing 3 characters from index 1 of "abcdef" leaves "aef", and a cursor at 5 goes
    // to 2, one at 3 to 1.
    if (cursor_ > end)
        cursor_ -= removed;
    else if (cursor_ >= start)
        cursor_ = start;
    return true;
}

template <class Char>
bool TextInputBuffer<Char>::DeleteBackward()
{
    // A selection is deleted in place of the character before the cursor, not in addition to it.
    if (selectionLength_ > 0 && std::min(selectionStart_, length_) < length_)
        return DeleteSelection();
    selectionStart_ = 0;
    selectionLength_ = 0;
    if (cursor_ <= 0)
        return false;
    for (int32_t i = cursor_; i <= length_; ++i)
        text_[i - 1] = text_[i];
    --length_;
    --cursor_;
    return true;
}

template <class Char>
void TextInputBuffer<Char>::SetSelection(int32_t start, int32_t length)
{
    // The start is clamped first because the room for the length depends on it. In a text of 5,
    // start 3 with length 10 becomes 3 and 2; a start past the end gives an empty selection.
    selectionStart_ = std::clamp(start, 0, length_);
    selectionLength_ = std::clamp(length, 0, length_ - selectionStart_);
}

template <class Char>
void TextInputBuffer<Char>::Set(const Char* text)
{
    length_ = 0;
    // Text beyond the maximum is cut off, and null gives an empty text, which Reset relies on. The
    // cursor ends up behind the last character.
    while (text && text[length_] && length_ < maximumLength_) {
        text_[length_] = text[length_];
        ++length_;
    }
    text_[length_] = 0;
    cursor_ = length_;
    selectionStart_ = 0;
    selectionLength_ = 0;
}

template <class Char>
void TextInputBuffer<Char>::Reset()
{
    Set(nullptr);
}

template <class Char>
void TextInputBuffer<Char>::SetCursor(int32_t cursor)
{
    cursor_ = std::clamp(cursor, 0, length_);
}

// The method bodies are visible only here, so other source files can link just these two
// instantiations. A further character type needs its own line.
template class TextInputBuffer<char16_t>;
template class TextInputBuffer<char>;

// --- UIUniTextInput ------------------------------------------------------------------------------

UIUniTextInput::UIUniTextInput(const char* fontName, int32_t size, bool scaleWithScreen, int32_t maximumLength)
    : UIText(nullptr, nullptr, size), buffer_(maximumLength)
{
    className_.Set("UIUniTextInput");
    // The base gets no font name, so that the font is set here together with the scaleWithScreen
    // choice.
    if (fontName)
        SetFont(fontName, size, scaleWithScreen);
    SetTextUnicharPtr(buffer_.Text());
}

float UIUniTextInput::MeasureWidth(const char16_t* text, int32_t length) const
{
    const BinFont* font = GetFont();
    if (!font || length <= 0)
        return 0.0f;
    // Trailing spaces are measured too; otherwise the cursor would stand still when a space is
    // typed.
    return font->MeasureTextW(text, float(GetCharacterSpacing()), length, true).x * GetFontScale().x;
}

void UIUniTextInput::PlaceCursorElement()
{
    UIElement* cursor = cursor_.Get();
    if (!cursor || !GetFont())
        return;
    cursor->SetPosition(MeasureWidth(buffer_.Text(), buffer_.Cursor()), 0.0f);
}

void UIUniTextInput::Apply()
{
    SetTextUnicharPtr(buffer_.Text());
    PlaceCursorElement();
}

void UIUniTextInput::ResetInput()
{
    buffer_.Reset();
    Apply();
}

bool UIUniTextInput::ProcessKeyCharEvent(char16_t character)
{
    // Asked before Insert, because Insert clears the selection.
    const bool hadSelection = buffer_.SelectionLength() > 0;
    if (!buffer_.Insert(character)) {
        if (hadSelection)
            Apply();
        return false;
    }
    Apply();
    std::printf("CurrentCursor position: %u\n", unsigned(buffer_.Length()));
    return true;
}

bool UIUniTextInput::DeleteBackward()
{
    if (!buffer_.DeleteBackward())
        return false;
    std::printf("CurrentCursor position: %u\n", unsigned(buffer_.Length()));
    Apply();
    return true;
}

void UIUniTextInput::SetInputString(const char16_t* text)
{
    buffer_.Set(text);
    Apply();
}

std::string UIUniTextInput::GetInputStringUtf8() const
{
    std::string out;
    const char16_t* text = buffer_.Text();
    for (int32_t i = 0; i < buffer_.Length(); ++i) {
        const uint32_t c = text[i];
        // Values below 0x80 take one byte, below 0x800 two, others three, each following byte
        // carrying 6 bits. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void UIUniTextInput::SetSelection(int32_t start, int32_t length)
{
    // The range is stored even without a selection element or font. From here on the clamped
    // values are read back from the buffer, so the marked area cannot reach past the text. With
    // characters 10 wide, start 2 and length 3 give x = 20 and a width of 30.
    buffer_.SetSelection(start, length);
    UIElement* selection = selection_.Get();
    if (!selection || !GetFont())
        return;
    const char16_t* text = buffer_.Text();
    const float before = MeasureWidth(text, buffer_.SelectionStart());
    const BinFont* font = GetFont();
    Vector size;
    if (buffer_.SelectionLength() > 0) {
        size = font->MeasureTextW(text + buffer_.SelectionStart(), float(GetCharacterSpacing()),
                                  buffer_.SelectionLength(), true);
        size = Vector(size.x * GetFontScale().x, size.y * GetFontScale().y, 0.0f, 0.0f);
    }
    selection->SetPosition(Vector(before, 0.0f, 0.0f, 0.0f));
    selection->SetSize(size);
}

void UIUniTextInput::SetCursorElement(UIElement* element)
{
    // The comparison keeps an element that is set a second time from being released just before it
    // is added. A null element only drops the old one.
    if (UIElement* previous = cursor_.Get(); previous && previous != element)
        previous->Release();
    cursor_.Set(element);
    if (!element)
        return;
    AddChild(element);
    buffer_.SetCursor(buffer_.Length());
    PlaceCursorElement();
}

void UIUniTextInput::CreateCursorElement(const Vector& blinkColor)
{
    UIElement* cursor = new UIElement();
    cursor->SetSize(float(int(GetFontHeight())), 4.0f);
    // The curve is a number in the low three bits, not a flag of its own, so only one curve may be
    // combined in: adding UIACTIONFLAG_HALFSINE here would select UIACTIONFLAG_SINE.
    const uint32_t blink = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE;
    cursor->ChangeColor(0.3f, Vector(0.0f, 0.0f, 0.0f, 0.0f), blink, kCursorChannel);
    cursor->ChangeColor(0.3f, blinkColor, blink, kCursorChannel);
    SetCursorElement(cursor);
    // The new cursor stays hidden until ShowCursor is called.
    cursor->Hide();
}

void UIUniTextInput::SetSelectionElement(UIElement* element)
{
    if (UIElement* previous = selection_.Get(); previous && previous != element)
        previous->Release();
    // The element is not placed or sized here; that happens at the next SetSelection.
    selection_.Set(element);
    if (element)
        AddChild(element);
}

void UIUniTextInput::ShowCursor()
{
    if (UIElement* cursor = cursor_.Get())
        cursor->Show();
}

void UIUniTextInput::HideCursor()
{
    if (UIElement* cursor = cursor_.Get())
        cursor->Hide();
}

// The mouse handlers only log the element's id and return true; they move neither cursor nor
// selection.
bool UIUniTextInput::OnMouseDown()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_LEVEL, "Mouse down %u", GetId());
    return true;
}

bool UIUniTextInput::OnMouseUp()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_LEVEL, "Mouse up %u", GetId());
    return true;
}

bool UIUniTextInput::OnMouseClick()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_LEVEL, "Mouse click %u", GetId());
    return true;
}

void UIUniTextInput::OnRelease()
{
    // Both links are dropped before the base class releases the element, so neither names a child
    // during that step.
    cursor_.Set(nullptr);
    selection_.Set(nullptr);
    UIText::OnRelease();
}

// --- UIByteTextInput -----------------------------------------------------------------------------

UIByteTextInput::UIByteTextInput(const char* fontName, int32_t size, int32_t maximumLength)
    : UIText(nullptr, fontName, size), buffer_(maximumLength)
{
    SetText(buffer_.Text());
}

// This input has no cursor element to place, so passing on the text is enough.
void UIByteTextInput::Apply()
{
    SetText(buffer_.Text());
}

bool UIByteTextInput::ProcessKeyCharEvent(char character)
{
    if (!buffer_.Insert(character))
        return false;
    Apply();
    return true;
}

bool UIByteTextInput::DeleteBackward()
{
    if (!buffer_.DeleteBackward())
        return false;
    Apply();
    return true;
}

void UIByteTextInput::ResetInput()
{
    buffer_.Reset();
    Apply();
}
