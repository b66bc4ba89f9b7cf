#pragma once
// UIElement: the base of every element of the user interface (pictures,
// texts, rounded rectangles, blur panes, template views, buttons, lists,
// screens).
//
// Model. Each element object carries two halves. The application half (name,
// id, application tree, application copy of the flags, recipe link, default
// action flags) belongs to the application thread, which reads and writes it
// directly. The render half (render tree, transform, size, colour, blend and
// colour modes, render copy of the flags, the four action channels) belongs
// to the render thread; the application thread changes it only by posting
// typed object commands (UICommand.h) into the renderer's task stream, which
// the render thread applies in the order posted. So the tree exists twice in
// the same objects; both trees have the same shape except while commands are
// in flight and during deferred deletion (UIAction.h). Nothing the render
// half computes (an action's position or colour) is read back.
//
// Lifetime. Release is the only way to destroy an element: it cuts the
// application side at once (the subtree's OnRelease) and posts command 0,
// always the last command about the object; the render thread then destroys
// the object with its whole render subtree and their actions.
//
// Threads: the application-side operations below run on the application
// thread; those marked "render thread" run on the renderer thread inside the
// command executors and the drawing walk.

#include "ui/UIInputListener.h"
#include "ui/UITypes.h"

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class CommandQueue;
class EntityTemplate;
class TovrinRenderer;
class UIAction;
class UIClickListener;
class UIElementRecipe;

// What a fading ancestor hands down the drawing walk: the two vectors that
// give a point's x and y in the fading element's space (dot with (p, 1)),
// its height h and its band width e. Alpha falls to 0 within the band at
// the element's top and bottom borders.
struct UIFadeParameters {
    Vector localX;
    Vector localY;
    float height = 0.0f;
    float bandWidth = 0.0f;
    // What a vertex at the point (layout space) carries to the UI shader
    // (its second texture coordinate set): (y - h / 2, 1 / e, h / 2 - e, 0);
    // the shader multiplies alpha by 1 - clamp((|x| - z) y, 0, 1) per pixel.
    // All zero (no band) fades nothing.
    Vector VertexData(const Vector& point) const;
    // The same factor computed for one point.
    float FactorAt(const Vector& point) const;
};

class UIElement : public RTTIPropertiesBase, public UIInputListener {
public:
    TOVRIN_REFLECTED_CLASS(UIElement)

    // --- creation and release (application thread) -----------------------------------
    // Defaults set, the next element id taken (the first element has id 1);
    // under the guard root while the memory guard is on. The render half is
    // valid at once.
    UIElement();
    // Cuts the application side (children first, each with its OnRelease),
    // unlinks from the application parent, runs OnRelease and posts command
    // 0. The caller never touches the object again.
    virtual void Release();
    // The class name handed to scripts ("UIElement", "UIPicture", ...).
    virtual const char* GetLuaClassName() const { return className_.c_str(); }
    void SetLuaClass(const char* name) { className_.Set(name); }

    // Type queries: each answers true only in the class it names.
    virtual bool IsUIPicture() const { return false; }
    virtual bool IsUITextBase() const { return false; }
    virtual bool IsUIText() const { return false; }
    virtual bool IsUIUniTextInput() const { return false; }
    virtual bool IsUITextBox() const { return false; }
    virtual bool IsUIList() const { return false; }
    virtual bool IsUIRoundList() const { return false; }
    virtual bool IsUIRadioButtonContainer() const { return false; }
    virtual bool IsUITabbedContainer() const { return false; }
    virtual bool IsUIButton() const { return false; }
    virtual bool IsUITemplateView() const { return false; }
    virtual bool IsUIScreen() const { return false; }

    // --- tree (application thread; each posts its render counterpart) ---------------
    // Appends the child (taken from its old parent; it inherits this
    // element's default action flags). Posts command 1 also when the child
    // is already here. Null does nothing.
    void AddChild(UIElement* child);
    // Unlinks the child when it is this element's. Posts command 2 in every
    // case (the render side checks the parent). Null does nothing.
    void RemoveChild(UIElement* child);
    // Releases the application side of every child subtree; command 3
    // destroys the render children.
    void DeleteChildren();
    UIElement* GetParent() const { return parent_; }
    UIElement* GetTopParent();
    UIElement* GetFirstChild() const { return firstChild_; }
    UIElement* GetNextSibling() const { return nextSibling_; }
    // True for the element itself and each of its application ancestors.
    bool IsDescendantOf(const UIElement* ancestor) const;
    // Depth first, pre-order, the element itself first; null when none.
    UIElement* FindElementByName(const NameString& name);
    UIElement* FindElementByName(const char* name) { return FindElementByName(NameString(name)); }
    UIElement* FindElementById(uint32_t id);
    bool HasElementWithId(uint32_t id) { return FindElementById(id) != nullptr; }
    // The first element with (flags & mask) == value.
    UIElement* FindElementByFlag(uint32_t value, uint32_t mask);
    void SetName(const char* name) { name_.Set(name); }
    const NameString& GetName() const { return name_; }
    uint32_t GetId() const { return id_; }

    // --- flags (application thread) -------------------------------------------------------
    // Application copy of this element only; the render copy follows by
    // command 4 / 5 (recursive there on request). UIFLAG_FOCUSABLEWITHMOUSE
    // enters and leaves the focusable element table.
    void RaiseFlag(uint32_t flags, bool recursive = false);
    void ClearFlag(uint32_t flags, bool recursive = false);
    uint32_t GetFlags() const { return flags_; }
    bool IsVisible() const { return (flags_ & UIFLAG_HIDDEN) == 0; }
    virtual void Hide() { RaiseFlag(UIFLAG_HIDDEN); }
    virtual void Show() { ClearFlag(UIFLAG_HIDDEN); }
    // No command: OR-ed into every action queued on the element.
    void SetDefaultActionFlags(uint32_t flags, bool recursive = true);
    uint32_t GetDefaultActionFlags() const { return defaultActionFlags_; }

    // --- transform, size and colour (application thread; one command each) --------------
    void SetWindowAlignment(int32_t alignment);
    void SetPosition(const Vector& position);
    void SetPosition(float x, float y, float z = 0.0f) { SetPosition(Vector(x, y, z, 1.0f)); }
    // Only the components whose change flag is set take the new value.
    void SetPositionWithMask(float x, float y, float z, bool changeX = false, bool changeY = false,
                             bool changeZ = false);
    void SetAnchor(const Vector& anchor);
    void SetAnchor(float x, float y, float z = 0.0f) { SetAnchor(Vector(x, y, z, 1.0f)); }
    void SetSize(const Vector& size);
    void SetSize(float width, float height) { SetSize(Vector(width, height, 0.0f, 0.0f)); }
    void SetSelectionFrame(const Vector& frame);
    // Euler angles in degrees; one angle turns about the screen normal.
    void SetRotation(const Vector& rotation);
    void SetRotation(float angle) { SetRotation(Vector(0.0f, 0.0f, angle, 0.0f)); }
    void SetRotation(float x, float y, float z) { SetRotation(Vector(x, y, z, 0.0f)); }
    void SetScale(const Vector& scale);
    void SetScale(float s) { SetScale(Vector(s, s, s, 0.0f)); }
    void SetScale(float x, float y, float z) { SetScale(Vector(x, y, z, 0.0f)); }
    // Red, green and blue raised to the power 2.2 (alpha as given).
    void SetColor(const Vector& color);
    void SetColor(float r, float g, float b, float a = 1.0f) { SetColor(Vector(r, g, b, a)); }
    // The values as given.
    void SetLinearColor(const Vector& color);
    void SetLinearColor(float r, float g, float b, float a = 1.0f) { SetLinearColor(Vector(r, g, b, a)); }
    // SetLinearColor on each application child (not recursive).
    void SetChildrenLinearColor(const Vector& color);
    void SetBlendMode(int32_t blendMode);
    void SetColorMode(int32_t colorMode);
    // Outline group n of 1 to 31 (0: none); template views write it to stencil.
    void SetOutlineGroup(int32_t group);
    // The tag a text names to draw this element inside it (at most 127
    // characters); null clears it.
    void SetTag(const char* tag);
    void SetExtraParamVector(const Vector& parameter);
    void SetExtraParamVector(float x, float y, float z, float w) { SetExtraParamVector(Vector(x, y, z, w)); }
    // The element follows the touch with that id (drawn at its position).
    void FollowTouch(int32_t touch);

    // --- actions (application thread; UIAction.h has the kinds) ----------------------------
    // Each creates the action with the default action flags added and posts
    // command 22; the render thread runs it during the drawing walk.
    void Wait(float time, uint32_t flags = 0, int32_t channel = 0);
    void Move(float time, const Vector& target, uint32_t flags = 0, int32_t channel = 0);
    void Move2(float time, float x, float y, uint32_t flags = 0, int32_t channel = 0);
    void Move3(float time, float x, float y, float z, uint32_t flags = 0, int32_t channel = 0);
    void Rotate(float time, const Vector& rotation, uint32_t flags = 0, int32_t channel = 0);
    void Rotate(float time, float angle, uint32_t flags = 0, int32_t channel = 0);
    void Rotate3(float time, float x, float y, float z, uint32_t flags = 0, int32_t channel = 0);
    void Scale(float time, const Vector& scale, uint32_t flags = 0, int32_t channel = 0);
    void Scale(float time, float s, uint32_t flags = 0, int32_t channel = 0);
    void Scale3(float time, float x, float y, float z, uint32_t flags = 0, int32_t channel = 0);
    void ChangeSize(float time, const Vector& size, uint32_t flags = 0, int32_t channel = 0);
    // r, g and b raised to the power 2.2 first.
    void ChangeColor(float time, const Vector& color, uint32_t flags = 0, int32_t channel = 0);
    void ChangeColor(float time, float r, float g, float b, float a, uint32_t flags = 0, int32_t channel = 0);
    void ChangeLinearColor(float time, const Vector& color, uint32_t flags = 0, int32_t channel = 0);
    void ChangeLinearColor(float time, float r, float g, float b, float a, uint32_t flags = 0, int32_t channel = 0);
    // Hidden in the application copy at once; the render side fades out,
    // then hides.
    void BlendOutAndHide(float time, uint32_t flags = 0, int32_t channel = 0);
    // Shown in the application copy at once; the render side un-hides at
    // alpha 0 and fades in (removing the channel's other actions).
    void ShowAndBlendIn(float time, uint32_t flags = 0, int32_t channel = 0);
    // The render side hides and detaches the element when the action runs;
    // the element comes back through the deferred-deletion mailbox and is
    // released then. The default action flags are not added.
    void Delete(uint32_t flags = 0, int32_t channel = 0);
    // Command 21: the channel's actions, or all four for -1, are destroyed.
    void RemoveAllActions(int32_t channel = -1);
    // Posts command 22 with an action made elsewhere (texts, template views);
    // the flags are taken as the action has them.
    void QueueAction(UIAction* action);

    // --- recipes (application thread) -------------------------------------------------------
    // The recipe node that built the element and the recipe template that
    // holds it; the element keeps one usage count of the template.
    void SetRecipe(UIElementRecipe* recipe, EntityTemplate* recipeTemplate);
    UIElementRecipe* GetRecipe() const { return recipe_; }
    EntityTemplate* GetRecipeTemplate() const { return recipeTemplate_; }
    virtual bool AcceptsRecipeChildren(bool /*flag*/) { return true; }
    virtual void OnRecipeInstantiated(bool /*flag*/) {}
    // The element tree of a recipe template found by name (template path):
    // without a subrecipe a transparent container of the root's top-level
    // recipes, with one that node's tree. Null with the error "Recipe [%s]
    // or subrecipe [%s] not found!" when the template, its type or the
    // subrecipe is wrong. (UIRecipeTemplate.cpp)
    static UIElement* CreateFromRecipe(const char* recipeName, const char* subrecipeName = nullptr);
    static UIElement* CreateFromRecipeObject(const UIElementRecipe* recipe, EntityTemplate* recipeTemplate,
                                             const char* subrecipeName, bool withChildren);
    // The recipe's preset of that name applied to the element (an empty
    // name: the recipe's own values back); recursive: on every descendant
    // too. Nothing without a recipe.
    void ApplyRecipePreset(const char* presetName, bool recursive = false, float time = 0.0f, uint32_t actionFlags = 0,
                           int32_t channel = 0);
    // The recipe's "Prefab", or null without a recipe.
    const char* GetRecipePrefab() const;
    // A property of the named preset of the element's recipe (or of the
    // recipe itself): false, or the output unchanged, without a recipe or
    // when the property is missing or of another type.
    bool GetRecipeBoolProperty(const char* propertyName, const char* presetName = nullptr) const;
    void LoadRecipeVectorProperty(Vector& out, const char* propertyName, const char* presetName = nullptr) const;
    void LoadRecipeLinearColorProperty(Vector& out, const char* propertyName, const char* presetName = nullptr) const;
    // The named descendant, when it is a button, gets a plain click handler
    // (listener, id) as its only one. Answers the element found, or null.
    UIElement* SetChildButtonHandler(const char* name, UIClickListener* listener, int32_t id);

    // --- text shortcuts (application thread) ---------------------------------------------------
    // The named descendant, when it is a text: its localisation id cleared
    // and the text set. Answers the element found (or null).
    UIElement* SetChildText(const char* name, const char* text);
    UIElement* SetChildTextUnicharPtr(const char* name, const char16_t* text);
    UIElement* SetChildTextInt(const char* name, int value);

    // --- resources (application thread) ---------------------------------------------------------
    // Passes the flags to the textures, shaders, fonts or templates of the
    // element (nothing for a plain element).
    virtual void SetResourceFlags(uint32_t /*flags*/) {}
    // SetResourceFlags on the element and every application descendant.
    void ApplyResourceFlags(uint32_t flags);

    // --- statics (application thread) ----------------------------------------------------------
    // The focusable element of that id (binary search), or null.
    static UIElement* FindFocusableElement(uint32_t id);
    static int GetFocusableElementCount();
    // While the guard is on every new element is first linked under its root.
    static void EnableUIMemoryGuard();
    static void UIMemoryGuardReportElement(UIElement* element);
    // Releases the guard root with every element still under it.
    static void DisableUIMemoryGuard();
    static UIElement* GetMemoryGuardRoot();
    // When the renderer begins a frame: releases the element the render
    // thread handed back from deferred deletion, if any (UIAction.h).
    static void ReleasePendingDeletion();

    // === render half (render thread) ==================================================
    // Destroys the channels' actions, unlinks from the render parent and
    // destroys the remaining render children.
    ~UIElement() override;
    // Stores the size and the bounding box maximum (w, h, depth, 1).
    virtual void ApplySize(const Vector& size);
    // Draws the element with its drawing matrix, colour, mirrored state and
    // the fade of an ancestor (null when none): a solid quad of its size.
    virtual void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                        const UIFadeParameters* fade);
    // The local corners of the element's rectangle, clockwise from (0, 0).
    virtual void GetCorners(Vector corners[4]) const;

    uint32_t GetRenderFlags() const { return renderFlags_; }
    void RaiseRenderFlags(uint32_t flags, bool recursive);
    void ClearRenderFlags(uint32_t flags, bool recursive);
    int32_t GetWindowAlignment() const { return windowAlignment_; }
    int32_t GetBlendMode() const { return blendMode_; }
    int32_t GetColorMode() const { return colorMode_; }
    uint32_t GetOutlineStencilBit() const { return outlineStencilBit_; }
    const NameString& GetTagName() const { return tagName_; }
    const Matrix& GetLocalMatrix() const { return localMatrix_; }
    const BoundingBox4& GetLocalBox() const { return localBox_; }
    const Vector& GetRenderPosition() const { return position_; }
    void SetRenderPosition(const Vector& position);
    const Vector& GetAnchorOffset() const { return anchorOffset_; }
    // The anchor as posted (the offset is its negation) or the offset itself.
    void SetRenderAnchor(const Vector& anchor);
    void SetRenderAnchorOffset(const Vector& offset) { anchorOffset_ = offset; }
    const Vector& GetRenderRotation() const { return rotation_; }
    void SetRenderRotation(const Vector& rotation);
    const Vector& GetRenderScale() const { return scale_; }
    void SetRenderScale(const Vector& scale);
    const Vector& GetRenderSize() const { return size_; }
    const Vector& GetSelectionFrame() const { return selectionFrame_; }
    const Vector& GetRenderColor() const { return color_; }
    void SetRenderColor(const Vector& color) { color_ = color; }
    const Vector& GetExtraParameter() const { return extraParameter_; }
    int32_t GetFollowedTouch() const { return followedTouch_; }
    void SetFollowedTouch(int32_t touch) { followedTouch_ = touch; }
    bool IsMirrored() const { return mirrored_; }
    // local matrix = scale x rotation x translation of the render transform.
    void RebuildLocalMatrix();
    // Render tree links.
    UIElement* GetRenderParent() const { return renderParent_; }
    UIElement* GetFirstRenderChild() const { return renderFirstChild_; }
    UIElement* GetNextRenderSibling() const { return renderNext_; }
    // Links the child as last render child (from another render parent);
    // nothing when it is already here.
    void LinkRenderChild(UIElement* child);
    void UnlinkFromRenderParent();
    // Destroys every render child (each by its deleting destructor).
    void DestroyRenderChildren();

    // The action channels (UIAction.cpp runs them).
    UIAction* GetFirstAction(int channel) const { return actionHeads_[channel]; }
    void LinkAction(UIAction* action, int channel);
    void UnlinkAction(UIAction* action);
    // Destroys the channel's actions, or all four for -1.
    void DestroyActions(int channel);
    // Deferred deletion (a Delete action started): hidden, kept out of the
    // walk and pushed on the pending stack; nothing when the element or an
    // ancestor already is pending.
    void BeginDeferredDeletion();
    // Once per frame on the render thread (RENDERTASK_BEGIN_FRAME): hands the
    // most recently pended element to the application thread when the
    // mailbox is free.
    static void HandOverPendingDeletion();
    // Render thread: elements waiting for the hand-over (tests).
    static int GetPendingDeletionCount();

    // The executor of UIElement's commands (0-23).
    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    // Application-side clean-up before release: leaves the focusable table,
    // drops the recipe, clears safe pointers to the element. Subclasses
    // release their resources and call it.
    virtual void OnRelease();
    // Posts a UIElement command with no arguments.
    void PostElementCommand(uint32_t code);
    // Raise flags directly, in a constructor (before any command about the
    // element can exist): the render copy only, or both copies.
    void InitRenderFlags(uint32_t flags) { renderFlags_ |= flags; }
    void InitFlags(uint32_t flags)
    {
        flags_ |= flags;
        renderFlags_ |= flags;
    }

    NameString className_;

private:
    friend class UIAction;
    // Cuts the application side of the subtree (children first) with each
    // element's OnRelease; no command.
    void ReleaseApplicationSubtree();
    void UnlinkFromApplicationParent();
    void PostVector(uint32_t code, const Vector& value);
    void PostInt(uint32_t code, int32_t value);
    void PostAction(UIAction* action);
    void QueueNewAction(UIAction* action, bool addDefaultFlags);

    // --- render half ---
    NameString tagName_;
    uint32_t renderFlags_ = 0;
    int32_t windowAlignment_ = UIWINDOWALIGNMENT_NONE;
    int32_t blendMode_ = BLEND_ALPHA;
    int32_t colorMode_ = UICOLOR_MULTIPLYBYPARENTALPHA;
    uint32_t outlineStencilBit_ = 0;
    Matrix localMatrix_ = Matrix::ONE;
    BoundingBox4 localBox_;
    Vector position_;
    Vector anchorOffset_;
    Vector rotation_;
    Vector scale_ = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    Vector size_ = Vector(64.0f, 64.0f, 0.0f, 0.0f);
    Vector selectionFrame_;
    Vector color_ = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    Vector extraParameter_;
    int32_t followedTouch_ = 0;
    UIElement* renderFirstChild_ = nullptr;
    UIElement* renderLastChild_ = nullptr;
    UIElement* renderParent_ = nullptr;
    UIElement* renderPrevious_ = nullptr;
    UIElement* renderNext_ = nullptr;
    UIAction* actionHeads_[kUIActionChannelCount] = {};
    UIAction* actionTails_[kUIActionChannelCount] = {};
    bool mirrored_ = false;

    // --- application half ---
    NameString name_;
    uint32_t flags_ = 0;
    uint32_t id_ = 0;
    UIElement* firstChild_ = nullptr;
    UIElement* lastChild_ = nullptr;
    UIElement* parent_ = nullptr;
    UIElement* previousSibling_ = nullptr;
    UIElement* nextSibling_ = nullptr;
    UIElementRecipe* recipe_ = nullptr;
    EntityTemplate* recipeTemplate_ = nullptr;
    uint32_t defaultActionFlags_ = 0;
    bool deleteQueued_ = false;
};

// Colour conversion of the UI's "Color" setters: r, g, b to the power 2.2.
Vector UIGammaToLinear(const Vector& color);
