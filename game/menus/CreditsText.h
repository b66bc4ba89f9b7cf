#pragma once
// UICreditsHelper: a reader over a localised text that splits it into tags
// in angle brackets ("<HEADER>") and runs of plain text, line by line. Spaces
// and tabs between tokens are skipped, a line feed is skipped and counted; a
// text token runs up to the next "<", ">", line feed or the end and keeps
// its inner and trailing spaces. A "<" without its ">" on the same line, or
// a ">" where a token should begin, is a syntax error: it is logged with the
// line ("Credits syntax error. Line: %d") and the reading ends there.
//
// The reader cuts the current token out of its own copy of the text with a
// terminator and writes the cut character back when it moves on, so the
// copy is intact once the text has been read.
//
// Application thread.

#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <string>

class UITextBase;

class UICreditsHelper {
public:
    static constexpr int kMaxTag = 127;

    UICreditsHelper() = default;
    UICreditsHelper(const UICreditsHelper&) = delete;
    UICreditsHelper& operator=(const UICreditsHelper&) = delete;
    // Takes over the other's text; the other is left cleared.
    void Instance(UICreditsHelper& other);

    void Clear();
    // The localised text of the id in the current language; a missing or
    // empty text gives a reader at its end.
    void Open(const char* textId);
    // The same over a given text.
    void OpenText(const char16_t* text);
    bool IsEof() const { return cursor_ == nullptr; }
    bool IsTag() const { return state_ == STATE_TAG; }
    bool IsString() const { return state_ == STATE_TEXT; }
    const char* GetTag() const { return tag_; }
    // The current text token (empty for a tag or at the end).
    std::u16string GetText() const;
    void SkipToken();
    // The element shows the text token (cleared for anything else); size,
    // when given, its measured size times the font scale ((0, 0, 0, 0) for
    // no text or no font).
    void TransferText(UITextBase* element, Vector* size) const;
    uint32_t GetLine() const { return line_; }
    // The reader's copy (tests: intact after reading).
    std::u16string GetBuffer() const;

private:
    enum State { STATE_NONE = 0, STATE_TAG = 1, STATE_TEXT = 2 };

    std::unique_ptr<char16_t[]> buffer_;
    size_t length_ = 0;
    char16_t* cursor_ = nullptr;
    char16_t* saved_ = nullptr;
    char16_t savedChar_ = 0;
    char tag_[kMaxTag + 1] = {};
    State state_ = STATE_NONE;
    uint32_t line_ = 0;
};
