// Building elements from recipes: each recipe class's element and how its
// values are set on it, the element trees of recipe nodes and templates, and
// the presets applied to elements. Apart from the recipes' data
// (UIRecipe.cpp), so a program that only reads and writes recipes (the
// content tools) links none of the elements.

#include "ui/UIRecipe.h"

#include "ui/UIButton.h"
#include "ui/UIElement.h"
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

#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <algorithm>
#include <cstring>

// --- the element of each recipe class ------------------------------------------------------------

namespace {

// A recipe class's element and its setting up: the class's own MakeElement
// and SetUpElement, or the nearest base's where it has none.
struct ElementMaker {
    // Held as a function, not as its result, so filling the table asks for no class descriptor;
    // MakerFor calls it when it compares.
    ClassDescriptor* (*recipeClass)();
    UIElement* (*make)(const UIElementRecipe& recipe);
    void (*setUp)(const UIElementRecipe& recipe, UIElement& element);
};

// The names are looked up at compile time from R, so a class without its own SetUpElement gets the
// nearest base's: UIUniTextInputRecipe is set up by UITextRecipe. The casts check nothing; they
// hold because MakerFor picks an entry only for the recipe's own class or one of its bases.
template <class R>
constexpr ElementMaker MakerOf()
{
    return {
        &R::GetStaticClassDescriptor,
        [](const UIElementRecipe& recipe) { return static_cast<const R&>(recipe).MakeElement(); },
        [](const UIElementRecipe& recipe, UIElement& element) { static_cast<const R&>(recipe).SetUpElement(element); }};
}

// A new recipe class with its own element needs an entry here. Without one its recipes still
// build, but as the element of the nearest listed base.
const ElementMaker kElementMakers[] = {
    MakerOf<UIElementRecipe>(),
    MakerOf<UIPictureRecipe>(),
    MakerOf<UIButtonRecipe>(),
    MakerOf<UITextRecipe>(),
    MakerOf<UIUniTextInputRecipe>(),
    MakerOf<UIRoundedRectRecipe>(),
    MakerOf<UITemplateViewRecipe>(),
    MakerOf<UIScreenRecipe>(),
    MakerOf<UIListRecipe>(),
    MakerOf<UIRoundListRecipe>(),
    MakerOf<UIRadioButtonContainerRecipe>(),
    MakerOf<UITabbedContainerRecipe>(),
    MakerOf<UIClipboardRecipe>(),
};

// The maker of the recipe's class, or of its nearest listed base.
const ElementMaker& MakerFor(const UIElementRecipe& recipe)
{
    // Classes are the outer loop, so the recipe's own class is tried against the whole table
    // before its base. UITabbedContainerRecipe finds its own entry although its base,
    // UIRadioButtonContainerRecipe, stands earlier, and the table's order plays no part in the
    // match.
    for (const ClassDescriptor* c = recipe.GetClassDescriptor(); c; c = c->GetBaseClass())
        for (const ElementMaker& maker : kElementMakers)
            if (maker.recipeClass() == c)
                return maker;
    // The fallback relies on UIElementRecipe staying the first entry.
    return kElementMakers[0];
}

}  // namespace

UIElement* UIElementRecipe::CreateElement() const
{
    // MakeElement is not virtual: called directly through a UIElementRecipe it would make a plain
    // UIElement whatever the recipe's class. The table restores the choice by class, and so does
    // ApplyToElement.
    return MakerFor(*this).make(*this);
}

void UIElementRecipe::ApplyToElement(UIElement& element) const
{
    MakerFor(*this).setUp(*this, element);
}

void UIPresetValues::Apply(UIElement& element, uint32_t mask, float time, uint32_t actionFlags, int32_t channel) const
{
    // A preset that lists no properties still stops what runs on the channel.
    if (mask == 0) {
        element.RemoveAllActions(channel);
        return;
    }
    // This has to come before the new actions are started on the same channel, or they would be
    // removed with the old ones.
    element.RemoveAllActions(channel);
    // Both sides are in terms of "hidden": for hidden = false and a visible element, false !=
    // !true is false, so no blend in is started on an element that already shows.
    const bool changeHidden = (mask & UIPRESET_HIDDEN) && hidden != !element.IsVisible();
    const Vector linearColor = color.ToVector();
    // Zero and negative times end here too, so the actions below get a time of at least 0.001.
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

void UIElementPreset::ApplyPresetValues(UIElement& element, float time, uint32_t actionFlags, int32_t channel) const
{
    Values().Apply(element, GetActiveMask(), time, actionFlags, channel);
}

void UIElementPreset::ApplyRecipeValues(const UIElementRecipe& recipe, UIElement& element, float time,
                                        uint32_t actionFlags, int32_t channel) const
{
    // The mask is the union over all presets of the recipe, not just this one. With one preset
    // listing position (2) and another scale and color (8 + 32), it is 42, so going back to the
    // recipe undoes whichever preset was applied. Properties that no preset lists keep the
    // element's present values.
    uint32_t mask = 0;
    for (const UIElementPreset* preset : recipe.GetPresets())
        if (preset)
            mask |= preset->GetActiveMask();
    recipe.Values().Apply(element, mask, time, actionFlags, channel);
}

UIElement* UIElementRecipe::MakeElement() const
{
    return new UIElement();
}

void UIElementRecipe::SetUpElement(UIElement& element) const
{
    // The values common to all elements. Derived classes run this first and then add or override
    // their own, so what they set afterwards wins.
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
    // Each flag goes into exactly one of the two masks. Clearing matters as much as raising: a
    // flag the element's constructor raised is taken away when the recipe says no.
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
    // An anchor by centre replaces the stored anchor set above, so this must stay after that call.
    // The default size of 64 x 64 x 0 gives the anchor (32, 32, 0).
    if (anchorBy_ == 0)
        element.SetAnchor(Vector(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f, 1.0f));
}

UIElement* UIElementRecipe::CreateElementTree(EntityTemplate* recipeTemplate, uint32_t instantiationFlags,
                                              bool withChildren) const
{
    // Only bit 0 of the instantiation flags lets a node disabled "In game" through. Any other
    // value that is not "enabled" counts as disabled. The return comes before the children are
    // visited, so the whole branch is left out.
    if (disabled_ == UIRECIPE_DISABLED_IN_GAME) {
        if ((instantiationFlags & 1) == 0)
            return nullptr;
    } else if (disabled_ != UIRECIPE_ENABLED) {
        return nullptr;
    }
    UIElement* element = CreateElement();
    // Recipe classes that make no element, such as UIClipboardRecipe, end here, and their children
    // with them.
    if (!element)
        return nullptr;
    // The element takes a non-const link to its recipe, hence the cast; building changes nothing
    // in the node. ApplyRecipePreset and the recipe property getters of the element work through
    // this link.
    element->SetRecipe(const_cast<UIElementRecipe*>(this), recipeTemplate);
    ApplyToElement(*element);
    if (!element->IsUIPicture())
        element->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTSBEFORE);
    // The element decides about children: withChildren is handed to it as a wish and is not tested
    // here.
    if (element->AcceptsRecipeChildren(withChildren))
        CreateChildren(*element, recipeTemplate, instantiationFlags, withChildren);
    // Called last, when the element has its values and its whole subtree. As children are built by
    // recursion, their calls come before their parent's.
    element->OnRecipeInstantiated(withChildren);
    return element;
}

void UIElementRecipe::CreateChildren(UIElement& parent, EntityTemplate* recipeTemplate, uint32_t instantiationFlags,
                                     bool withChildren) const
{
    for (const UIElementRecipe* child : children_) {
        if (!child)
            continue;
        // A child that makes no element is left out without stopping the others, which keep their
        // order.
        if (UIElement* element = child->CreateElementTree(recipeTemplate, instantiationFlags, withChildren))
            parent.AddChild(element);
    }
}

void UIElementRecipe::ApplyPreset(const char* presetName, UIElement& element, float time, uint32_t actionFlags,
                                  int32_t channel) const
{
    if (presetName && presetName[0]) {
        // The comparison is case sensitive, and the first preset with the name wins when several
        // share it.
        for (const UIElementPreset* preset : presets_) {
            if (preset && std::strcmp(preset->GetId().c_str(), presetName) == 0) {
                preset->ApplyPresetValues(element, time, actionFlags, channel);
                return;
            }
        }
        // For an unknown name the element stays untouched, and the actions running on the channel
        // go on.
        return;
    }
    // The first preset that is not null only serves to reach ApplyRecipeValues, which itself
    // gathers the properties of all presets; one call is therefore enough.
    for (const UIElementPreset* preset : presets_) {
        if (preset) {
            preset->ApplyRecipeValues(*this, element, time, actionFlags, channel);
            return;
        }
    }
}

UIElement* UIPictureRecipe::MakeElement() const
{
    return new UIPicture();
}

void UIPictureRecipe::ApplyPicture(UIElement& element) const
{
    UIElementRecipe::SetUpElement(element);
    // The common values are applied to whatever element is given; the cast below needs this test.
    if (!element.IsUIPicture())
        return;
    UIPicture& picture = static_cast<UIPicture&>(element);
    // Without a texture name the element keeps the texture state of its constructor. The same goes
    // for the shader below.
    if (!texture_.IsEmpty()) {
        // Bit 1 is set in every case; the clamp bits are added per axis, so with clampU_ on and
        // clampV_ off the value is 1 | kSamplerClampU.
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

void UIPictureRecipe::SetUpElement(UIElement& element) const
{
    ApplyPicture(element);
}

UIElement* UIButtonRecipe::MakeElement() const
{
    return new UIButton();
}

void UIButtonRecipe::SetUpElement(UIElement& element) const
{
    // Called directly so that a button gets all picture values, texture and corner colors
    // included, before its own.
    ApplyPicture(element);
    if (!element.IsUIButton())
        return;
    UIButton& button = static_cast<UIButton&>(element);
    button.SetPressedScale(scaleOnClick_);
    button.SetPressDuration(scaleTime_);
    button.SetInputEnabled(active_);
}

UIElement* UITextRecipe::MakeElement() const
{
    // Wrapping chooses the class of the element, so it is settled here, at creation. SetUpElement
    // only asks which of the two it was given.
    if (wrapText_)
        return new UITextBox();
    return new UIText();
}

void UITextRecipe::SetUpElement(UIElement& element) const
{
    UIElementRecipe::SetUpElement(element);
    if (!element.IsUITextBase())
        return;
    UITextBase& text = static_cast<UITextBase&>(element);
    // Set before SetFont, so the setting is already in place when the font is chosen.
    text.SetDoNotReplaceFont(doNotReplace_);
    // The font size and the outline width travel with the font name: a recipe without a font
    // leaves all three as the constructor made them.
    if (!font_.IsEmpty())
        text.SetFont(font_.Get(), int32_t(fontSize_), true, int32_t(outlineWidth_));
    text.SetAlignment(int32_t(horizontalAlignment_), int32_t(verticalAlignment_));
    // The spacing is worked out for the UI resolution at the time of building; this code does not
    // recompute it when the resolution changes later.
    text.SetCharacterSpacing(
        ComputeCharacterSpacing(UIScreen::GetUIResolutionWidth(), UIScreen::GetUIResolutionHeight()));
    // Text inputs share this function through their base recipe class, but the recipe's text is
    // not put into them.
    if (!element.IsUIUniTextInput()) {
        if (localized_)
            text.SetLocalizedText(text_.Get());
        else
            text.SetText(text_.c_str());
    }
    // Indexed by pixelPerfect_: the default 1 raises 96, which is both bits 64 and 32, while 2
    // raises only 64 and 3 only 32. 0 and values from 4 up raise nothing. The bits are only raised
    // here, never cleared.
    static const uint32_t kPixelPerfectFlags[] = {0, 96, 64, 32};
    if (pixelPerfect_ < 4 && kPixelPerfectFlags[pixelPerfect_])
        text.RaiseFlag(kPixelPerfectFlags[pixelPerfect_]);
    text.SetShadowPosition(shadowPosition_);
    text.SetShadowColor(shadowColor_.ToVector());
    text.SetOutlineColor(outlineColor_.ToVector());
    text.SetBottomColor(bottomColor_.ToVector());
    if (debugBox_)
        text.RaiseFlag(UIFLAG_DRAWDEBUGBOX);
    // Line spacing has an effect only on wrapped text, as only UITextBox takes it.
    if (element.IsUITextBox()) {
        text.RaiseFlag(UIFLAG_INTERNAL_WRAPALIGNED);
        static_cast<UITextBox&>(element).SetLineSpacingScale(lineSpacing_);
    }
}

UIElement* UIUniTextInputRecipe::MakeElement() const
{
    // Limited while still unsigned, so a huge stored value cannot turn negative in the conversion:
    // 100000 becomes 65535, the default 32 stays.
    const int32_t maximum = int32_t(std::min<uint32_t>(maxInputLength_, 65535));
    // The null font and the size 10 are placeholders until UITextRecipe::SetUpElement sets the
    // recipe's font.
    return new UIUniTextInput(nullptr, 10, true, maximum);
}

UIElement* UIRoundedRectRecipe::MakeElement() const
{
    return new UIRoundedRect(true, "");
}

void UIRoundedRectRecipe::SetUpElement(UIElement& element) const
{
    UIElementRecipe::SetUpElement(element);
    if (UIRoundedRect* rect = dynamic_cast<UIRoundedRect*>(&element)) {
        rect->SetCornerTexture(cornerTexture_.Get());
        rect->SetCornerRadius(cornerRadius_);
    }
    // Raised whatever the recipe says. It must follow the base's set-up, which clears the flag
    // when transparent_ is off.
    element.RaiseFlag(UIFLAG_TRANSPARENT);
}

UIElement* UITemplateViewRecipe::MakeElement() const
{
    return new UITemplateView();
}

void UITemplateViewRecipe::SetUpElement(UIElement& element) const
{
    UIElementRecipe::SetUpElement(element);
    if (!element.IsUITemplateView())
        return;
    auto& view = static_cast<UITemplateView&>(element);
    // The template has to be set before Restart, so that the start applies to this template and
    // not to an empty view.
    view.SetTemplate(templateName_.Get(), shaderPreset_.Get());
    if (startImmediately_)
        view.Restart();
    if (orthoProjection_)
        element.RaiseFlag(UIFLAG_INTERNAL_ORTHOPROJECTION);
}

UIElement* UIScreenRecipe::MakeElement() const
{
    return new UIScreen();
}

UIElement* UIListRecipe::MakeElement() const
{
    return new UIList();
}

void UIListRecipe::SetUpElement(UIElement& element) const
{
    UIElementRecipe::SetUpElement(element);
    // After the base's set-up, which raises the flag for a recipe with transparent_ on; in the
    // other order the recipe would win.
    element.ClearFlag(UIFLAG_TRANSPARENT);
}

UIElement* UIRoundListRecipe::MakeElement() const
{
    return new UIRoundList();
}

void UIRoundListRecipe::SetUpElement(UIElement& element) const
{
    // Goes through the list's set-up, not straight to UIElementRecipe's, so a round list loses the
    // transparent flag as well.
    UIListRecipe::SetUpElement(element);
    if (element.IsUIRoundList())
        static_cast<UIRoundList&>(element).SetRange(rangeFrom_, rangeTo_);
}

UIElement* UIRadioButtonContainerRecipe::MakeElement() const
{
    return new UIRadioButtonContainer();
}

UIElement* UITabbedContainerRecipe::MakeElement() const
{
    return new UITabbedContainer();
}

// --- recipe templates -------------------------------------------------------------------------

void UIRecipeTemplate::InstantiateAndRelease()
{
    if (!root_)
        return;
    // The tree is built without a subrecipe name, so it sits under a container, and that
    // container's release is all the cleanup done here. Nothing of it is handed to the caller.
    if (UIElement* element = UIElement::CreateFromRecipeObject(root_, this, nullptr, true))
        element->Release();
}

// --- building elements from recipes (UIElement's statics) ----------------------------------------

UIElement* UIElement::CreateFromRecipe(const char* recipeName, const char* subrecipeName)
{
    // A null recipe name skips the lookup and ends in the error message below with a null result.
    EntityTemplate* found =
        recipeName ? TemplateRegistry::FindTemplateByName(recipeName, TEMPLATELOAD_CREATE) : nullptr;
    UIRecipeTemplate* recipeTemplate = nullptr;
    if (found && EntityTypeHierarchy::IsKindOf(found->GetType(), ENTITY_UIRECIPE))
        recipeTemplate = dynamic_cast<UIRecipeTemplate*>(found);
    UIElement* element = nullptr;
    if (recipeTemplate)
        element = CreateFromRecipeObject(recipeTemplate->GetRootRecipe(), recipeTemplate, subrecipeName, true);
    // The same message covers every null result: a missing template, one of another kind, an
    // unknown subrecipe, and also a subrecipe that exists but is disabled or makes no element.
    if (!element)
        gConsole.PrintErrorf(CHANNEL_DATA, "Recipe [%s] or subrecipe [%s] not found!", recipeName ? recipeName : "",
                             subrecipeName ? subrecipeName : "");
    return element;
}

UIElement* UIElement::CreateFromRecipeObject(const UIElementRecipe* recipe, EntityTemplate* recipeTemplate,
                                             const char* subrecipeName, bool withChildren)
{
    if (!recipe)
        return nullptr;
    // A subrecipe is built as its own element, with no container around it. Instantiation flags
    // are 0 here and below, so nodes disabled "In game" are left out.
    if (subrecipeName) {
        const UIElementRecipe* found = recipe->FindRecipeByName(NameString(subrecipeName));
        return found ? found->CreateElementTree(recipeTemplate, 0, withChildren) : nullptr;
    }
    // Without a subrecipe name the root node itself is not built: a plain container stands in for
    // it and takes the elements of its children. The root's class, values and disabled state are
    // not used, and the container is not linked to it by SetRecipe.
    UIElement* container = new UIElement();
    container->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
    if (container->AcceptsRecipeChildren(withChildren))
        recipe->CreateChildren(*container, recipeTemplate, 0, withChildren);
    container->OnRecipeInstantiated(withChildren);
    return container;
}

void UIElement::ApplyRecipePreset(const char* presetName, bool recursive, float time, uint32_t actionFlags,
                                  int32_t channel)
{
    // An element without a recipe is passed over, but its children are still reached when
    // recursive.
    if (recipe_)
        recipe_->ApplyPreset(presetName, *this, time, actionFlags, channel);
    if (!recursive)
        return;
    // Each child looks the name up in its own recipe. One name can thus switch a whole tree, while
    // elements without a preset of that name stay as they are.
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        child->ApplyRecipePreset(presetName, true, time, actionFlags, channel);
}

const char* UIElement::GetRecipePrefab() const
{
    return recipe_ ? recipe_->GetPrefab().Get() : nullptr;
}

namespace {

// The binary form of the named property of the preset (or the recipe) when
// it has that type and size; false otherwise.
bool ReadRecipeProperty(const UIElementRecipe* recipe, const char* propertyName, const char* presetName, uint32_t type,
                        uint8_t* out, uint32_t size)
{
    if (!recipe || !propertyName)
        return false;
    const RTTIPropertiesBase* holder = nullptr;
    // An unknown preset name is no failure: FindPreset then answers with the recipe itself, and
    // the recipe's own value is read.
    const ClassDescriptor* descriptor = recipe->FindPreset(presetName, holder);
    const PropertyDescriptor* property = descriptor ? descriptor->FindProperty(propertyName) : nullptr;
    if (!property || property->GetType() != type)
        return false;
    const void* object = holder;
    // With a null buffer the call only gives the size. Checking it first keeps the real write
    // within the caller's buffer.
    if (property->WriteBinary(nullptr, object, 0) != size)
        return false;
    property->WriteBinary(out, object, 0);
    return true;
}

}  // namespace

bool UIElement::GetRecipeBoolProperty(const char* propertyName, const char* presetName) const
{
    // A missing property, or one of another type, reads as false, the same as a stored false.
    uint8_t value = 0;
    return ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_BOOL, &value, 1) && value != 0;
}

void UIElement::LoadRecipeVectorProperty(Vector& out, const char* propertyName, const char* presetName) const
{
    uint8_t bytes[16];
    // When the read fails, out is left as it was, so a caller can put a default in it beforehand.
    // LoadRecipeLinearColorProperty does the same.
    if (ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_VECTOR, bytes, 16))
        std::memcpy(&out, bytes, 16);
}

void UIElement::LoadRecipeLinearColorProperty(Vector& out, const char* propertyName, const char* presetName) const
{
    uint8_t bytes[8];
    if (!ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_COLOR, bytes, 8))
        return;
    // The 8 bytes are four color components of one byte each and then a float intensity at offset
    // 4. It is copied out because the byte array need not be aligned for a float.
    float intensity = 0.0f;
    std::memcpy(&intensity, bytes + 4, 4);
    // The same conversion as when a recipe is applied, so the result can be compared with or
    // passed on as a linear color.
    out = HDRColor(bytes[0], bytes[1], bytes[2], bytes[3], intensity).ToVector();
}
