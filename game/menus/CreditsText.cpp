/*
 * Turns a text into a stream of tags and text runs by cutting terminators into a private copy.
 * OpenText makes the copy and calls SkipToken for the first token, so a reader is positioned as
 * soon as it is opened; callers use the token, call SkipToken and stop at IsEof. The cursor, the
 * cut position and the cut character belong together: each SkipToken first undoes the previous
 * cut, then makes the next.
 */
#include "game/menus/CreditsText.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"
#include "render/fonts/BinFont.h"
#include "ui/UITextBase.h"

#include <cstring>

namespace {

bool EndsText(char16_t c)
{
    return c == 0 || c == u'<' || c == u'>' || c == u'\n';
}

}  // namespace

// The cursor and the cut position can be copied as they are, because moving the unique_ptr does
// not move the array they point into. The other reader must be a different object, since Clear
// drops this one's text first.
void UICreditsHelper::Instance(UICreditsHelper& other)
{
    Clear();
    buffer_ = std::move(other.buffer_);
    length_ = other.length_;
    cursor_ = other.cursor_;
    saved_ = other.saved_;
    savedChar_ = other.savedChar_;
    std::memcpy(tag_, other.tag_, sizeof(tag_));
    state_ = other.state_;
    line_ = other.line_;
    other.buffer_.reset();
    other.Clear();
}

void UICreditsHelper::Clear()
{
    buffer_.reset();
    length_ = 0;
    cursor_ = nullptr;
    saved_ = nullptr;
    savedChar_ = 0;
    tag_[0] = 0;
    state_ = STATE_NONE;
    line_ = 0;
}

void UICreditsHelper::Open(const char* textId)
{
    const char16_t* text = nullptr;
    if (gStringManager && textId)
        text = gStringManager->GetString(textId, 11, nullptr, true);
    OpenText(text);
}

void UICreditsHelper::OpenText(const char16_t* text)
{
    Clear();
    if (text && *text) {
        size_t n = 0;
        while (text[n])
            ++n;
        // The extra unit holds the terminator, which stops the scans: "<A>B" has 4 units and 5 are
        // copied.
        buffer_ = std::make_unique<char16_t[]>(n + 1);
        std::memcpy(buffer_.get(), text, (n + 1) * sizeof(char16_t));
        length_ = n;
        cursor_ = buffer_.get();
    }
    SkipToken();
}

void UICreditsHelper::SkipToken()
{
    if (!cursor_)
        return;
    // After a tag the reading resumes past the ">", after text on the delimiter itself, which may
    // open the next token. In "<B>Hi<C>" the tag is cut at index 2 and reading resumes at 3; the
    // text is cut at 5 and resumes at 5, on the "<".
    if (state_ == STATE_TAG) {
        tag_[0] = 0;
        *saved_ = savedChar_;
        cursor_ = saved_ + 1;
    } else if (state_ == STATE_TEXT) {
        *saved_ = savedChar_;
        cursor_ = saved_;
    }
    saved_ = nullptr;
    savedChar_ = 0;
    state_ = STATE_NONE;
    for (;;) {
        const char16_t c = *cursor_;
        if (c == 0) {
            cursor_ = nullptr;
            return;
        }
        if (c == u' ' || c == u'\t') {
            ++cursor_;
            continue;
        }
        if (c == u'\n') {
            ++line_;
            ++cursor_;
            continue;
        }
        if (c == u'<') {
            char16_t* end = cursor_ + 1;
            while (!EndsText(*end))
                ++end;
            // The scan stopped at another "<", a line feed or the end. Nothing has been cut yet,
            // so the copy needs no repair. The logged line counts the line feeds passed, so the
            // first line is reported as 0.
            if (*end != u'>') {
                gConsole.PrintErrorf(CHANNEL_GAME, "Credits syntax error. Line: %d", int(line_));
                cursor_ = nullptr;
                return;
            }
            saved_ = end;
            savedChar_ = *end;
            *end = 0;
            state_ = STATE_TAG;
            int n = 0;
            // Each character keeps only its low byte, so tags are meant to be compared as plain
            // ASCII. Longer tags are shortened to 127 characters, which leaves room for the
            // terminator.
            for (const char16_t* p = cursor_ + 1; *p && n < kMaxTag; ++p)
                tag_[n++] = char(*p & 0xFF);
            tag_[n] = 0;
            return;
        }
        if (c == u'>') {
            gConsole.PrintErrorf(CHANNEL_GAME, "Credits syntax error. Line: %d", int(line_));
            cursor_ = nullptr;
            return;
        }
        state_ = STATE_TEXT;
        char16_t* end = cursor_ + 1;
        while (!EndsText(*end))
            ++end;
        // The cursor stays on the first character, so GetText and TransferText can read from it up
        // to the terminator placed here.
        saved_ = end;
        savedChar_ = *end;
        *end = 0;
        return;
    }
}

std::u16string UICreditsHelper::GetText() const
{
    return state_ == STATE_TEXT && cursor_ ? std::u16string(cursor_) : std::u16string();
}

std::u16string UICreditsHelper::GetBuffer() const
{
    if (!buffer_)
        return std::u16string();
    // Built from the stored length, not up to a terminator, because the current token has a zero
    // cut into the middle of the copy.
    std::u16string copy(buffer_.get(), length_);
    return copy;
}

void UICreditsHelper::TransferText(UITextBase* element, Vector* size) const
{
    if (!element)
        return;
    if (state_ != STATE_TEXT || !cursor_) {
        element->SetText("");
        if (size)
            *size = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    element->SetTextUnicharPtr(cursor_);
    if (!size)
        return;
    const BinFont* font = element->GetFont();
    if (!font) {
        *size = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Measured unscaled and then multiplied per component: a width of 200 with a horizontal scale
    // of 0.5 gives 100.
    const Vector measured = font->MeasureTextW(cursor_, 0.0f, -1, false);
    const Vector& scale = element->GetFontScale();
    *size = Vector(measured.x * scale.x, measured.y * scale.y, measured.z * scale.z, measured.w * scale.w);
}
