#include "ui/UITextBase.h"

#include "ui/UICommand.h"
#include "ui/UIDrawing.h"
#include "ui/UIScreen.h"

#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"
#include "render/fonts/BinFont.h"
#include "render/fonts/UIFontTable.h"

#include "core/base/GameConsole.h"
#include "core/config/Languages.h"
#include "core/config/ProjectConfig.h"
#include "core/localisation/StringManager.h"
#include "core/resources/ResourceManager.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr uint32_t kResourceTypeMaskFonts = 1u << RESOURCE_FONT;
// Font names are copied through a buffer of this size (cut when longer).
constexpr size_t kFontNameBuffer = 256;
// Tag names are read up to this many characters.
constexpr int kMaxTagCharacters = 127;

// The live text elements in creation order (application thread).
UITextBase* gFirstText = nullptr;
UITextBase* gLastText = nullptr;
int gTextCount = 0;

// Names of font resources that did not load.
std::mutex gFailedFontsLock;
std::set<std::string> gFailedFonts;

void NoteFailedFont(const char* resourceName)
{
    std::lock_guard<std::mutex> lock(gFailedFontsLock);
    gFailedFonts.insert(resourceName);
}

}  // namespace

bool UITextBase::HasFontFailed(const char* resourceName)
{
    std::lock_guard<std::mutex> lock(gFailedFontsLock);
    return gFailedFonts.count(resourceName) != 0;
}

int UITextBase::ChooseBakedSize(const uint8_t* sizes, int count, int wanted, float& extraScale)
{
    int chosen = -1;
    int largest = -1;
    int smallest = -1;
    for (int i = 0; i < count; ++i) {
        const int available = int(sizes[i]);
        if (available <= 0)
            continue;
        largest = std::max(largest, available);
        smallest = smallest < 0 ? available : std::min(smallest, available);
        if (available <= wanted)
            chosen = std::max(chosen, available);
    }
    if (chosen > 0) {
        if (chosen == largest)
            extraScale *= std::floor(float(wanted) / float(largest));
        return chosen;
    }
    if (smallest > 0 && wanted > 0) {
        extraScale *= float(wanted) / float(smallest);
        return smallest;
    }
    return wanted;
}

int UITextBase::QuantiseFontSize(int size)
{
    if (size < 9)
        return size;
    if (size <= 16)
        return size & ~1;
    if (size <= 32)
        return size & ~3;
    if (size <= 64)
        return size / 6 * 6;
    if (size <= 128)
        return size / 10 * 10;
    if (size <= 255)
        return size / 20 * 20;
    return 255;
}

namespace {

bool IsIdeographicLanguage(uint32_t language)
{
    return language == LANGUAGE_JAPANESE || language == LANGUAGE_CHINESE || language == LANGUAGE_KOREAN;
}

// The tag between the bars starting at text[start] (the opening bar): its
// name (low bytes, cut to 127 characters) and the index of its closing bar
// (the text's length when there is none).
int ReadTagName(const char16_t* text, int start, int length, char name[kMaxTagCharacters + 1])
{
    int at = start + 1;
    int n = 0;
    while (at < length && text[at] != u'|') {
        if (n < kMaxTagCharacters)
            name[n++] = char(text[at] & 0xFF);
        ++at;
    }
    name[n] = 0;
    return at;
}

bool TagMatches(const UIElement& child, const char* name)
{
    return !child.GetTagName().IsEmpty() && std::strcmp(child.GetTagName().c_str(), name) == 0;
}

}  // namespace

size_t UIWideLength(const char16_t* text)
{
    size_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

size_t UIWidenText(const char* text, size_t length, char16_t* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    size_t n = text ? strnlen(text, length) : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    for (size_t i = 0; i < n; ++i)
        out[i] = char16_t(int16_t(int8_t(text[i])));
    out[n] = 0;
    return n;
}

const char16_t* ReadWidenedText(UICommandReader& in, DynArray<char16_t>& storage)
{
    uint32_t characters = 0;
    const char* narrow = ReadNarrowText(in, characters);
    if (!narrow)
        return nullptr;
    storage.Resize(int(characters) + 1);
    UIWidenText(narrow, characters, storage.Data(), characters + 1);
    return storage.Data();
}

uint32_t UITextBase::MaxCharactersPerCommand()
{
    return (UICommandWriter::MaxArgumentBytes() - 4) / 2 - 1;
}

// --- creation and release ------------------------------------------------------------------

UITextBase::UITextBase(const char* fontName, int32_t size, bool scaleWithScreen) : scaleWithScreen_(scaleWithScreen)
{
    className_.Set("UITextBase");
    LinkIntoTextList();
    if (fontName)
        SetFont(fontName, size, scaleWithScreen, 0);
}

void UITextBase::LinkIntoTextList()
{
    previousText_ = gLastText;
    if (gLastText)
        gLastText->nextText_ = this;
    else
        gFirstText = this;
    gLastText = this;
    listed_ = true;
    ++gTextCount;
}

void UITextBase::UnlinkFromTextList()
{
    if (!listed_)
        return;
    if (previousText_)
        previousText_->nextText_ = nextText_;
    else
        gFirstText = nextText_;
    if (nextText_)
        nextText_->previousText_ = previousText_;
    else
        gLastText = previousText_;
    previousText_ = nullptr;
    nextText_ = nullptr;
    listed_ = false;
    --gTextCount;
}

void UITextBase::OnRelease()
{
    UIElement::OnRelease();
    UnlinkFromTextList();
    ReleaseFont();
}

void UITextBase::ReleaseFont()
{
    if (font_) {
        font_->Release();
        font_ = nullptr;
    }
}

UITextBase::~UITextBase()
{
    if (renderFont_)
        renderFont_->Release();
    renderFont_ = nullptr;
    // An element destroyed without Release (a stack object) leaves the list here.
    UnlinkFromTextList();
}

void UITextBase::SetResourceFlags(uint32_t flags)
{
    if (font_)
        gResourceManager.SetResourceFlags(font_, flags);
}

// --- fonts ---------------------------------------------------------------------------------------

void UITextBase::SetFont(const char* name, int32_t size, bool scaleWithScreen, int32_t variant)
{
    char lower[kFontNameBuffer];
    size_t n = 0;
    if (name) {
        for (; name[n] && n < sizeof(lower) - 1; ++n)
            lower[n] = (name[n] >= 'A' && name[n] <= 'Z') ? char(name[n] + 32) : name[n];
        if (name[n])
            gConsole.PrintWarningf(CHANNEL_ENGINE, "UITextBase: font name %.32s... is cut to %u characters", name,
                                   uint32_t(sizeof(lower) - 1));
    }
    lower[n] = 0;
    fontName_.Set(lower);
    fontSize_ = size;
    fontVariant_ = variant;
    scaleWithScreen_ = scaleWithScreen;
    BuildFont();
}

void UITextBase::BuildFont()
{
    if (fontName_.IsEmpty())
        return;
    // How many screen pixels one layout unit covers.
    float screenFactor = 1.0f;
    const float layoutWidth = UIScreen::GetLayoutWidth();
    const float layoutHeight = UIScreen::GetLayoutHeight();
    const float screenWidth = float(UIScreen::GetUIResolutionWidth());
    const float screenHeight = float(UIScreen::GetUIResolutionHeight());
    if (scaleWithScreen_ && layoutWidth > 0.0f && layoutHeight > 0.0f && screenWidth > 0.0f && screenHeight > 0.0f)
        screenFactor = std::min(screenHeight, layoutHeight * screenWidth / layoutWidth) / layoutHeight;

    const char* name = fontName_.c_str();
    float replacementScale = 1.0f;
    uint32_t maxSize = 0;
    bool replaced = false;
    bool ideographic = false;
    uint32_t language = LANGUAGE_NONE;
    FontChoice choice;
    if (!doNotReplace_ && gStringManager) {
        language = gStringManager->GetTextLanguage();
        if (gProjectConfig.FindFontReplacement(language, fontName_, choice) && !choice.fontName.IsEmpty()) {
            name = choice.fontName.c_str();
            replacementScale = choice.scale;
            maxSize = choice.maxSize;
            replaced = true;
            ideographic = IsIdeographicLanguage(language);
        }
    }

    int size = int(std::floor(replacementScale * screenFactor * float(fontSize_) + 0.5f));
    float extraScale = 1.0f;
    if (maxSize > 0 && int(maxSize) < size) {
        extraScale = float(size) / float(maxSize);
        size = int(maxSize);
    }
    size = QuantiseFontSize(size);
    if (const UIFontDefinition* definition = gUIFontTable.FindDefinition(name, uint32_t(fontVariant_), !replaced)) {
        const DynArray<uint8_t>& sizes = definition->GetSupportedSizes();
        size = ChooseBakedSize(sizes.Data(), sizes.Count(), size, extraScale);
    }
    fontScale_ = Vector(extraScale / screenFactor, extraScale / screenFactor, 1.0f, 1.0f);

    char resourceName[kFontNameBuffer + 64];
    if (fontVariant_ != 0 && !replaced)
        std::snprintf(resourceName, sizeof(resourceName), "%s~%03d#%d", name, size, fontVariant_);
    else if (replaced)
        std::snprintf(resourceName, sizeof(resourceName), "%s~%03d_%s", name, size, GetLanguageName(language));
    else
        std::snprintf(resourceName, sizeof(resourceName), "%s~%03d", name, size);

    if (!gResourceManager.IsStarted()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UITextBase: no resource manager to load font %s", resourceName);
        return;
    }
    if (HasFontFailed(resourceName))
        return;
    Resource* resource = gResourceManager.GetResource(RESOURCE_FONT, resourceName);
    if (!resource)
        return;
    resource->Load(RESOURCELOAD_WAIT);
    if (!resource->IsLoaded()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UITextBase: font %s did not load", resourceName);
        NoteFailedFont(resourceName);
        resource->Release();
        return;
    }
    // One reference for each half: the render half's goes with the command.
    resource->AddRef();
    ReleaseFont();
    font_ = static_cast<BinFont*>(resource);
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_FONT, this, kPointerBytes + kVectorBytes + 1);
    if (!command.IsOpen()) {
        resource->Release();
        return;
    }
    command.Write(font_);
    command.Write(fontScale_);
    command.Write(uint8_t(ideographic ? 1 : 0));
}

float UITextBase::GetFontHeight() const
{
    return font_ ? float(font_->GetLineHeight()) * fontScale_.y : 0.0f;
}

// --- application-side setters --------------------------------------------------------------------

void UITextBase::SetAlignment(int32_t horizontal, int32_t vertical)
{
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_ALIGNMENT, this, 8);
    command.Write(horizontal);
    command.Write(vertical);
}

void UITextBase::SetShadowPosition(const Vector& offset)
{
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_SHADOW_POSITION, this, kVectorBytes);
    command.Write(offset);
}

void UITextBase::SetShadowColor(const Vector& color)
{
    SetLinearShadowColor(UIGammaToLinear(color));
}

void UITextBase::SetLinearShadowColor(const Vector& color)
{
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_SHADOW_COLOR, this, kVectorBytes);
    command.Write(color);
}

void UITextBase::SetOutlineColor(const Vector& color)
{
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_OUTLINE_COLOR, this, kVectorBytes);
    command.Write(color);
}

void UITextBase::SetBottomColor(const Vector& color)
{
    UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_SET_BOTTOM_COLOR, this, kVectorBytes);
    command.Write(color);
}

void UITextBase::SetLocalizedText(const char* id)
{
    localizationId_.Set(id);
    const char16_t* text = gStringManager ? gStringManager->GetString(id, LANGUAGE_NONE, nullptr, true) : nullptr;
    PostTextUnicharPtr(text);
}

void UITextBase::SetText(const char* text)
{
    ClearLocalizationId();
    PostText(text);
}

void UITextBase::SetTextUnicharPtr(const char16_t* text)
{
    ClearLocalizationId();
    PostTextUnicharPtr(text);
}

void UITextBase::AppendText(const char* text)
{
    ClearLocalizationId();
    if (!text)
        return;
    ForEachTextPart(std::strlen(text), MaxCharactersPerCommand(), [&](size_t offset, uint32_t n) {
        PostNarrowText<&UITextBase::ExecuteCommand>(UICOMMAND_TEXT_APPEND_NARROW, this, text + offset, n);
    });
}

void UITextBase::AppendTextUnicharPtr(const char16_t* text)
{
    ClearLocalizationId();
    if (!text)
        return;
    ForEachTextPart(UIWideLength(text), MaxCharactersPerCommand(), [&](size_t offset, uint32_t n) {
        PostWideText<&UITextBase::ExecuteCommand>(UICOMMAND_TEXT_APPEND_WIDE, this, text + offset, n);
    });
}

void UITextBase::AppendLocalizedText(const char* id)
{
    const char16_t* text = gStringManager ? gStringManager->GetString(id, LANGUAGE_NONE, nullptr, true) : nullptr;
    AppendTextUnicharPtr(text);
}

void UITextBase::SetTextSmooth(float time, const char* text, uint32_t flags, int32_t channel)
{
    ClearLocalizationId();
    if (!text) {
        QueueTextChange(time, nullptr, flags, channel);
        return;
    }
    char16_t wide[2048];
    UIWidenText(text, std::strlen(text), wide, 2048);
    QueueTextChange(time, wide, flags, channel);
}

void UITextBase::SetTextSmoothUnicharPtr(float time, const char16_t* text, uint32_t flags, int32_t channel)
{
    ClearLocalizationId();
    QueueTextChange(time, text, flags, channel);
}

void UITextBase::SetLocalizedTextSmooth(float time, const char* id, uint32_t flags, int32_t channel)
{
    const char16_t* text = gStringManager ? gStringManager->GetString(id, LANGUAGE_NONE, nullptr, true) : nullptr;
    SetTextSmoothUnicharPtr(time, text, flags, channel);
}

void UITextBase::QueueTextChange(float time, const char16_t* text, uint32_t flags, int32_t channel)
{
    const uint32_t withDefaults = flags | GetDefaultActionFlags();
    QueueAction(new UITextChangeAction(time, nullptr, withDefaults, channel));
    if (text)
        QueueAction(new UITextChangeAction(time, text, withDefaults, channel));
}

// --- every live text -----------------------------------------------------------------------------

int UITextBase::GetLiveTextCount()
{
    return gTextCount;
}

void UITextBase::ReleaseAllFonts()
{
    for (UITextBase* text = gFirstText; text; text = text->nextText_) {
        text->ReleaseFont();
        UICommand<&UITextBase::ExecuteCommand> command(UICOMMAND_TEXT_RELEASE_FONT, text, 0);
    }
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance(); renderer && renderer->IsStarted())
        renderer->Flush(1);
    if (gResourceManager.IsStarted()) {
        gResourceManager.EvictResources(kResourceTypeMaskFonts);
        gResourceManager.Sync();
    }
}

void UITextBase::RebuildAllFonts()
{
    for (UITextBase* text = gFirstText; text; text = text->nextText_)
        text->BuildFont();
}

void UITextBase::RefreshAllTexts()
{
    ReleaseAllFonts();
    for (UITextBase* text = gFirstText; text; text = text->nextText_) {
        text->BuildFont();
        if (text->localizationId_.IsEmpty())
            continue;
        const char* id = text->localizationId_.c_str();
        const char16_t* found = gStringManager ? gStringManager->GetString(id, LANGUAGE_NONE, nullptr, true) : nullptr;
        if (!found) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "No localized text %s!", id);
            continue;
        }
        text->PostTextUnicharPtr(found);
    }
}

// --- render side: measuring and drawing -------------------------------------------------------------

float UITextBase::BaselineOffset() const
{
    if (!renderFont_)
        return 0.0f;
    return float(renderFont_->GetLineHeight()) - descent_;
}

Vector UITextBase::MeasureWithTags(const char16_t* text, int length, bool trailingSpace) const
{
    if (!renderFont_ || !text)
        return Vector();
    const int total = length < 0 ? int(UIWideLength(text)) : length;
    const float spacing = float(characterSpacing_);
    const bool substitute = !(GetRenderFlags() & UIFLAG_NOSPECIALTAGSUBSTITUTION);
    float width = 0.0f;
    float height = float(renderFont_->GetLineHeight());
    int at = 0;
    while (at < total) {
        int end = at;
        while (end < total && !(substitute && text[end] == u'|'))
            ++end;
        if (end > at) {
            const Vector segment =
                renderFont_->MeasureTextW(text + at, spacing, end - at, trailingSpace || end < total);
            width += segment.x;
            height = segment.y;
        }
        if (end >= total)
            break;
        char name[kMaxTagCharacters + 1];
        const int close = ReadTagName(text, end, total, name);
        int matches = 0;
        for (const UIElement* child = GetFirstRenderChild(); child; child = child->GetNextRenderSibling()) {
            if (!TagMatches(*child, name))
                continue;
            if (matches++ > 0)
                width += renderFont_->MeasureTextW(u"/", spacing, 1, true).x;
            if (renderFontScale_.x != 0.0f)
                width += child->GetRenderScale().x * child->GetRenderSize().x / renderFontScale_.x;
        }
        at = close + 1;
    }
    return Vector(width, height, 0.0f, 0.0f);
}

int UITextBase::CharacterIndexAt(const char16_t* text, float x) const
{
    const int length = int(UIWideLength(text));
    if (!renderFont_ || !text)
        return length;
    const float spacing = float(characterSpacing_);
    float running = 0.0f;
    for (int i = 0; i < length; ++i) {
        if (text[i] == u'|' && !(GetRenderFlags() & UIFLAG_NOSPECIALTAGSUBSTITUTION)) {
            char name[kMaxTagCharacters + 1];
            const int close = ReadTagName(text, i, length, name);
            running += MeasureWithTags(text + i, std::min(length, close + 1) - i, true).x;
            if (running >= x)
                return close;
            i = close;
            continue;
        }
        running += renderFont_->MeasureTextW(text + i, spacing, 1, true).x;
        if (running >= x)
            return i;
    }
    return length;
}

Matrix UITextBase::LineMatrix(const Vector& position, const Matrix& world) const
{
    Matrix translation;
    translation.LoadTranslation(position);
    Matrix placed;
    placed.Mul(world, translation);
    Matrix scale;
    scale.LoadScale3(Vector(renderFontScale_.x, renderFontScale_.y, 1.0f, 1.0f));
    Matrix line;
    line.Mul(placed, scale);
    const uint32_t flags = GetRenderFlags();
    const float sx = renderFontScale_.x;
    const float sy = renderFontScale_.y;
    if ((flags & 32) && sx > 0.0f)
        line.v[3].x = std::floor((line.v[3].x + 0.5f * sx) / sx) * sx;
    if ((flags & 64) && sy > 0.0f)
        line.v[3].y = std::floor((line.v[3].y + 0.5f * sy) / sy) * sy;
    return line;
}

void UITextBase::DrawTextWithTags(TovrinRenderer& renderer, const char16_t* text, int length, const Matrix& matrix,
                                  const Vector& topColor, const Vector& bottomColor, bool mirrored,
                                  const UIFadeParameters* fade, bool shadowPass, float revealStep, float revealOffset)
{
    if (!renderFont_ || !text)
        return;
    const int total = length < 0 ? int(UIWideLength(text)) : length;
    const float spacing = float(characterSpacing_);
    const uint32_t depth = (GetRenderFlags() & UIFLAG_DEPTHTEST) ? GL_LEQUAL : GL_ALWAYS;
    const uint32_t blend = uint32_t(GetBlendMode());
    const bool substitute = !(GetRenderFlags() & UIFLAG_NOSPECIALTAGSUBSTITUTION);
    const float baseline = BaselineOffset();
    float pen = 0.0f;
    int at = 0;
    // Glyphs are drawn y up from their baseline: turn them into the line,
    // whose top is at y 0 with y growing downwards.
    auto glyphMatrix = [&](float x) {
        Matrix glyphs(Vector(1.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f),
                      Vector(x, baseline, 0.0f, 1.0f));
        Matrix out;
        out.Mul(matrix, glyphs);
        return out;
    };
    // The element's fade near its parent's borders, glyph corner by corner.
    struct ElementFade final : TextFade {
        const UIFadeParameters* parameters = nullptr;
        float FactorAt(const Vector& point) const override { return parameters->FactorAt(point); }
    } textFade;
    textFade.parameters = fade;
    auto drawRun = [&](const char16_t* run, int count) {
        float width = 0.0f;
        // Glyphs wind the other way round from the UI's quads (see UIDrawing::BuildQuadVertices).
        renderFont_->DrawTextW(renderer, run, glyphMatrix(pen), topColor, bottomColor, outlineColor_, spacing, blend,
                               mirrored != renderer.IsMirrored(), depth, count, &width, fade ? &textFade : nullptr,
                               revealStep, revealOffset + revealStep * float(run - text));
        pen += width;
    };
    while (at < total) {
        int end = at;
        while (end < total && !(substitute && text[end] == u'|'))
            ++end;
        if (end > at)
            drawRun(text + at, end - at);
        if (end >= total)
            break;
        char name[kMaxTagCharacters + 1];
        const int close = ReadTagName(text, end, total, name);
        int matches = 0;
        for (UIElement* child = GetFirstRenderChild(); child; child = child->GetNextRenderSibling()) {
            if (!TagMatches(*child, name))
                continue;
            if (matches++ > 0) {
                if (shadowPass)
                    pen += renderFont_->MeasureTextW(u"/", spacing, 1, true).x;
                else
                    drawRun(u"/", 1);
            }
            if (!shadowPass && renderFontScale_.x != 0.0f && renderFontScale_.y != 0.0f) {
                // The child's parent matrix: the pen in the line, without the font's scale.
                Matrix unscale;
                unscale.LoadScale3(Vector(1.0f / renderFontScale_.x, 1.0f / renderFontScale_.y, 1.0f, 1.0f));
                Matrix atPen;
                atPen.LoadTranslation(pen * renderFontScale_.x, 0.0f, 0.0f);
                Matrix lineSpace;
                lineSpace.Mul(matrix, unscale);
                Matrix parent;
                parent.Mul(lineSpace, atPen);
                UIDrawing::Walk(renderer, *child, parent, topColor, mirrored, fade);
            }
            if (renderFontScale_.x != 0.0f)
                pen += child->GetRenderScale().x * child->GetRenderSize().x / renderFontScale_.x;
        }
        at = close + 1;
    }
}

void UITextBase::DrawLine(TovrinRenderer& renderer, const char16_t* text, int length, const Matrix& matrix,
                          const Vector& color, bool mirrored, const UIFadeParameters* fade, float revealStep,
                          float revealOffset)
{
    if (shadow_ && renderFontScale_.x != 0.0f && renderFontScale_.y != 0.0f) {
        Matrix offset;
        offset.LoadTranslation(shadowPosition_.x / renderFontScale_.x, shadowPosition_.y / renderFontScale_.y,
                               shadowPosition_.z);
        Matrix shadowMatrix;
        shadowMatrix.Mul(matrix, offset);
        Vector shadowColor = shadowColor_;
        shadowColor.w *= color.w;
        DrawTextWithTags(renderer, text, length, shadowMatrix, shadowColor, shadowColor, mirrored, fade, true,
                         revealStep, revealOffset);
    }
    Vector bottom = color;
    if (bottomColorOn_) {
        const float w = bottomColor_.w;
        bottom = Vector(color.x * (1.0f - w) + bottomColor_.x * w, color.y * (1.0f - w) + bottomColor_.y * w,
                        color.z * (1.0f - w) + bottomColor_.z * w, color.w * (1.0f - w) + bottomColor_.w * w);
    }
    DrawTextWithTags(renderer, text, length, matrix, color, bottom, mirrored, fade, false, revealStep, revealOffset);
}

// --- render side: commands ---------------------------------------------------------------------------

void UITextBase::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UITextBase* text = in.Get<UITextBase*>();
    switch (code) {
    case UICOMMAND_TEXT_RELEASE_FONT:
        if (in.Ok() && text && text->renderFont_) {
            text->renderFont_->Release();
            text->renderFont_ = nullptr;
        }
        return;
    case UICOMMAND_TEXT_SET_FONT: {
        BinFont* font = in.Get<BinFont*>();
        const Vector scale = in.Get<Vector>();
        const bool ideographic = in.Get<uint8_t>() != 0;
        if (!in.Ok())
            return;
        if (!text) {
            if (font)
                font->Release();
            return;
        }
        if (text->renderFont_)
            text->renderFont_->Release();
        text->renderFont_ = font;
        text->renderFontScale_ = scale;
        text->ideographic_ = ideographic;
        // How far the printable characters reach below their baseline.
        float descent = 0.0f;
        if (font) {
            for (char16_t c = 32; c < 127; ++c)
                if (const BinFontGlyph* glyph = font->FindGlyph(uint16_t(c)))
                    descent = std::max(descent, float(glyph->yOffset));
            descent = std::min(descent, float(font->GetLineHeight()));
        }
        text->descent_ = descent;
        text->RelayoutOnRenderThread();
        return;
    }
    case UICOMMAND_TEXT_SET_SHADOW_POSITION:
    case UICOMMAND_TEXT_SET_SHADOW_COLOR:
    case UICOMMAND_TEXT_SET_OUTLINE_COLOR:
    case UICOMMAND_TEXT_SET_BOTTOM_COLOR: {
        const Vector value = in.Get<Vector>();
        if (!in.Ok() || !text)
            return;
        if (code == UICOMMAND_TEXT_SET_SHADOW_POSITION)
            text->shadowPosition_ = value;
        else if (code == UICOMMAND_TEXT_SET_SHADOW_COLOR)
            text->shadowColor_ = value;
        else if (code == UICOMMAND_TEXT_SET_OUTLINE_COLOR)
            text->outlineColor_ = value;
        else
            text->bottomColor_ = value;
        if (code == UICOMMAND_TEXT_SET_BOTTOM_COLOR)
            text->bottomColorOn_ = value.w > 0.0001f;
        const Vector& p = text->shadowPosition_;
        text->shadow_ = text->shadowColor_.w > 0.0f && (p.x > 0.01f || p.y > 0.01f || p.z > 0.01f);
        return;
    }
    case UICOMMAND_TEXT_SET_ALIGNMENT: {
        const int32_t horizontal = in.Get<int32_t>();
        const int32_t vertical = in.Get<int32_t>();
        if (!in.Ok() || !text)
            return;
        text->horizontalAlignment_ = horizontal;
        text->verticalAlignment_ = vertical;
        text->RelayoutOnRenderThread();
        return;
    }
    case UICOMMAND_TEXT_APPEND_NARROW: {
        DynArray<char16_t> wide;
        if (ReadWidenedText(in, wide) && text)
            text->AppendTextOnRenderThread(wide.Data());
        return;
    }
    case UICOMMAND_TEXT_APPEND_WIDE: {
        uint32_t characters = 0;
        const char16_t* wide = ReadWideText(in, characters);
        if (wide && text)
            text->AppendTextOnRenderThread(wide);
        return;
    }
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UITextBase: unknown command %u", code); return;
    }
}

// --- the text change action ------------------------------------------------------------------------

UITextChangeAction::UITextChangeAction(float duration, const char16_t* text, uint32_t flags, int32_t channel)
    : UIFadeAction(duration, text != nullptr, flags, channel)
{
    if (!text)
        return;
    const size_t length = UIWideLength(text);
    text_ = new char16_t[length + 1];
    std::copy(text, text + length + 1, text_);
}

UITextChangeAction::~UITextChangeAction()
{
    delete[] text_;
}

void UITextChangeAction::OnStart()
{
    UIFadeAction::OnStart();
    UIElement& element = Owner();
    if (!element.IsUITextBase())
        return;
    UITextBase& text = static_cast<UITextBase&>(element);
    if (IsShowing())
        text.SetTextOnRenderThread(text_);
    else if (text.IsTextEmptyOnRenderThread())
        SetState(STATE_DONE);
}

void UITextChangeAction::Apply(float progress)
{
    UIElement& element = Owner();
    Vector color = element.GetRenderColor();
    color.w = start_.w * (1.0f - progress) + targetAlpha_ * progress;
    element.SetRenderColor(color);
    if (GetState() != STATE_DONE || IsShowing())
        return;
    // The old text faded out: the element stays shown, now without text,
    // for the fade-in phase.
    element.ClearRenderFlags(UIFLAG_HIDDEN, false);
    if (element.IsUITextBase())
        static_cast<UITextBase&>(element).SetTextOnRenderThread(nullptr);
}
