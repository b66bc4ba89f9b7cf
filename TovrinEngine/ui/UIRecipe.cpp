#include "ui/UIRecipe.h"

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

UIElementRecipe* UIElementRecipe::CreateNew() const
{
    return new UIElementRecipe();
}

void UIElementRecipe::CycleDisabled()
{
    disabled_ = (disabled_ + 1) % 3;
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

int32_t UITextRecipe::ComputeCharacterSpacing(uint32_t resolutionWidth, uint32_t resolutionHeight) const
{
    const bool loRes = resolutionWidth <= 640 || resolutionHeight <= 480;
    const int64_t spacing = int64_t(characterSpacing_) + (loRes ? loResSpacingOffset_ : 0);
    return int32_t(std::clamp<int64_t>(spacing, -1000, 1000));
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

// --- UIRoundedRectRecipe -------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRoundedRectRecipe, "UIRoundedRectRecipe", UIElementRecipe)
{
    using R = UIRoundedRectRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Corner texture", &R::cornerTexture_,
                                                              PROPERTYFLAG_RESOURCE, kTexturesFolder));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Corner radius", &R::cornerRadius_));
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

// --- UIScreenRecipe ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIScreenRecipe, "UIScreenRecipe", UIElementRecipe)
{
}

UIScreenRecipe::UIScreenRecipe()
{
    size = Vector(500.0f, 500.0f, 0.0f, 0.0f);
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

// --- UIRoundListRecipe ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRoundListRecipe, "UIRoundListRecipe", UIListRecipe)
{
    using R = UIRoundListRecipe;
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Range from", &R::rangeFrom_));
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Range to", &R::rangeTo_));
}

// --- UIRadioButtonContainerRecipe, UITabbedContainerRecipe -----------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRadioButtonContainerRecipe, "UIRadioButtonContainerRecipe", UIElementRecipe)
{
}

TOVRIN_CLASS_DESCRIPTOR(UITabbedContainerRecipe, "UITabbedContainerRecipe", UIRadioButtonContainerRecipe)
{
}

// --- UIClipboardRecipe ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIClipboardRecipe, "UIClipboardRecipe", UIElementRecipe)
{
}

// --- registration --------------------------------------------------------------------------------
