#include "ui/UIText.h"

#include "ui/UICommand.h"

#include "render/RenderTask.h"
#include "render/fonts/BinFont.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"

#include <algorithm>
#include <cstring>

namespace {

void StoreText(DynArray<char16_t>& text, const char16_t* source, size_t length)
{
    text.Clear();
    if (!source || length == 0)
        return;
    text.Resize(int(length) + 1);
    std::copy(source, source + length, text.Data());
    text[int(length)] = 0;
}

}  // namespace

UIText::UIText(const char* text, const char* fontName, int32_t size) : UITextBase(fontName, size, true)
{
    className_.Set("UIText");
    if (text)
        SetText(text);
}

// --- application thread --------------------------------------------------------------------------

void UIText::PostText(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    const uint32_t limit = MaxCharactersPerCommand();
    if (length > limit) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIText: a text of %u characters is cut to %u", uint32_t(length), limit);
        length = limit;
    }
    PostNarrowText<&UIText::ExecuteCommand>(UICOMMAND_TEXT_SET_NARROW, this, text ? text : "", uint32_t(length));
}

void UIText::PostTextUnicharPtr(const char16_t* text)
{
    size_t length = UIWideLength(text);
    const uint32_t limit = MaxCharactersPerCommand();
    if (length > limit) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIText: a text of %u characters is cut to %u", uint32_t(length), limit);
        length = limit;
    }
    PostWideText<&UIText::ExecuteCommand>(UICOMMAND_TEXT_SET_WIDE, this, text ? text : u"", uint32_t(length));
}

void UIText::CopyText(UIText* source, bool copyColor, bool move)
{
    UICommand<&UIText::ExecuteCommand> command(UICOMMAND_TEXT_COPY, this, kPointerBytes + 2);
    command.Write(source);
    command.Write(uint8_t(copyColor ? 1 : 0));
    command.Write(uint8_t(move ? 1 : 0));
}

void UIText::ResizeParentToMySize()
{
    UICommand<&UIText::ExecuteCommand> command(UICOMMAND_TEXT_RESIZE_PARENT, this, 0);
}

Vector UIText::GetTextSize(const char* text) const
{
    const BinFont* font = GetFont();
    if (!font)
        return Vector();
    const Vector size = font->MeasureText(text, float(characterSpacing_), -1, false);
    return Vector(size.x * fontScale_.x, size.y * fontScale_.y, 0.0f, 0.0f);
}

Vector UIText::GetLocalizedTextSize(const char* id) const
{
    const BinFont* font = GetFont();
    if (!font || !gStringManager)
        return Vector();
    const char16_t* text = gStringManager->GetString(id, LANGUAGE_NONE, nullptr, true);
    const Vector size = font->MeasureTextW(text, float(characterSpacing_), -1, false);
    return Vector(size.x * fontScale_.x, size.y * fontScale_.y, 0.0f, 0.0f);
}

// --- render thread -------------------------------------------------------------------------------

void UIText::SetTextOnRenderThread(const char16_t* text)
{
    StoreText(text_, text, UIWideLength(text));
    RelayoutOnRenderThread();
}

void UIText::AppendTextOnRenderThread(const char16_t* text)
{
    const size_t added = UIWideLength(text);
    if (added == 0)
        return;
    const int old = text_.Count() > 0 ? text_.Count() - 1 : 0;
    text_.Resize(old + int(added) + 1);
    std::copy(text, text + added, text_.Data() + old);
    text_[old + int(added)] = 0;
    RelayoutOnRenderThread();
}

void UIText::RelayoutOnRenderThread()
{
    if (GetRenderFlags() & UIFLAG_FREEZEALIGNMENTOFFSET)
        return;
    const BinFont* font = GetRenderFont();
    const Vector size =
        MeasureWithTags(GetRenderText(), -1, (GetRenderFlags() & UIFLAG_APPENDSPACETOCOMPUTETEXTLENGTH) != 0);
    Vector offset;
    if (font) {
        if (GetHorizontalAlignment() == TEXTALIGNMENT_CENTER)
            offset = Vector(-size.x / 2.0f, -size.y / 2.0f, -size.z / 2.0f, -size.w / 2.0f);
        else if (GetHorizontalAlignment() == TEXTALIGNMENT_RIGHT)
            offset = Vector(-size.x, -size.y, -size.z, -size.w);
        const float height = float(font->GetLineHeight());
        if (GetVerticalAlignment() == TEXTALIGNMENT_CENTER)
            offset.y = -height / 2.0f;
        else if (GetVerticalAlignment() == TEXTALIGNMENT_RIGHT)
            offset.y = -height;
        else
            offset.y = 0.0f;
    }
    const Vector& scale = GetRenderFontScale();
    alignmentOffset_ = Vector(offset.x * scale.x, offset.y * scale.y, offset.z, offset.w);
    textSize_ = Vector(size.x * scale.x, size.y * scale.y, size.z, size.w);
}

void UIText::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                    const UIFadeParameters* fade)
{
    const char16_t* text = GetRenderText();
    if (!GetRenderFont() || !text)
        return;
    DrawLine(renderer, text, -1, LineMatrix(alignmentOffset_, world), color, mirrored, fade, 0.0f, 1.0f);
}

void UIText::GetCorners(Vector corners[4]) const
{
    const Vector& o = alignmentOffset_;
    corners[0] = Vector(o.x, o.y, 0.0f, 1.0f);
    corners[1] = Vector(o.x + textSize_.x, o.y, 0.0f, 1.0f);
    corners[2] = Vector(o.x + textSize_.x, o.y + textSize_.y, 0.0f, 1.0f);
    corners[3] = Vector(o.x, o.y + textSize_.y, 0.0f, 1.0f);
}

void UIText::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIText* text = in.Get<UIText*>();
    switch (code) {
    case UICOMMAND_TEXT_SET_NARROW: {
        DynArray<char16_t> wide;
        if (ReadWidenedText(in, wide) && text)
            text->SetTextOnRenderThread(wide.Data());
        return;
    }
    case UICOMMAND_TEXT_SET_WIDE: {
        uint32_t characters = 0;
        const char16_t* wide = ReadWideText(in, characters);
        if (wide && text)
            text->SetTextOnRenderThread(wide);
        return;
    }
    case UICOMMAND_TEXT_COPY: {
        UIText* source = in.Get<UIText*>();
        const bool copyColor = in.Get<uint8_t>() != 0;
        const bool move = in.Get<uint8_t>() != 0;
        if (!in.Ok() || !text || !source || source == text)
            return;
        if (move) {
            text->text_.Swap(source->text_);
            source->text_.Clear();
        } else {
            text->text_ = source->text_;
        }
        if (copyColor)
            text->SetRenderColor(source->GetRenderColor());
        text->RelayoutOnRenderThread();
        return;
    }
    case UICOMMAND_TEXT_RESIZE_PARENT: {
        if (!in.Ok() || !text)
            return;
        UIElement* parent = text->GetRenderParent();
        if (!parent)
            return;
        const Vector& scale = text->GetRenderScale();
        parent->ApplySize(Vector(text->textSize_.x * scale.x, text->textSize_.y * scale.y, 0.0f, 0.0f));
        parent->SetRenderAnchorOffset(text->alignmentOffset_);
        return;
    }
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UIText: unknown command %u", code); return;
    }
}
