#pragma once
// UI recipes: the stored description of an interface. A recipe is a tree of
// nodes, one per element, each holding the element's class (the recipe
// class) and the values of its properties, plus named presets (sets of
// values an element can be switched to, at once or animated). Recipe trees
// are stored in recipe templates (UIRecipeTemplate.h) and read by the
// reflection like every other template; the interface is built from them at
// run time by name (UIElement::CreateFromRecipe).
//
// Recipe classes and the elements they make:
// | recipe                 | element                        |
// |------------------------|--------------------------------|
// | UIElementRecipe        | UIElement                      |
// | UIPictureRecipe        | UIPicture                      |
// | UIButtonRecipe         | UIButton                       |
// | UITextRecipe           | UIText, or UITextBox with wrap |
// | UIUniTextInputRecipe   | UIUniTextInput                 |
// | UIRoundedRectRecipe    | UIRoundedRect                  |
// | UITemplateViewRecipe   | UITemplateView                 |
// | UIScreenRecipe         | UIScreen                       |
// | UIListRecipe           | UIList                         |
// | UIRoundListRecipe      | UIRoundList (with its range)   |
// | UIRadioButtonContainerRecipe | UIRadioButtonContainer   |
// | UITabbedContainerRecipe | UITabbedContainer             |
// | UIClipboardRecipe      | none (recipes kept for tools)  |
//
// Ownership: a recipe owns its presets and its children; an element keeps a
// plain link to the node that built it and one usage count of the node's
// template, so the tree outlives the elements built from it.
//
// Threads: application thread; after loading, recipes are read-only.

#include "core/containers/DynArray.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class EntityTemplate;
class Resource;
class UIElement;
class UIElementRecipe;

// What "Disabled" can say.
enum UIRecipeDisabled : uint32_t {
    UIRECIPE_ENABLED = 0,
    UIRECIPE_DISABLED = 1,
    UIRECIPE_DISABLED_IN_GAME = 2,  // made only with instantiation flag 1 (tools)
};

// The properties a preset can switch, as bits of a mask.
enum UIPresetProperty : uint32_t {
    UIPRESET_HIDDEN = 1,
    UIPRESET_POSITION = 2,
    UIPRESET_SIZE = 4,
    UIPRESET_SCALE = 8,
    UIPRESET_ROTATION = 16,
    UIPRESET_COLOR = 32,
};

// The values a preset (or a recipe) holds for the switchable properties.
struct UIPresetValues {
    bool hidden = false;
    Vector position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    Vector size = Vector(64.0f, 64.0f, 0.0f, 0.0f);
    Vector scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    Vector rotation;
    HDRColor color = HDRColor(255, 255, 255, 255, 1.0f);

    // The masked properties on the element: at once when time is below
    // 0.001, else as actions over the time on the channel that run together
    // (UIACTIONFLAG_DONOTWAIT added). The channel's actions are removed
    // first; "Hidden" changes only when it differs from the element's.
    void Apply(UIElement& element, uint32_t mask, float time, uint32_t actionFlags, int32_t channel) const;
};

class UIElementPreset : public RTTIPropertiesBase, public UIPresetValues {
public:
    TOVRIN_REFLECTED_CLASS(UIElementPreset)
    virtual const char* GetClassName() const { return "UIElementPreset"; }

    // This preset's values for the properties it lists.
    void ApplyPresetValues(UIElement& element, float time, uint32_t actionFlags, int32_t channel) const;
    // The recipe's own values for every property some preset of it lists.
    void ApplyRecipeValues(const UIElementRecipe& recipe, UIElement& element, float time, uint32_t actionFlags,
                           int32_t channel) const;
    // The listed properties as UIPresetProperty bits (names compared as text).
    uint32_t GetActiveMask() const;

    const NameString& GetId() const { return id_; }
    void SetId(const char* id) { id_.Set(id); }
    UIPresetValues& Values() { return *this; }
    const UIPresetValues& Values() const { return *this; }
    void AddActiveProperty(const char* name) { activeProperties_.Add(NameString(name)); }

private:
    NameString id_;
    DynArray<NameString> activeProperties_;
};

class UIElementRecipe : public RTTIPropertiesBase, public UIPresetValues {
public:
    TOVRIN_REFLECTED_CLASS(UIElementRecipe)

    UIElementRecipe();
    // Destroys the presets and the children.
    ~UIElementRecipe() override;
    UIElementRecipe(const UIElementRecipe&) = delete;
    UIElementRecipe& operator=(const UIElementRecipe&) = delete;

    // --- the recipe class --------------------------------------------------------------
    virtual const char* GetClassName() const { return "UIElementRecipe"; }
    // The element class this recipe makes ("Undefined" when none).
    virtual const char* GetElementClassName() const { return "UIElement"; }
    // A new element of that class with its constructor defaults; null when
    // the recipe makes none.
    UIElement* CreateElement() const;
    // Sets the element's properties from the recipe.
    void ApplyToElement(UIElement& element) const;
    // What the two above do for this class; each recipe class has its own
    // or its base's (UIRecipeElements.cpp picks them by the recipe's class).
    // They are no virtual operations, so the recipes' data links no element.
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    // "Disabled" No -> Yes -> In game -> No.
    virtual void CycleDisabled();
    // The resources the recipe keeps loaded (picture recipes: the texture).
    virtual void LoadResources() {}
    virtual UIElementRecipe* CreateNew() const;
    UIElementPreset* CreatePreset() const { return new UIElementPreset(); }

    // --- building elements ---------------------------------------------------------------
    // The element tree of this node: null when disabled (nor its children),
    // else the element, linked to this node and the template, with its
    // properties applied and its children's trees added in order.
    // Instantiation flag 1 also makes nodes disabled "In game".
    UIElement* CreateElementTree(EntityTemplate* recipeTemplate, uint32_t instantiationFlags, bool withChildren) const;
    // CreateElementTree of each child recipe, added to the parent.
    void CreateChildren(UIElement& parent, EntityTemplate* recipeTemplate, uint32_t instantiationFlags,
                        bool withChildren) const;
    // Depth first, pre-order, this node first; null when none.
    const UIElementRecipe* FindRecipeByName(const NameString& name) const;
    // The preset of that "Id", or (no such preset, or null name) the recipe
    // itself; out is set to the object, the answer is its descriptor.
    const ClassDescriptor* FindPreset(const char* presetName, const RTTIPropertiesBase*& out) const;
    // A non-empty name: that preset's values (nothing when no preset has
    // it). An empty or null name: the recipe's own values for every property
    // a preset lists (nothing without presets).
    void ApplyPreset(const char* presetName, UIElement& element, float time, uint32_t actionFlags,
                     int32_t channel) const;
    void LoadResourcesRecursive();

    // --- values ------------------------------------------------------------------------------
    uint32_t GetDisabled() const { return disabled_; }
    void SetDisabled(uint32_t value) { disabled_ = value; }
    const NameString& GetName() const { return name_; }
    void SetName(const char* name) { name_.Set(name); }
    const NameString& GetPrefab() const { return prefab_; }
    const Vector& GetPosition() const { return position; }
    const Vector& GetSize() const { return size; }
    UIPresetValues& Values() { return *this; }
    const UIPresetValues& Values() const { return *this; }
    void SetFocusable(bool on) { focusable_ = on; }
    void SetTransparent(bool on) { transparent_ = on; }
    void SetAnchorByCenter(bool on) { anchorBy_ = on ? 0 : 1; }
    // The recipe takes ownership.
    void AddChild(UIElementRecipe* child) { children_.Add(child); }
    void AddPreset(UIElementPreset* preset) { presets_.Add(preset); }
    const DynArray<UIElementRecipe*>& GetChildren() const { return children_; }
    const DynArray<UIElementPreset*>& GetPresets() const { return presets_; }

protected:
    uint32_t disabled_ = UIRECIPE_ENABLED;
    bool freezedLayout_ = false;
    NameString name_;
    NameString prefab_;
    Vector selectionFrame_;
    uint32_t colorMode_ = 1;
    uint32_t blendMode_ = 1;
    Vector anchor_;
    uint32_t anchorBy_ = 1;
    uint32_t aspectAwareness_ = 0;
    uint32_t outline_ = 0;
    DynArray<UIElementPreset*> presets_;
    DynArray<UIElementRecipe*> children_;
    bool transparent_ = false;
    bool hierarchicalAnchor_ = true;
    bool focusable_ = false;
    bool clipChildren_ = false;
};

class UIPictureRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIPictureRecipe)
    ~UIPictureRecipe() override;
    const char* GetClassName() const override { return "UIPictureRecipe"; }
    const char* GetElementClassName() const override { return "UIPicture"; }
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UIPictureRecipe(); }
    // After reading: the texture is asked for (unless disabled).
    void OnAfterDeserialize(uint32_t flags) override;
    // A new texture name lets go of the texture held for the old one; a
    // shader name loses its extension.
    void OnPropertyChanged(const char* propertyName) override;
    void LoadResources() override;
    void SetTexture(const char* name) { texture_.Set(name); }
    const NameString& GetTexture() const { return texture_; }

protected:
    void ApplyPicture(UIElement& element) const;

private:
    void ReleaseTexture();

    NameString texture_;
    bool clampU_ = true;
    bool clampV_ = true;
    NameString shader_ = NameString("iPhoneUI");
    uint32_t tileIndexX_ = 0;
    uint32_t tileIndexY_ = 0;
    uint32_t tileCountX_ = 1;
    uint32_t tileCountY_ = 1;
    float mappingScaleX_ = 1.0f;
    float mappingScaleY_ = 1.0f;
    float mappingOffsetX_ = 0.0f;
    float mappingOffsetY_ = 0.0f;
    int32_t gatheringChannel_ = 0;
    HDRColor cornerColor0_ = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor cornerColor1_ = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor cornerColor2_ = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor cornerColor3_ = HDRColor(255, 255, 255, 255, 1.0f);
    Resource* textureResource_ = nullptr;
};

class UIButtonRecipe : public UIPictureRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIButtonRecipe)
    // Focusable, anchored at its centre.
    UIButtonRecipe();
    const char* GetClassName() const override { return "UIButtonRecipe"; }
    const char* GetElementClassName() const override { return "UIButton"; }
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UIButtonRecipe(); }

private:
    float scaleOnClick_ = 1.0f;
    float scaleTime_ = 0.2f;
    bool active_ = true;
};

class UITextRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UITextRecipe)
    const char* GetClassName() const override { return "UITextRecipe"; }
    const char* GetElementClassName() const override { return "UIText"; }
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UITextRecipe(); }
    // "Character spacing" plus the lo-res offset at a UI resolution of at
    // most 640 wide or 480 high, within -1000 .. 1000.
    int32_t ComputeCharacterSpacing(uint32_t resolutionWidth, uint32_t resolutionHeight) const;
    void SetText(const char* text) { text_.Set(text); }
    void SetFont(const char* font, uint32_t fontSize)
    {
        font_.Set(font);
        fontSize_ = fontSize;
    }
    void SetWrap(bool on) { wrapText_ = on; }
    void SetCharacterSpacing(int32_t spacing, int32_t loResOffset)
    {
        characterSpacing_ = spacing;
        loResSpacingOffset_ = loResOffset;
    }

private:
    NameString font_;
    uint32_t fontSize_ = 10;
    NameString text_;
    bool localized_ = false;
    bool doNotReplace_ = false;
    uint32_t horizontalAlignment_ = 0;
    uint32_t verticalAlignment_ = 0;
    uint8_t pixelPerfect_ = 1;
    HDRColor bottomColor_ = HDRColor(255, 255, 255, 0, 1.0f);
    uint32_t outlineWidth_ = 0;
    HDRColor outlineColor_ = HDRColor(255, 0, 255, 255, 1.0f);
    Vector shadowPosition_;
    HDRColor shadowColor_ = HDRColor(0, 0, 0, 255, 1.0f);
    bool wrapText_ = false;
    bool debugBox_ = false;
    int32_t characterSpacing_ = 0;
    int32_t loResSpacingOffset_ = 0;
    float lineSpacing_ = 1.0f;
};

class UIUniTextInputRecipe : public UITextRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIUniTextInputRecipe)
    // Clips its children (the cursor and the selection).
    UIUniTextInputRecipe();
    const char* GetClassName() const override { return "UIUniTextInputRecipe"; }
    const char* GetElementClassName() const override { return "UIUniTextInput"; }
    UIElement* MakeElement() const;
    UIElementRecipe* CreateNew() const override { return new UIUniTextInputRecipe(); }

private:
    uint32_t maxInputLength_ = 32;
};

class UIRoundedRectRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIRoundedRectRecipe)
    const char* GetClassName() const override { return "UIRoundedRectRecipe"; }
    const char* GetElementClassName() const override { return "UIRoundedRect"; }
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UIRoundedRectRecipe(); }

private:
    NameString cornerTexture_ = NameString("iPhone/UI/Round_Edge_01$cxy.dds");
    float cornerRadius_ = 15.0f;
};

class UITemplateViewRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UITemplateViewRecipe)
    const char* GetClassName() const override { return "UITemplateViewRecipe"; }
    const char* GetElementClassName() const override { return "UITemplateView"; }
    UIElement* MakeElement() const;
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UITemplateViewRecipe(); }

private:
    NameString templateName_;
    NameString shaderPreset_;
    bool startImmediately_ = true;
    bool orthoProjection_ = false;
};

class UIScreenRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIScreenRecipe)
    UIScreenRecipe();
    const char* GetClassName() const override { return "UIScreenRecipe"; }
    const char* GetElementClassName() const override { return "UIScreen"; }
    UIElement* MakeElement() const;
    UIElementRecipe* CreateNew() const override { return new UIScreenRecipe(); }
    // A screen recipe is never disabled.
    void OnPropertyChanged(const char* propertyName) override;
    void CycleDisabled() override { disabled_ = UIRECIPE_ENABLED; }
};

class UIListRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIListRecipe)
    // Focusable, clips its children.
    UIListRecipe();
    const char* GetClassName() const override { return "UIListRecipe"; }
    const char* GetElementClassName() const override { return "UIList"; }
    UIElement* MakeElement() const;
    // A list is always drawn (never transparent).
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UIListRecipe(); }
};

class UIRoundListRecipe : public UIListRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIRoundListRecipe)
    const char* GetClassName() const override { return "UIRoundListRecipe"; }
    const char* GetElementClassName() const override { return "UIRoundList"; }
    UIElement* MakeElement() const;
    // The list's, then the range.
    void SetUpElement(UIElement& element) const;
    UIElementRecipe* CreateNew() const override { return new UIRoundListRecipe(); }
    void SetRange(int32_t from, int32_t to)
    {
        rangeFrom_ = from;
        rangeTo_ = to;
    }

private:
    int32_t rangeFrom_ = 0;
    int32_t rangeTo_ = 10;
};

// The element class names these two answer are the recipe class names, as
// the stored recipes carry them.
class UIRadioButtonContainerRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIRadioButtonContainerRecipe)
    const char* GetClassName() const override { return "UIRadioButtonContainerRecipe"; }
    const char* GetElementClassName() const override { return "UIRadioButtonContainerRecipe"; }
    UIElement* MakeElement() const;
    UIElementRecipe* CreateNew() const override { return new UIRadioButtonContainerRecipe(); }
};

class UITabbedContainerRecipe : public UIRadioButtonContainerRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UITabbedContainerRecipe)
    const char* GetClassName() const override { return "UITabbedContainerRecipe"; }
    const char* GetElementClassName() const override { return "UITabbedContainerRecipe"; }
    UIElement* MakeElement() const;
    UIElementRecipe* CreateNew() const override { return new UITabbedContainerRecipe(); }
};

class UIClipboardRecipe : public UIElementRecipe {
public:
    TOVRIN_REFLECTED_CLASS(UIClipboardRecipe)
    const char* GetClassName() const override { return "UIClipboardRecipe"; }
    const char* GetElementClassName() const override { return "Undefined"; }
    // Makes no element: a clipboard node and its children are skipped.
    UIElement* MakeElement() const { return nullptr; }
    UIElementRecipe* CreateNew() const override { return new UIClipboardRecipe(); }
};
