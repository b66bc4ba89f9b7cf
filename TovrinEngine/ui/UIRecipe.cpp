#include "ui/UIRecipe.h"

#include "ui/UIButton.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIRecipeTemplate.h"
#include "ui/UIRoundList.h"
#include "ui/UIScreen.h"
#include "ui/UITabbedContainer.h"
#include "ui/UITemplateView.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"
#include "ui/UIUniTextInput.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceManager.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kDisabledNames[] = {"No", "Yes", "In game", nullptr};
const char* const kColorModeNames[] = {"Static", "Multiply alpha", "Multiply color", nullptr};
const char* const kBlendModeNames[] = {"None",     "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                       "Subtract", "Modulate", "Modulate inv", "Min",       nullptr};
const char* const kAnchorByNames[] = {"Center", "Anchor", nullptr};
const char* const kAspectNames[] = {"None",     "Left",        "Right",     "Top",          "Bottom",
                                    "Left top", "Left bottom", "Right top", "Right bottom", nullptr};
const char* const kOutlineNames[] = {"None", "Alied", "Hostile", "Neutral", "Hero", nullptr};
const char* const kHorizontalNames[] = {"Left", "Right", "Center", nullptr};
const char* const kVerticalNames[] = {"Up", "Down", "Center", nullptr};
const char* const kPixelPerfectNames[] = {"None", "Full", "Vertical", "Horizontal", nullptr};
const char* const kTexturesFolder = "Textures";
const char* const kShadersFolder = "Common\\Shaders";

// A value of the shared preset values as a member of the class that holds them.
template <class Class, class T>
T Class::*Value(T UIPresetValues::*member)
{
    return static_cast<T Class::*>(member);
}

struct PresetPropertyName {
    const char* name;
    uint32_t bit;
};
const PresetPropertyName kPresetProperties[] = {
    {"Hidden", UIPRESET_HIDDEN}, {"Position", UIPRESET_POSITION}, {"Size", UIPRESET_SIZE},
    {"Scale", UIPRESET_SCALE},   {"Rotation", UIPRESET_ROTATION}, {"Color", UIPRESET_COLOR},
};

}  // namespace

// --- preset values -------------------------------------------------------------------------------

void UIPresetValues::Apply(UIElement& element, uint32_t mask, float time, uint32_t actionFlags, int32_t channel) const
{
    if (mask == 0) {
        element.RemoveAllActions(channel);
        return;
    }
    element.RemoveAllActions(channel);
    const bool changeHidden = (mask & UIPRESET_HIDDEN) && hidden != !element.IsVisible();
    const Vector linearColor = color.ToVector();
    if (time < 0.001f) {
        if (changeHidden) {
            if (hidden)
                element.RaiseFlag(UIFLAG_HIDDEN);
            else
                element.ClearFlag(UIFLAG_HIDDEN);
        }
        if (mask & UIPRESET_POSITION)
            element.SetPosition(position);
        if (mask & UIPRESET_ROTATION)
            element.SetRotation(rotation);
        if (mask & UIPRESET_SCALE)
            element.SetScale(scale);
        if (mask & UIPRESET_SIZE)
            element.SetSize(size);
        if (mask & UIPRESET_COLOR)
            element.SetLinearColor(linearColor);
        return;
    }
    const uint32_t flags = actionFlags | UIACTIONFLAG_DONOTWAIT;
    if (changeHidden) {
        if (hidden)
            element.BlendOutAndHide(time, flags, channel);
        else
            element.ShowAndBlendIn(time, flags, channel);
    }
    if (mask & UIPRESET_POSITION)
        element.Move(time, position, flags, channel);
    if (mask & UIPRESET_ROTATION)
        element.Rotate(time, rotation, flags, channel);
    if (mask & UIPRESET_SCALE)
        element.Scale(time, scale, flags, channel);
    if (mask & UIPRESET_SIZE)
        element.ChangeSize(time, size, flags, channel);
    if (mask & UIPRESET_COLOR)
        element.ChangeLinearColor(time, linearColor, flags, channel);
}

// --- UIElementPreset -----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIElementPreset, "UIElementPreset", ReflectionRoot)
{
    using P = UIElementPreset;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &P::id_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Hidden", Value<P>(&UIPresetValues::hidden)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Position", Value<P>(&UIPresetValues::position)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Size", Value<P>(&UIPresetValues::size)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Scale", Value<P>(&UIPresetValues::scale)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Rotation", Value<P>(&UIPresetValues::rotation)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", Value<P>(&UIPresetValues::color), PROPERTYFLAG_COLOR));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("ActiveProperties", &P::activeProperties_));
}

uint32_t UIElementPreset::GetActiveMask() const
{
    uint32_t mask = 0;
    for (const NameString& name : activeProperties_)
        for (const PresetPropertyName& property : kPresetProperties)
            if (std::strcmp(name.c_str(), property.name) == 0)
                mask |= property.bit;
    return mask;
}

void UIElementPreset::ApplyPresetValues(UIElement& element, float time, uint32_t actionFlags, int32_t channel) const
{
    Values().Apply(element, GetActiveMask(), time, actionFlags, channel);
}

void UIElementPreset::ApplyRecipeValues(const UIElementRecipe& recipe, UIElement& element, float time,
                                        uint32_t actionFlags, int32_t channel) const
{
    uint32_t mask = 0;
    for (const UIElementPreset* preset : recipe.GetPresets())
        if (preset)
            mask |= preset->GetActiveMask();
    recipe.Values().Apply(element, mask, time, actionFlags, channel);
}

// --- UIElementRecipe -----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIElementRecipe, "UIElementRecipe", ReflectionRoot)
{
    using R = UIElementRecipe;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Disabled", &R::disabled_, kDisabledNames));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("FreezedLayout", &R::freezedLayout_, PROPERTYFLAG_TOOL_ONLY));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Hidden", Value<R>(&UIPresetValues::hidden)));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &R::name_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Prefab", &R::prefab_));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Position", Value<R>(&UIPresetValues::position)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Size", Value<R>(&UIPresetValues::size)));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Selection frame", &R::selectionFrame_));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Scale", Value<R>(&UIPresetValues::scale)));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", Value<R>(&UIPresetValues::color), PROPERTYFLAG_COLOR));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Color mode", &R::colorMode_, kColorModeNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Blend mode", &R::blendMode_, kBlendModeNames));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Anchor", &R::anchor_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Anchor by", &R::anchorBy_, kAnchorByNames));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Rotation", Value<R>(&UIPresetValues::rotation)));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Aspect awareness", &R::aspectAwareness_, kAspectNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Outline", &R::outline_, kOutlineNames));
    d->AddProperty(MakePolyPointerArrayProperty("Presets", &R::presets_));
    d->AddProperty(MakePolyPointerArrayProperty("Children", &R::children_));
    d->AddProperty(MakeGroup("Flags"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Transparent", &R::transparent_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Hierarchical anchor", &R::hierarchicalAnchor_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Focusable with mouse", &R::focusable_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Clip children", &R::clipChildren_));
}

UIElementRecipe::UIElementRecipe() = default;

UIElementRecipe::~UIElementRecipe()
{
    for (UIElementPreset* preset : presets_)
        delete preset;
    for (UIElementRecipe* child : children_)
        delete child;
}

UIElement* UIElementRecipe::CreateElement() const
{
    return new UIElement();
}

UIElementRecipe* UIElementRecipe::CreateNew() const
{
    return new UIElementRecipe();
}

void UIElementRecipe::CycleDisabled()
{
    disabled_ = (disabled_ + 1) % 3;
}

void UIElementRecipe::ApplyToElement(UIElement& element) const
{
    element.SetName(name_.Get());
    element.SetPosition(position);
    element.SetRotation(rotation);
    element.SetAnchor(anchor_);
    element.SetSize(size);
    element.SetSelectionFrame(selectionFrame_);
    element.SetScale(scale);
    element.SetOutlineGroup(int32_t(outline_));
    const struct {
        bool on;
        uint32_t flag;
    } flags[] = {
        {transparent_, UIFLAG_TRANSPARENT},
        {hidden, UIFLAG_HIDDEN},
        {hierarchicalAnchor_, UIFLAG_HIERARCHICALANCHOR},
        {focusable_, UIFLAG_FOCUSABLEWITHMOUSE},
        {clipChildren_, UIFLAG_INTERNAL_CLIPCHILDREN},
    };
    uint32_t raise = 0;
    uint32_t clear = 0;
    for (const auto& flag : flags)
        (flag.on ? raise : clear) |= flag.flag;
    element.RaiseFlag(raise);
    element.ClearFlag(clear);
    element.SetColorMode(int32_t(colorMode_));
    element.SetLinearColor(color.ToVector());
    element.SetBlendMode(int32_t(blendMode_));
    element.SetWindowAlignment(int32_t(aspectAwareness_));
    if (anchorBy_ == 0)
        element.SetAnchor(Vector(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f, 1.0f));
}

UIElement* UIElementRecipe::CreateElementTree(EntityTemplate* recipeTemplate, uint32_t instantiationFlags,
                                              bool withChildren) const
{
    if (disabled_ == UIRECIPE_DISABLED_IN_GAME) {
        if ((instantiationFlags & 1) == 0)
            return nullptr;
    } else if (disabled_ != UIRECIPE_ENABLED) {
        return nullptr;
    }
    UIElement* element = CreateElement();
    if (!element)
        return nullptr;
    element->SetRecipe(const_cast<UIElementRecipe*>(this), recipeTemplate);
    ApplyToElement(*element);
    if (!element->IsUIPicture())
        element->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTSBEFORE);
    if (element->AcceptsRecipeChildren(withChildren))
        CreateChildren(*element, recipeTemplate, instantiationFlags, withChildren);
    element->OnRecipeInstantiated(withChildren);
    return element;
}

void UIElementRecipe::CreateChildren(UIElement& parent, EntityTemplate* recipeTemplate, uint32_t instantiationFlags,
                                     bool withChildren) const
{
    for (const UIElementRecipe* child : children_) {
        if (!child)
            continue;
        if (UIElement* element = child->CreateElementTree(recipeTemplate, instantiationFlags, withChildren))
            parent.AddChild(element);
    }
}

const UIElementRecipe* UIElementRecipe::FindRecipeByName(const NameString& name) const
{
    if (name_.Get() == name.Get())
        return this;
    for (const UIElementRecipe* child : children_) {
        if (!child)
            continue;
        if (const UIElementRecipe* found = child->FindRecipeByName(name))
            return found;
    }
    return nullptr;
}

const ClassDescriptor* UIElementRecipe::FindPreset(const char* presetName, const RTTIPropertiesBase*& out) const
{
    if (presetName) {
        for (const UIElementPreset* preset : presets_) {
            if (preset && std::strcmp(preset->GetId().c_str(), presetName) == 0) {
                out = preset;
                return preset->GetClassDescriptor();
            }
        }
    }
    out = this;
    return GetClassDescriptor();
}

void UIElementRecipe::ApplyPreset(const char* presetName, UIElement& element, float time, uint32_t actionFlags,
                                  int32_t channel) const
{
    if (presetName && presetName[0]) {
        for (const UIElementPreset* preset : presets_) {
            if (preset && std::strcmp(preset->GetId().c_str(), presetName) == 0) {
                preset->ApplyPresetValues(element, time, actionFlags, channel);
                return;
            }
        }
        return;
    }
    for (const UIElementPreset* preset : presets_) {
        if (preset) {
            preset->ApplyRecipeValues(*this, element, time, actionFlags, channel);
            return;
        }
    }
}

void UIElementRecipe::LoadResourcesRecursive()
{
    LoadResources();
    for (UIElementRecipe* child : children_)
        if (child)
            child->LoadResourcesRecursive();
}

// --- UIPictureRecipe -----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIPictureRecipe, "UIPictureRecipe", UIElementRecipe)
{
    using R = UIPictureRecipe;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Texture", &R::texture_, PROPERTYFLAG_RESOURCE, kTexturesFolder));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Clamp U", &R::clampU_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Clamp V", &R::clampV_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader", &R::shader_, PROPERTYFLAG_RESOURCE, kShadersFolder));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Tile index X", &R::tileIndexX_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Tile index Y", &R::tileIndexY_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Tile count X", &R::tileCountX_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Tile count Y", &R::tileCountY_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mapping scale X", &R::mappingScaleX_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mapping scale Y", &R::mappingScaleY_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mapping offset X", &R::mappingOffsetX_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Mapping offset Y", &R::mappingOffsetY_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("Render gathering channel", &R::gatheringChannel_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("CornerColor0", &R::cornerColor0_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("CornerColor1", &R::cornerColor1_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("CornerColor2", &R::cornerColor2_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("CornerColor3", &R::cornerColor3_, PROPERTYFLAG_COLOR));
}

UIPictureRecipe::~UIPictureRecipe()
{
    ReleaseTexture();
}

void UIPictureRecipe::ReleaseTexture()
{
    if (textureResource_)
        textureResource_->Release();
    textureResource_ = nullptr;
}

void UIPictureRecipe::OnAfterDeserialize(uint32_t flags)
{
    UIElementRecipe::OnAfterDeserialize(flags);
    ReleaseTexture();
    if (disabled_ != UIRECIPE_ENABLED || texture_.IsEmpty() || !gResourceManager.IsStarted())
        return;
    textureResource_ = gResourceManager.GetResource(RESOURCE_TEXTURE, texture_.Get());
}

void UIPictureRecipe::OnPropertyChanged(const char* propertyName)
{
    if (propertyName && std::strcmp(propertyName, "Texture") == 0)
        ReleaseTexture();
    if (propertyName && std::strcmp(propertyName, "Shader") == 0) {
        const char* text = shader_.c_str();
        if (const char* dot = std::strrchr(text, '.'))
            shader_.Set(text, size_t(dot - text));
    }
    UIElementRecipe::OnPropertyChanged(propertyName);
}

void UIPictureRecipe::LoadResources()
{
    if (textureResource_)
        textureResource_->RequestLoad();
}

UIElement* UIPictureRecipe::CreateElement() const
{
    return new UIPicture();
}

void UIPictureRecipe::ApplyPicture(UIElement& element) const
{
    UIElementRecipe::ApplyToElement(element);
    if (!element.IsUIPicture())
        return;
    UIPicture& picture = static_cast<UIPicture&>(element);
    if (!texture_.IsEmpty()) {
        const uint32_t clamp =
            1u | (clampU_ ? UIPicture::kSamplerClampU : 0u) | (clampV_ ? UIPicture::kSamplerClampV : 0u);
        picture.SetTexture(texture_.Get(), 0, clamp);
    }
    if (!shader_.IsEmpty())
        picture.SetShader(shader_.Get(), "", gatheringChannel_);
    picture.SetTextureTile(float(tileIndexX_), float(tileIndexY_), float(tileCountX_), float(tileCountY_),
                           Vector(mappingScaleX_, mappingScaleY_, 1.0f, 1.0f),
                           Vector(mappingOffsetX_, mappingOffsetY_, 0.0f, 0.0f));
    picture.SetCornerColors(cornerColor0_.ToVector(), cornerColor1_.ToVector(), cornerColor2_.ToVector(),
                            cornerColor3_.ToVector());
}

void UIPictureRecipe::ApplyToElement(UIElement& element) const
{
    ApplyPicture(element);
}

// --- UIButtonRecipe ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIButtonRecipe, "UIButtonRecipe", UIPictureRecipe)
{
    using R = UIButtonRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Scale on click", &R::scaleOnClick_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Scale time", &R::scaleTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Is active", &R::active_));
}

UIButtonRecipe::UIButtonRecipe()
{
    focusable_ = true;
    anchorBy_ = 0;
}

UIElement* UIButtonRecipe::CreateElement() const
{
    return new UIButton();
}

void UIButtonRecipe::ApplyToElement(UIElement& element) const
{
    ApplyPicture(element);
    if (!element.IsUIButton())
        return;
    UIButton& button = static_cast<UIButton&>(element);
    button.SetPressedScale(scaleOnClick_);
    button.SetPressDuration(scaleTime_);
    button.SetInputEnabled(active_);
}

// --- UITextRecipe --------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UITextRecipe, "UITextRecipe", UIElementRecipe)
{
    using R = UITextRecipe;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Font", &R::font_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Font size", &R::fontSize_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Text", &R::text_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Localized", &R::localized_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Do not replace", &R::doNotReplace_));
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Horizontal alignment", &R::horizontalAlignment_, kHorizontalNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Vertical alignment", &R::verticalAlignment_, kVerticalNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Pixel perfect", &R::pixelPerfect_, kPixelPerfectNames));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Bottom color", &R::bottomColor_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Outline width", &R::outlineWidth_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Outline color", &R::outlineColor_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Shadow position", &R::shadowPosition_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Shadow color", &R::shadowColor_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Wrap text", &R::wrapText_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Debug box", &R::debugBox_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("Character spacing", &R::characterSpacing_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("Char spacing lo-res offset", &R::loResSpacingOffset_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Line spacing", &R::lineSpacing_));
}

UIElement* UITextRecipe::CreateElement() const
{
    if (wrapText_)
        return new UITextBox();
    return new UIText();
}

int32_t UITextRecipe::ComputeCharacterSpacing(uint32_t resolutionWidth, uint32_t resolutionHeight) const
{
    const bool loRes = resolutionWidth <= 640 || resolutionHeight <= 480;
    const int64_t spacing = int64_t(characterSpacing_) + (loRes ? loResSpacingOffset_ : 0);
    return int32_t(std::clamp<int64_t>(spacing, -1000, 1000));
}

void UITextRecipe::ApplyToElement(UIElement& element) const
{
    UIElementRecipe::ApplyToElement(element);
    if (!element.IsUITextBase())
        return;
    UITextBase& text = static_cast<UITextBase&>(element);
    text.SetDoNotReplaceFont(doNotReplace_);
    if (!font_.IsEmpty())
        text.SetFont(font_.Get(), int32_t(fontSize_), true, int32_t(outlineWidth_));
    text.SetAlignment(int32_t(horizontalAlignment_), int32_t(verticalAlignment_));
    text.SetCharacterSpacing(
        ComputeCharacterSpacing(UIScreen::GetUIResolutionWidth(), UIScreen::GetUIResolutionHeight()));
    if (!element.IsUIUniTextInput()) {
        if (localized_)
            text.SetLocalizedText(text_.Get());
        else
            text.SetText(text_.c_str());
    }
    static const uint32_t kPixelPerfectFlags[] = {0, 96, 64, 32};
    if (pixelPerfect_ < 4 && kPixelPerfectFlags[pixelPerfect_])
        text.RaiseFlag(kPixelPerfectFlags[pixelPerfect_]);
    text.SetShadowPosition(shadowPosition_);
    text.SetShadowColor(shadowColor_.ToVector());
    text.SetOutlineColor(outlineColor_.ToVector());
    text.SetBottomColor(bottomColor_.ToVector());
    if (debugBox_)
        text.RaiseFlag(UIFLAG_DRAWDEBUGBOX);
    if (element.IsUITextBox()) {
        text.RaiseFlag(UIFLAG_INTERNAL_WRAPALIGNED);
        static_cast<UITextBox&>(element).SetLineSpacingScale(lineSpacing_);
    }
}

// --- UIUniTextInputRecipe ------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIUniTextInputRecipe, "UIUniTextInputRecipe", UITextRecipe)
{
    using R = UIUniTextInputRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Max input length", &R::maxInputLength_));
}

UIUniTextInputRecipe::UIUniTextInputRecipe()
{
    clipChildren_ = true;
}

UIElement* UIUniTextInputRecipe::CreateElement() const
{
    const int32_t maximum = int32_t(std::min<uint32_t>(maxInputLength_, 65535));
    return new UIUniTextInput(nullptr, 10, true, maximum);
}

// --- UIRoundedRectRecipe -------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRoundedRectRecipe, "UIRoundedRectRecipe", UIElementRecipe)
{
    using R = UIRoundedRectRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Corner texture", &R::cornerTexture_,
                                                              PROPERTYFLAG_RESOURCE, kTexturesFolder));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Corner radius", &R::cornerRadius_));
}

UIElement* UIRoundedRectRecipe::CreateElement() const
{
    return new UIRoundedRect(true, "");
}

void UIRoundedRectRecipe::ApplyToElement(UIElement& element) const
{
    UIElementRecipe::ApplyToElement(element);
    if (UIRoundedRect* rect = dynamic_cast<UIRoundedRect*>(&element)) {
        rect->SetCornerTexture(cornerTexture_.Get());
        rect->SetCornerRadius(cornerRadius_);
    }
    element.RaiseFlag(UIFLAG_TRANSPARENT);
}

// --- UITemplateViewRecipe ------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UITemplateViewRecipe, "UITemplateViewRecipe", UIElementRecipe)
{
    using R = UITemplateViewRecipe;
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Template name", &R::templateName_, PROPERTYFLAG_TEMPLATE_REFERENCE));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader preset", &R::shaderPreset_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Start immediately", &R::startImmediately_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Ortho projection", &R::orthoProjection_));
}

UIElement* UITemplateViewRecipe::CreateElement() const
{
    return new UITemplateView();
}

void UITemplateViewRecipe::ApplyToElement(UIElement& element) const
{
    UIElementRecipe::ApplyToElement(element);
    if (!element.IsUITemplateView())
        return;
    auto& view = static_cast<UITemplateView&>(element);
    view.SetTemplate(templateName_.Get(), shaderPreset_.Get());
    if (startImmediately_)
        view.Restart();
    if (orthoProjection_)
        element.RaiseFlag(UIFLAG_INTERNAL_ORTHOPROJECTION);
}

// --- UIScreenRecipe ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIScreenRecipe, "UIScreenRecipe", UIElementRecipe)
{
}

UIScreenRecipe::UIScreenRecipe()
{
    size = Vector(500.0f, 500.0f, 0.0f, 0.0f);
}

UIElement* UIScreenRecipe::CreateElement() const
{
    return new UIScreen();
}

void UIScreenRecipe::OnPropertyChanged(const char* propertyName)
{
    disabled_ = UIRECIPE_ENABLED;
    UIElementRecipe::OnPropertyChanged(propertyName);
}

// --- UIListRecipe --------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIListRecipe, "UIListRecipe", UIElementRecipe)
{
}

UIListRecipe::UIListRecipe()
{
    focusable_ = true;
    clipChildren_ = true;
}

UIElement* UIListRecipe::CreateElement() const
{
    return new UIList();
}

void UIListRecipe::ApplyToElement(UIElement& element) const
{
    UIElementRecipe::ApplyToElement(element);
    element.ClearFlag(UIFLAG_TRANSPARENT);
}

// --- UIRoundListRecipe ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRoundListRecipe, "UIRoundListRecipe", UIListRecipe)
{
    using R = UIRoundListRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Range from", &R::rangeFrom_));
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Range to", &R::rangeTo_));
}

UIElement* UIRoundListRecipe::CreateElement() const
{
    return new UIRoundList();
}

void UIRoundListRecipe::ApplyToElement(UIElement& element) const
{
    UIListRecipe::ApplyToElement(element);
    if (element.IsUIRoundList())
        static_cast<UIRoundList&>(element).SetRange(rangeFrom_, rangeTo_);
}

// --- UIRadioButtonContainerRecipe, UITabbedContainerRecipe -----------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRadioButtonContainerRecipe, "UIRadioButtonContainerRecipe", UIElementRecipe)
{
}

UIElement* UIRadioButtonContainerRecipe::CreateElement() const
{
    return new UIRadioButtonContainer();
}

TOVRIN_CLASS_DESCRIPTOR(UITabbedContainerRecipe, "UITabbedContainerRecipe", UIRadioButtonContainerRecipe)
{
}

UIElement* UITabbedContainerRecipe::CreateElement() const
{
    return new UITabbedContainer();
}

// --- UIClipboardRecipe ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIClipboardRecipe, "UIClipboardRecipe", UIElementRecipe)
{
}

// --- registration --------------------------------------------------------------------------------
