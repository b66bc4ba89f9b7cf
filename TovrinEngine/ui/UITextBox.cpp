/*
 * Wraps a text into lines and draws them, with the work split between two threads. The
 * application-thread methods only post commands or queue an action; the command handlers decode
 * them on the render thread and change the text, the lines and the spacing there. wholeText_ keeps
 * the unbroken source and lines_ is derived from it, so a size change can clear lines_ and break
 * the source again. Both breakers build raw lines, which FinishLines trims and measures before
 * Render reads them. A reveal reaches Render as two numbers, step and offset, set by
 * UITextRevealAction.
 */
#include "ui/UITextBox.h"

#include "ui/UICommand.h"

#include "render/RenderTask.h"
#include "render/fonts/BinFont.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool IsBreak(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

}  // namespace

UITextBox::UITextBox(const char* text, const char* fontName, int32_t size) : UITextBase(fontName, size, true)
{
    className_.Set("UITextBox");
    if (text)
        SetText(text);
}

// --- application thread --------------------------------------------------------------------------

// A text longer than one command carries is set in its first part; the rest
// follows in parts, appended where the first part ended.
void UITextBox::PostText(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // An empty or null text still posts a set command, because its handler is what clears the old
    // text.
    if (length == 0)
        PostNarrowText<&UITextBox::ExecuteCommand>(UICOMMAND_TEXTBOX_SET_NARROW, this, "", 0);
    ForEachTextPart(length, MaxCharactersPerCommand(), [&](size_t offset, uint32_t n) {
        // Only the part at offset 0 uses the set code, which clears first. Later parts go to
        // UITextBase's handler, since UITextBox::ExecuteCommand has no case for the append codes.
        if (offset == 0)
            PostNarrowText<&UITextBox::ExecuteCommand>(UICOMMAND_TEXTBOX_SET_NARROW, this, text, n);
        else
            PostNarrowText<&UITextBase::ExecuteCommand>(UICOMMAND_TEXT_APPEND_NARROW, this, text + offset, n);
    });
}

void UITextBox::PostTextUnicharPtr(const char16_t* text)
{
    const size_t length = UIWideLength(text);
    if (length == 0)
        PostWideText<&UITextBox::ExecuteCommand>(UICOMMAND_TEXTBOX_SET_WIDE, this, u"", 0);
    ForEachTextPart(length, MaxCharactersPerCommand(), [&](size_t offset, uint32_t n) {
        if (offset == 0)
            PostWideText<&UITextBox::ExecuteCommand>(UICOMMAND_TEXTBOX_SET_WIDE, this, text, n);
        else
            PostWideText<&UITextBase::ExecuteCommand>(UICOMMAND_TEXT_APPEND_WIDE, this, text + offset, n);
    });
}

void UITextBox::Clear()
{
    UICommand<&UITextBox::ExecuteCommand> command(UICOMMAND_TEXTBOX_CLEAR, this, 0);
}

void UITextBox::SetLineSpacingScale(float scale)
{
    UICommand<&UITextBox::ExecuteCommand> command(UICOMMAND_TEXTBOX_SET_LINE_SPACING, this, 4);
    command.Write(scale);
}

void UITextBox::AlignToBottom(UIElement* element, float factor, float offset)
{
    // The last argument counts the payload bytes: one pointer and two 4-byte floats. The handler
    // must read them in the order they are written here.
    UICommand<&UITextBox::ExecuteCommand> command(UICOMMAND_TEXTBOX_ALIGN_TO_BOTTOM, this, kPointerBytes + 8);
    command.Write(element);
    command.Write(factor);
    command.Write(offset);
}

void UITextBox::ResetReveal()
{
    UICommand<&UITextBox::ExecuteCommand> command(UICOMMAND_TEXTBOX_RESET_REVEAL, this, 0);
}

void UITextBox::Reveal(float time, uint32_t flags, int32_t channel, float step)
{
    QueueAction(new UITextRevealAction(time, flags, channel, step));
}

// --- render thread: lines ------------------------------------------------------------------------

int UITextBox::GetCharacterCount() const
{
    // Counts what FinishLines left on the lines, so trimmed spaces and newlines are not included.
    // Render advances its character index by the same numbers, which keeps a reveal's end in step
    // with the drawing.
    int total = 0;
    for (const Line& line : lines_)
        total += line.characters;
    return total;
}

// Width of the first length characters in UI units; the run needs no terminator at its end.
// Without a font or characters the result is 0 and text is not touched, so FinishLines may pass
// the data of a cleared line.
float UITextBox::MeasureRun(const char16_t* text, size_t length, bool trailingSpace) const
{
    const BinFont* font = GetRenderFont();
    if (!font || length == 0)
        return 0.0f;
    return font->MeasureTextW(text, float(GetCharacterSpacing()), int(length), trailingSpace).x *
           GetRenderFontScale().x;
}

UITextBox::Line& UITextBox::CurrentLine()
{
    if (lines_.IsEmpty())
        lines_.AddDefault();
    return lines_[lines_.Count() - 1];
}

void UITextBox::AppendToLine(Line& line, const char16_t* text, size_t length)
{
    // Count() includes the terminator, so old is the terminator's index and the new characters
    // overwrite it. Adding 2 characters to "ab" (Count 3) gives old = 2, a new size of 5 and the
    // terminator at index 4.
    const int old = line.text.Count() > 0 ? line.text.Count() - 1 : 0;
    line.text.Resize(old + int(length) + 1);
    std::copy(text, text + length, line.text.Data() + old);
    line.text[old + int(length)] = 0;
}

void UITextBox::ClearOnRenderThread()
{
    wholeText_.Clear();
    lines_.Clear();
}

void UITextBox::SetTextOnRenderThread(const char16_t* text)
{
    ClearOnRenderThread();
    AppendTextOnRenderThread(text);
}

void UITextBox::AppendTextOnRenderThread(const char16_t* text)
{
    const size_t added = UIWideLength(text);
    if (added == 0)
        return;
    const int old = wholeText_.Count() > 0 ? wholeText_.Count() - 1 : 0;
    wholeText_.Resize(old + int(added) + 1);
    std::copy(text, text + added, wholeText_.Data() + old);
    wholeText_[old + int(added)] = 0;
    // Only the added part is broken; lines made earlier stay, and the last of them is continued by
    // CurrentLine.
    BreakLines(wholeText_.Data() + old, added);
}

void UITextBox::BreakLines(const char16_t* text, size_t length)
{
    // Without a font nothing can be measured, so no lines are made. The text stays in wholeText_,
    // and a later ApplySize breaks it once a font is there.
    if (!GetRenderFont())
        return;
    if (IsIdeographic())
        BreakIdeographic(text, length);
    else
        BreakWords(text, length);
    FinishLines();
}

void UITextBox::BreakWords(const char16_t* text, size_t length)
{
    const float boxWidth = GetRenderSize().x;
    CurrentLine();
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && !IsBreak(text[end]))
            ++end;
        const bool newline = end < length && text[end] == u'\n';
        // The word with its break character (a newline is not part of a line).
        const size_t wordLength = end - at + (end < length && !newline ? 1 : 0);
        const float width = MeasureRun(text + at, wordLength, true);
        Line* line = &CurrentLine();
        // The width test lets a line without width take a word of whatever length, so an overlong
        // word does not leave an empty line before it. In a box of 100, a line at 60 sends a word
        // of 45 to a new line, as 105 exceeds 100. The word's own break character counts in its
        // width here.
        if (line->width > 0.0f && line->width + width > boxWidth)
            line = &lines_.AddDefault();
        AppendToLine(*line, text + at, wordLength);
        line->width += width;
        // The newline itself is skipped but opens a line, so two newlines in a row leave an empty
        // line between the texts.
        if (newline)
            lines_.AddDefault();
        at = end < length ? end + 1 : end;
    }
}

void UITextBox::BreakIdeographic(const char16_t* text, size_t length)
{
    const float boxWidth = GetRenderSize().x;
    CurrentLine();
    size_t at = 0;
    while (at < length) {
        Line& line = CurrentLine();
        // As many characters as fit the room left on the line (at least one).
        size_t n = 0;
        float width = 0.0f;
        bool newline = false;
        while (at + n < length) {
            if (text[at + n] == u'\n') {
                newline = true;
                break;
            }
            const float next = MeasureRun(text + at + n, 1, true);
            // The test on n lets the first character through even in a box narrower than it.
            // Without it n could stay 0, at would not advance and the outer loop would not end.
            if (n > 0 && line.width + width + next > boxWidth)
                break;
            width += next;
            ++n;
        }
        AppendToLine(line, text + at, n);
        line.width += width;
        at += n + (newline ? 1 : 0);
        // A newline at the end of the text opens a line too; the loop below removes it again. An
        // unfilled line may hold just its terminator, hence the comparison with 1 there.
        if (at < length || newline)
            lines_.AddDefault();
    }
    // Empty lines at the end are dropped.
    while (!lines_.IsEmpty() && lines_[lines_.Count() - 1].text.Count() <= 1)
        lines_.RemoveAt(lines_.Count() - 1);
}

void UITextBox::FinishLines()
{
    // Goes over all lines, including those finished by earlier calls; for these it changes
    // nothing, as their ends are already trimmed.
    for (Line& line : lines_) {
        int length = line.text.Count() > 0 ? line.text.Count() - 1 : 0;
        while (length > 0 && (line.text[length - 1] == u' ' || line.text[length - 1] == u'\t'))
            --length;
        if (length == 0) {
            line.text.Clear();
        } else {
            line.text.Resize(length + 1);
            line.text[length] = 0;
        }
        line.characters = length;
        // Measured again because the breakers summed widths with trailing spaces. Right and centre
        // alignment in Render need the width of the trimmed text.
        line.width = MeasureRun(line.text.Data(), size_t(length), false);
    }
}

void UITextBox::ApplySize(const Vector& size)
{
    UIElement::ApplySize(size);
    if (wholeText_.Count() <= 1)
        return;
    lines_.Clear();
    BreakLines(wholeText_.Data(), size_t(wholeText_.Count() - 1));
}

void UITextBox::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                       const UIFadeParameters* fade)
{
    const BinFont* font = GetRenderFont();
    if (!font || lines_.IsEmpty())
        return;
    const float n = float(lines_.Count());
    const float height = float(font->GetLineHeight());
    const Vector& scale = GetRenderFontScale();
    const float lineHeight = height * scale.y * lineSpacing_;
    const bool wrapAligned = (GetRenderFlags() & UIFLAG_INTERNAL_WRAPALIGNED) != 0;
    const Vector& box = GetRenderSize();
    float firstY = 0.0f;
    // The block is shifted up by its height, rounded to whole units. Three lines of height 20 at
    // scale 1 start at -60 for bottom alignment, or at 40 in a box 100 high with the wrap flag.
    // Centred, they start at -35, or at 15 in that box.
    if (GetVerticalAlignment() == TEXTALIGNMENT_RIGHT)
        firstY = -std::floor(n * height * scale.y + 0.5f) + (wrapAligned ? box.y : 0.0f);
    else if (GetVerticalAlignment() == TEXTALIGNMENT_CENTER)
        firstY = -std::floor((n + 0.5f) * height * scale.y * 0.5f + 0.5f) + (wrapAligned ? box.y * 0.5f : 0.0f);
    int before = 0;
    for (int i = 0; i < lines_.Count(); ++i) {
        const Line& line = lines_[i];
        float x = 0.0f;
        if (GetHorizontalAlignment() == TEXTALIGNMENT_RIGHT)
            x = -line.width + (wrapAligned ? box.x : 0.0f);
        else if (GetHorizontalAlignment() == TEXTALIGNMENT_CENTER)
            x = -line.width / 2.0f + (wrapAligned ? box.x * 0.5f : 0.0f);
        // An empty line draws nothing, but i still advances, so its gap remains.
        if (line.characters > 0) {
            const Matrix m = LineMatrix(Vector(x, firstY + float(i) * lineHeight, 0.0f, 1.0f), world);
            DrawLine(renderer, line.text.Data(), line.characters, m, color, mirrored, fade, revealStep_,
                     revealOffset_ + revealStep_ * float(before));
        }
        // Carries the character index across lines so the reveal runs on without restarting. With
        // step -0.25 and offset 1, a first line of 2 characters makes the second line start at
        // 0.5.
        before += line.characters;
    }
}

void UITextBox::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    // The box pointer comes first in each command's payload. Values are used only after the reader
    // reports success, so a short payload leaves the box as it was.
    UITextBox* box = in.Get<UITextBox*>();
    switch (code) {
    case UICOMMAND_TEXTBOX_CLEAR:
        if (in.Ok() && box)
            box->ClearOnRenderThread();
        return;
    case UICOMMAND_TEXTBOX_SET_NARROW: {
        DynArray<char16_t> wide;
        if (ReadWidenedText(in, wide) && box)
            box->SetTextOnRenderThread(wide.Data());
        return;
    }
    case UICOMMAND_TEXTBOX_SET_WIDE: {
        uint32_t characters = 0;
        const char16_t* wide = ReadWideText(in, characters);
        if (wide && box)
            box->SetTextOnRenderThread(wide);
        return;
    }
    case UICOMMAND_TEXTBOX_SET_LINE_SPACING: {
        const float spacing = in.Get<float>();
        if (in.Ok() && box)
            box->lineSpacing_ = spacing;
        return;
    }
    case UICOMMAND_TEXTBOX_ALIGN_TO_BOTTOM: {
        UIElement* element = in.Get<UIElement*>();
        const float factor = in.Get<float>();
        const float offset = in.Get<float>();
        if (!in.Ok() || !box || !element || !box->GetRenderFont())
            return;
        // Uses the line count at the time the command runs; text set later does not move the
        // element again. Three lines of 20 at scale and spacing 1, box y 100, factor 1 and offset
        // 5 give y = 165. The element's other coordinates are kept.
        const float textHeight =
            box->lineSpacing_ *
            (box->GetRenderFontScale().y * (float(box->GetRenderFont()->GetLineHeight()) * float(box->lines_.Count())));
        Vector position = element->GetRenderPosition();
        position.y = offset + (box->GetRenderPosition().y + factor * textHeight);
        element->SetRenderPosition(position);
        return;
    }
    case UICOMMAND_TEXTBOX_RESET_REVEAL:
        if (in.Ok() && box)
            box->SetReveal(0.0f, 1.0f);
        return;
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UITextBox: unknown command %u", code); return;
    }
}

// --- the reveal action ---------------------------------------------------------------------------------

UITextRevealAction::UITextRevealAction(float duration, uint32_t flags, int32_t channel, float step)
    : UIAction(duration, flags, channel), step_(step)
{
}

void UITextRevealAction::OnStart()
{
    if (!Owner().IsUITextBox())
        return;
    UITextBox& box = static_cast<UITextBox&>(Owner());
    // The count is taken once, so text added while the action runs does not stretch the reveal.
    // The zero step and offset hide all characters until the first Apply.
    characters_ = box.GetCharacterCount();
    box.SetReveal(0.0f, 0.0f);
}

void UITextRevealAction::Apply(float progress)
{
    if (!Owner().IsUITextBox())
        return;
    UITextBox& box = static_cast<UITextBox&>(Owner());
    if (step_ == 0.0f) {
        box.SetReveal(0.0f, 1.0f);  // no step: nothing to reveal gradually
        return;
    }
    // c is the number of steps a fade from 0 to 1 spans. With step -0.25 and 8 characters, c is 4
    // and the offset runs from 0 to 3. Halfway it is 1.5: character 2 is just fully visible and
    // character 6 still at 0. At the end character 7 gets 1.25, clamped to 1.
    const float c = std::ceil(-1.0f / step_);
    box.SetReveal(step_, step_ * c + 1.0f - progress * (step_ * (c + float(characters_))));
}
