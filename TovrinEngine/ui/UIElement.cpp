/*
 * Keeps a tree of UI elements in two halves: the application thread edits its own links and flags,
 * and sends changes as commands that the render thread applies to a second set of links, flags and
 * transforms in the same objects. ExecuteCommand is where those commands arrive. Deletion is a
 * round trip: BeginDeferredDeletion hides the element on the render side, HandOverPendingDeletion
 * puts its id in a one-slot mailbox, ReleasePendingDeletion turns the id back into an element on
 * the application side, and Release posts the command that finally deletes the object. Application
 * code must therefore not touch an element after Release.
 */
#include "ui/UIElement.h"

#include "ui/UIAction.h"
#include "ui/UICommand.h"
#include "ui/UIDrawing.h"
#include "ui/UIScreen.h"
#include "ui/UITextBase.h"

#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/threads/ChangeCounter.h"
#include "scene/EntityTemplate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Tag names are cut to this many characters.
constexpr uint32_t kMaxTagCharacters = 127;

// The id is stored beside the pointer so that a search compares ids without reading through an
// element pointer.
struct ElementEntry {
    UIElement* element;
    uint32_t id;
};

// --- application thread ---
uint32_t gElementIdCounter = 0;
// Elements with UIFLAG_FOCUSABLEWITHMOUSE in their application copy, sorted by id.
DynArray<ElementEntry> gFocusable;
// While this is set, the constructor makes every new element its child, so whatever has not been
// moved elsewhere or reported can be released together with it.
UIElement* gGuardRoot = nullptr;
// Elements whose Delete action may still come back through the mailbox,
// sorted by id. An element leaves it when its application side is released
// by any path, so an id from the mailbox is only ever turned back into an
// element that is still alive.
DynArray<ElementEntry> gDeleteQueued;

// --- render thread ---
DynArray<UIElement*> gPendingDeletion;

// --- between the two: one element id per frame ---
std::atomic<uint32_t> gMailboxId{0};
// Gates the mailbox for both sides: the render thread stores an id while nothing is pending, and
// the application thread loads it while something is.
ChangeCounter gMailboxCounter;

// Index of the first entry whose id is not below id.
int LowerBound(const DynArray<ElementEntry>& table, uint32_t id)
{
    // Binary search over the half-open range low to high. With ids 3, 7, 9 and a search for 7,
    // middle 1 holds 7 and moves high to 1, then middle 0 holds 3 and moves low to 1, the result.
    // A search for 10 ends at 3, which equals Count(), so callers must test the index before they
    // read the entry.
    int low = 0;
    int high = table.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (table[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Inserting at the lower bound keeps the table sorted, which the binary search depends on. An id
// that is already present is left alone, so an element has at most one entry.
void InsertSorted(DynArray<ElementEntry>& table, UIElement* element, uint32_t id)
{
    const int at = LowerBound(table, id);
    if (at < table.Count() && table[at].id == id)
        return;
    table.Insert(at, ElementEntry{element, id});
}

// An id that is not in the table is ignored, so callers need not check first.
void RemoveSorted(DynArray<ElementEntry>& table, uint32_t id)
{
    const int at = LowerBound(table, id);
    if (at < table.Count() && table[at].id == id)
        table.RemoveAt(at);
}

UIElement* FindSorted(const DynArray<ElementEntry>& table, uint32_t id)
{
    const int at = LowerBound(table, id);
    return at < table.Count() && table[at].id == id ? table[at].element : nullptr;
}

}  // namespace

Vector UIGammaToLinear(const Vector& color)
{
    return Vector(std::pow(color.x, 2.2f), std::pow(color.y, 2.2f), std::pow(color.z, 2.2f), color.w);
}

// --- creation and release --------------------------------------------------------------------

UIElement::UIElement()
{
    className_.Set("UIElement");
    localBox_.Min = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    localBox_.Max = Vector(64.0f, 64.0f, 0.0f, 1.0f);
    // The counter is a plain integer, so elements have to be constructed on one thread. The first
    // id is 1, and growing ids mean that a newer element sorts behind older ones in the tables.
    id_ = ++gElementIdCounter;
    // The guard root itself passes here while gGuardRoot is still null, since the pointer is
    // assigned after its constructor returns, so it never becomes its own child.
    if (gGuardRoot)
        gGuardRoot->AddChild(this);
}

// The destroy command has to be the last step. OnRelease can still post a flag command for this
// element, and once the render thread has run the destroy command the object is gone.
void UIElement::Release()
{
    ReleaseApplicationSubtree();
    UnlinkFromApplicationParent();
    if (deleteQueued_)
        RemoveSorted(gDeleteQueued, id_);
    OnRelease();
    PostElementCommand(UICOMMAND_DESTROY);
}

// Takes the application half of the subtree apart without posting a destroy command for the
// children. Their objects are deleted through the render links, when the caller's own command
// destroys the parent or its children. Unlinking a child first makes firstChild_ advance, which is
// what ends the loop.
void UIElement::ReleaseApplicationSubtree()
{
    while (UIElement* child = firstChild_) {
        child->UnlinkFromApplicationParent();
        if (child->deleteQueued_)
            RemoveSorted(gDeleteQueued, child->id_);
        child->OnRelease();
        child->ReleaseApplicationSubtree();
    }
}

void UIElement::OnRelease()
{
    // Going through ClearFlag removes the entry from gFocusable, so FindFocusableElement cannot
    // return an element that has been released.
    if (flags_ & UIFLAG_FOCUSABLEWITHMOUSE)
        ClearFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    // Passing null gives back the usage count this element holds on its recipe template.
    SetRecipe(nullptr, nullptr);
    ClearReferrers();
}

// Does nothing for an element without a parent. The element's own children stay attached, so a
// whole subtree moves or leaves with it.
void UIElement::UnlinkFromApplicationParent()
{
    if (!parent_)
        return;
    // Without a previous sibling the element was the head of the list, so the parent's firstChild_
    // has to move on instead. The tail is handled the same way below.
    if (previousSibling_)
        previousSibling_->nextSibling_ = nextSibling_;
    else
        parent_->firstChild_ = nextSibling_;
    if (nextSibling_)
        nextSibling_->previousSibling_ = previousSibling_;
    else
        parent_->lastChild_ = previousSibling_;
    parent_ = nullptr;
    previousSibling_ = nullptr;
    nextSibling_ = nullptr;
}

// --- posting -------------------------------------------------------------------------------------

void UIElement::PostElementCommand(uint32_t code)
{
    // The size argument counts just the values written after the element pointer, hence 0 here,
    // although the executor reads that pointer first.
    UICommand<&UIElement::ExecuteCommand> command(code, this, 0);
}

void UIElement::PostVector(uint32_t code, const Vector& value)
{
    UICommand<&UIElement::ExecuteCommand> command(code, this, kVectorBytes);
    command.Write(value);
}

void UIElement::PostInt(uint32_t code, int32_t value)
{
    UICommand<&UIElement::ExecuteCommand> command(code, this, 4);
    command.Write(value);
}

// --- tree ----------------------------------------------------------------------------------------

void UIElement::AddChild(UIElement* child)
{
    if (!child)
        return;
    // The parent chain must stay free of loops, or GetTopParent and the recursive searches would
    // never end. If A holds B and B holds C, then C.AddChild(A) is refused because C descends from
    // A.
    if (child == this || IsDescendantOf(child)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIElement: %u cannot take its own ancestor %u as a child", id_,
                               child->id_);
        return;
    }
    // A child that is already here keeps its place among its siblings. Any other child leaves its
    // old parent and goes to the end of the list.
    if (child->parent_ != this) {
        child->UnlinkFromApplicationParent();
        child->parent_ = this;
        // The whole moved subtree takes over this parent's default action flags, replacing
        // whatever had been set on it before.
        child->SetDefaultActionFlags(defaultActionFlags_, true);
        child->previousSibling_ = lastChild_;
        if (lastChild_)
            lastChild_->nextSibling_ = child;
        else
            firstChild_ = child;
        lastChild_ = child;
    }
    // Posted even when the application link already existed. The render half compares with its own
    // parent link and ignores the command if nothing changes.
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_ADD_CHILD, this, kPointerBytes);
    command.Write(child);
}

// Detaches without destroying: the child lives on without a parent and still has to be released or
// added elsewhere.
void UIElement::RemoveChild(UIElement* child)
{
    if (!child)
        return;
    if (child->parent_ == this)
        child->UnlinkFromApplicationParent();
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_REMOVE_CHILD, this, kPointerBytes);
    command.Write(child);
}

// Clears the application half first, then lets a single command delete the render children along
// with everything below them. Pointers to former children must not be used afterwards.
void UIElement::DeleteChildren()
{
    ReleaseApplicationSubtree();
    PostElementCommand(UICOMMAND_DELETE_CHILDREN);
}

UIElement* UIElement::GetTopParent()
{
    UIElement* top = this;
    while (top->parent_)
        top = top->parent_;
    return top;
}

// The walk starts at the element itself, so an element counts as its own descendant.
bool UIElement::IsDescendantOf(const UIElement* ancestor) const
{
    for (const UIElement* at = this; at; at = at->parent_)
        if (at == ancestor)
            return true;
    return false;
}

// Searches depth first, beginning with this element, and returns the first match. With duplicate
// names, one deep inside the first child wins over the second child itself.
UIElement* UIElement::FindElementByName(const NameString& name)
{
    if (name_ == name)
        return this;
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        if (UIElement* found = child->FindElementByName(name))
            return found;
    return nullptr;
}

UIElement* UIElement::FindElementById(uint32_t id)
{
    if (id_ == id)
        return this;
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        if (UIElement* found = child->FindElementById(id))
            return found;
    return nullptr;
}

// Tests the application copy of the flags. The value must lie within the mask, or nothing can
// match. A value of 0 finds the first element with none of the mask bits set, for example the
// first one not hidden.
UIElement* UIElement::FindElementByFlag(uint32_t value, uint32_t mask)
{
    if ((flags_ & mask) == value)
        return this;
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        if (UIElement* found = child->FindElementByFlag(value, mask))
            return found;
    return nullptr;
}

// --- flags ---------------------------------------------------------------------------------------

void UIElement::RaiseFlag(uint32_t flags, bool recursive)
{
    // The test needs the old flags, so it has to come before the update. Afterwards the bit would
    // already be set and the element would never enter the table.
    if ((flags & UIFLAG_FOCUSABLEWITHMOUSE) && !(flags_ & UIFLAG_FOCUSABLEWITHMOUSE))
        InsertSorted(gFocusable, this, id_);
    flags_ |= flags;
    // The payload is 5 bytes: 4 for the flags and 1 for the recursive switch. The recursion takes
    // place on the render half, so flags_ of the children on the application side is not changed.
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_RAISE_FLAGS, this, 5);
    command.Write(flags);
    command.Write(uint8_t(recursive ? 1 : 0));
}

void UIElement::ClearFlag(uint32_t flags, bool recursive)
{
    if ((flags & UIFLAG_FOCUSABLEWITHMOUSE) && (flags_ & UIFLAG_FOCUSABLEWITHMOUSE))
        RemoveSorted(gFocusable, id_);
    flags_ &= ~flags;
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_CLEAR_FLAGS, this, 5);
    command.Write(flags);
    command.Write(uint8_t(recursive ? 1 : 0));
}

// Stays on the application side and posts nothing. The flags are merged in when an action is
// queued, so actions queued earlier keep the flags they had.
void UIElement::SetDefaultActionFlags(uint32_t flags, bool recursive)
{
    defaultActionFlags_ = flags;
    if (!recursive)
        return;
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        child->SetDefaultActionFlags(flags, true);
}

// --- transform, size and colour ----------------------------------------------------------------

void UIElement::SetWindowAlignment(int32_t alignment)
{
    PostInt(UICOMMAND_SET_WINDOW_ALIGNMENT, alignment);
}

void UIElement::SetPosition(const Vector& position)
{
    PostVector(UICOMMAND_SET_POSITION, Vector(position.x, position.y, position.z, 1.0f));
}

// The masking is left to the render thread, because the current position is kept there and may
// have been changed by an action. The mask's w is 0, so the old w survives.
void UIElement::SetPositionWithMask(float x, float y, float z, bool changeX, bool changeY, bool changeZ)
{
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_SET_POSITION_MASKED, this, 2 * kVectorBytes);
    command.Write(Vector(x, y, z, 1.0f));
    command.Write(Vector(changeX ? 1.0f : 0.0f, changeY ? 1.0f : 0.0f, changeZ ? 1.0f : 0.0f, 0.0f));
}

void UIElement::SetAnchor(const Vector& anchor)
{
    PostVector(UICOMMAND_SET_ANCHOR, Vector(anchor.x, anchor.y, anchor.z, 1.0f));
}

void UIElement::SetSize(const Vector& size)
{
    PostVector(UICOMMAND_SET_SIZE, size);
}

void UIElement::SetSelectionFrame(const Vector& frame)
{
    PostVector(UICOMMAND_SET_SELECTION_FRAME, frame);
}

void UIElement::SetRotation(const Vector& rotation)
{
    PostVector(UICOMMAND_SET_ROTATION, rotation);
}

void UIElement::SetScale(const Vector& scale)
{
    PostVector(UICOMMAND_SET_SCALE, scale);
}

void UIElement::SetColor(const Vector& color)
{
    PostVector(UICOMMAND_SET_COLOR, UIGammaToLinear(color));
}

void UIElement::SetLinearColor(const Vector& color)
{
    PostVector(UICOMMAND_SET_COLOR, color);
}

// Reaches the direct children but neither this element nor any deeper descendants, and expects a
// colour that is already linear.
void UIElement::SetChildrenLinearColor(const Vector& color)
{
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        child->SetLinearColor(color);
}

void UIElement::SetBlendMode(int32_t blendMode)
{
    PostInt(UICOMMAND_SET_BLEND_MODE, blendMode);
}

void UIElement::SetColorMode(int32_t colorMode)
{
    PostInt(UICOMMAND_SET_COLOR_MODE, colorMode);
}

void UIElement::SetOutlineGroup(int32_t group)
{
    PostInt(UICOMMAND_SET_OUTLINE_GROUP, group);
}

void UIElement::SetTag(const char* tag)
{
    // The length sent includes the terminator: a tag of two characters gives a length of 3 and a
    // payload of 4 + 3 = 7 bytes. A null tag sends a length of 0, which clears the name on the
    // other side.
    const uint32_t characters = tag ? uint32_t(strnlen(tag, kMaxTagCharacters)) : 0;
    const uint32_t length = tag ? characters + 1 : 0;
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_SET_TAG, this, 4 + length);
    command.Write(length);
    if (length) {
        // The terminator is written separately because a tag cut at the limit has none at that
        // position.
        command.WriteBytes(tag, characters);
        command.Write(char(0));
    }
}

void UIElement::SetExtraParamVector(const Vector& parameter)
{
    PostVector(UICOMMAND_SET_EXTRA_PARAMETER, parameter);
}

void UIElement::FollowTouch(int32_t touch)
{
    PostInt(UICOMMAND_FOLLOW_TOUCH, touch);
}

// --- actions -------------------------------------------------------------------------------------

void UIElement::PostAction(UIAction* action)
{
    UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_ADD_ACTION, this, kPointerBytes);
    // The caller has already given the action away, so if the command could not be opened it must
    // be deleted here, or nobody would own it.
    if (!command.IsOpen()) {
        delete action;
        return;
    }
    command.Write(action);
}

void UIElement::QueueAction(UIAction* action)
{
    if (action)
        PostAction(action);
}

// The default flags are added to the caller's flags and never remove any. The action must not be
// null.
void UIElement::QueueNewAction(UIAction* action, bool addDefaultFlags)
{
    if (addDefaultFlags)
        action->SetFlags(action->GetFlags() | defaultActionFlags_);
    PostAction(action);
}

void UIElement::Wait(float time, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIAction(time, flags, channel), true);
}

void UIElement::Move(float time, const Vector& target, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIBlendAction(UIBlendAction::PROPERTY_POSITION, time, target, flags, channel), true);
}

// The target's z is 0, not the element's present depth. Use Move3 when z matters.
void UIElement::Move2(float time, float x, float y, uint32_t flags, int32_t channel)
{
    Move(time, Vector(x, y, 0.0f, 1.0f), flags, channel);
}

void UIElement::Move3(float time, float x, float y, float z, uint32_t flags, int32_t channel)
{
    Move(time, Vector(x, y, z, 1.0f), flags, channel);
}

void UIElement::Rotate(float time, const Vector& rotation, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIBlendAction(UIBlendAction::PROPERTY_ROTATION, time, rotation, flags, channel), true);
}

void UIElement::Rotate(float time, float angle, uint32_t flags, int32_t channel)
{
    Rotate(time, Vector(0.0f, 0.0f, angle, 0.0f), flags, channel);
}

void UIElement::Rotate3(float time, float x, float y, float z, uint32_t flags, int32_t channel)
{
    Rotate(time, Vector(x, y, z, 0.0f), flags, channel);
}

void UIElement::Scale(float time, const Vector& scale, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIBlendAction(UIBlendAction::PROPERTY_SCALE, time, scale, flags, channel), true);
}

void UIElement::Scale(float time, float s, uint32_t flags, int32_t channel)
{
    Scale(time, Vector(s, s, s, 1.0f), flags, channel);
}

void UIElement::Scale3(float time, float x, float y, float z, uint32_t flags, int32_t channel)
{
    Scale(time, Vector(x, y, z, 1.0f), flags, channel);
}

void UIElement::ChangeSize(float time, const Vector& size, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIBlendAction(UIBlendAction::PROPERTY_SIZE, time, size, flags, channel), true);
}

// Takes a gamma colour and converts it once. A colour that is already linear belongs in
// ChangeLinearColor, or it would come out too dark.
void UIElement::ChangeColor(float time, const Vector& color, uint32_t flags, int32_t channel)
{
    ChangeLinearColor(time, UIGammaToLinear(color), flags, channel);
}

void UIElement::ChangeColor(float time, float r, float g, float b, float a, uint32_t flags, int32_t channel)
{
    ChangeColor(time, Vector(r, g, b, a), flags, channel);
}

void UIElement::ChangeLinearColor(float time, const Vector& color, uint32_t flags, int32_t channel)
{
    QueueNewAction(new UIBlendAction(UIBlendAction::PROPERTY_COLOR, time, color, flags, channel), true);
}

void UIElement::ChangeLinearColor(float time, float r, float g, float b, float a, uint32_t flags, int32_t channel)
{
    ChangeLinearColor(time, Vector(r, g, b, a), flags, channel);
}

void UIElement::BlendOutAndHide(float time, uint32_t flags, int32_t channel)
{
    // Just the application copy changes here, so FindElementByFlag sees the element as hidden at
    // once. No flag command is posted, and the render half receives nothing but the action.
    flags_ |= UIFLAG_HIDDEN;
    QueueNewAction(new UIFadeAction(time, false, flags, channel), true);
}

void UIElement::ShowAndBlendIn(float time, uint32_t flags, int32_t channel)
{
    flags_ &= ~uint32_t(UIFLAG_HIDDEN);
    QueueNewAction(new UIFadeAction(time, true, flags | UIACTIONFLAG_REMOVEOTHERACTIONS, channel), true);
}

void UIElement::Delete(uint32_t flags, int32_t channel)
{
    // Entering the id in the table is what lets ReleasePendingDeletion find the element again. A
    // second call leaves the table alone but still queues another action. The default flags are
    // not added to a delete action.
    if (!deleteQueued_) {
        deleteQueued_ = true;
        InsertSorted(gDeleteQueued, this, id_);
    }
    QueueNewAction(new UIDeleteAction(flags, channel), false);
}

// A channel of -1 removes the actions of all channels. The executor ignores other values outside
// the channel range.
void UIElement::RemoveAllActions(int32_t channel)
{
    PostInt(UICOMMAND_REMOVE_ACTIONS, channel);
}

// --- recipes -------------------------------------------------------------------------------------

void UIElement::SetRecipe(UIElementRecipe* recipe, EntityTemplate* recipeTemplate)
{
    recipe_ = recipe;
    if (recipeTemplate == recipeTemplate_)
        return;
    // The new template is counted before the old one is let go. An element holds at most one usage
    // count, and setting the same template again leaves it unchanged.
    if (recipeTemplate)
        recipeTemplate->IncreaseUsageCount();
    if (recipeTemplate_)
        recipeTemplate_->DecreaseUsageCount();
    recipeTemplate_ = recipeTemplate;
}

// --- text shortcuts ------------------------------------------------------------------------------

UIElement* UIElement::SetChildText(const char* name, const char* text)
{
    UIElement* found = FindElementByName(name);
    if (found && found->IsUITextBase()) {
        UITextBase* textElement = static_cast<UITextBase*>(found);
        textElement->ClearLocalizationId();
        textElement->SetText(text);
    }
    return found;
}

UIElement* UIElement::SetChildTextUnicharPtr(const char* name, const char16_t* text)
{
    UIElement* found = FindElementByName(name);
    if (found && found->IsUITextBase()) {
        UITextBase* textElement = static_cast<UITextBase*>(found);
        textElement->ClearLocalizationId();
        textElement->SetTextUnicharPtr(text);
    }
    return found;
}

UIElement* UIElement::SetChildTextInt(const char* name, int value)
{
    // The longest 32-bit value, -2147483648, needs 11 characters and a terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetChildText(name, text);
}

void UIElement::ApplyResourceFlags(uint32_t flags)
{
    SetResourceFlags(flags);
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        child->ApplyResourceFlags(flags);
}

// --- statics -------------------------------------------------------------------------------------

UIElement* UIElement::FindFocusableElement(uint32_t id)
{
    return FindSorted(gFocusable, id);
}

int UIElement::GetFocusableElementCount()
{
    return gFocusable.Count();
}

void UIElement::EnableUIMemoryGuard()
{
    if (!gGuardRoot)
        gGuardRoot = new UIElement();
}

// Takes the element out from under the guard root, so that DisableUIMemoryGuard does not release
// it.
void UIElement::UIMemoryGuardReportElement(UIElement* element)
{
    if (gGuardRoot)
        gGuardRoot->RemoveChild(element);
}

void UIElement::DisableUIMemoryGuard()
{
    UIElement* root = gGuardRoot;
    // Cleared before the release so that an element constructed meanwhile is not attached to a
    // root that is being taken apart.
    gGuardRoot = nullptr;
    if (root)
        root->Release();
}

UIElement* UIElement::GetMemoryGuardRoot()
{
    return gGuardRoot;
}

// Handles at most one element per call, since the mailbox holds a single id.
void UIElement::ReleasePendingDeletion()
{
    if (!gMailboxCounter.HasPending())
        return;
    // The id must be read before MarkRead, which opens the mailbox for the render thread to write
    // the next one.
    const uint32_t id = gMailboxId.load(std::memory_order_acquire);
    gMailboxCounter.MarkRead();
    // Not found: the application released the element itself meanwhile (the
    // render side then destroyed it), so there is nothing left to do.
    if (UIElement* element = FindSorted(gDeleteQueued, id))
        element->Release();
}

// === render half ================================================================================

UIElement::~UIElement()
{
    DestroyActions(-1);
    // The pending list holds raw pointers, so a dying element has to leave it. If its id was
    // already handed over, the flag is still set but the loop finds no entry.
    if (renderFlags_ & UIFLAG_INTERNAL_PENDINGDELETION) {
        for (int i = gPendingDeletion.Count() - 1; i >= 0; --i)
            if (gPendingDeletion[i] == this)
                gPendingDeletion.RemoveAt(i);
    }
    // DestroyRenderChildren of the parent relies on this step: it deletes its first child until
    // none is left, and would otherwise meet the same deleted pointer again.
    UnlinkFromRenderParent();
    DestroyRenderChildren();
}

// Size and box must change together. The box starts at the element's origin, so its far corner
// equals the size.
void UIElement::ApplySize(const Vector& size)
{
    size_ = size;
    localBox_.Max = Vector(size.x, size.y, size.z, 1.0f);
}

// The colour is the one passed in by the walk, already combined with the parent's, and not the
// element's own color_.
void UIElement::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                       const UIFadeParameters* fade)
{
    UIDrawing::AddSolidQuad(renderer, world, size_, color, blendMode_, mirrored, fade);
}

// Runs clockwise from the top left in the element's own space, before the world matrix is applied.
void UIElement::GetCorners(Vector corners[4]) const
{
    corners[0] = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    corners[1] = Vector(size_.x, 0.0f, 0.0f, 1.0f);
    corners[2] = Vector(size_.x, size_.y, 0.0f, 1.0f);
    corners[3] = Vector(0.0f, size_.y, 0.0f, 1.0f);
}

void UIElement::RaiseRenderFlags(uint32_t flags, bool recursive)
{
    renderFlags_ |= flags;
    if (!recursive)
        return;
    for (UIElement* child = renderFirstChild_; child; child = child->renderNext_)
        child->RaiseRenderFlags(flags, true);
}

void UIElement::ClearRenderFlags(uint32_t flags, bool recursive)
{
    renderFlags_ &= ~flags;
    if (!recursive)
        return;
    for (UIElement* child = renderFirstChild_; child; child = child->renderNext_)
        child->ClearRenderFlags(flags, true);
}

void UIElement::SetRenderPosition(const Vector& position)
{
    position_ = position;
    RebuildLocalMatrix();
}

// Stored negated, so an anchor of (32, 32) becomes an offset of (-32, -32). The local matrix is
// built without it and needs no rebuild.
void UIElement::SetRenderAnchor(const Vector& anchor)
{
    anchorOffset_ = Vector(-anchor.x, -anchor.y, -anchor.z, anchor.w);
}

void UIElement::SetRenderRotation(const Vector& rotation)
{
    rotation_ = rotation;
    RebuildLocalMatrix();
}

void UIElement::SetRenderScale(const Vector& scale)
{
    scale_ = scale;
    RebuildLocalMatrix();
}

// Has to run after any change of position, rotation or scale, because localMatrix_ and mirrored_
// are derived from them. An odd number of negative scales mirrors: (-1, 1, 1) gives -1 and sets
// the flag, while (-1, -1, 1) gives 1 and does not. A zero scale counts as not mirrored.
void UIElement::RebuildLocalMatrix()
{
    localMatrix_.LoadComplexTransformation(position_, rotation_, scale_);
    mirrored_ = scale_.z * (scale_.x * scale_.y) < 0.0f;
}

void UIElement::LinkRenderChild(UIElement* child)
{
    if (!child || child->renderParent_ == this)
        return;
    // Checks the render links, separately from the test in AddChild, because this half changes
    // later than the application's. A loop here would make the recursive flag changes run forever.
    for (const UIElement* at = this; at; at = at->renderParent_) {
        if (at == child) {
            gConsole.PrintWarningf(CHANNEL_ENGINE, "UIElement: %u cannot draw its own ancestor %u as a child", id_,
                                   child->id_);
            return;
        }
    }
    child->UnlinkFromRenderParent();
    child->renderParent_ = this;
    child->renderPrevious_ = renderLastChild_;
    if (renderLastChild_)
        renderLastChild_->renderNext_ = child;
    else
        renderFirstChild_ = child;
    renderLastChild_ = child;
}

void UIElement::UnlinkFromRenderParent()
{
    if (!renderParent_)
        return;
    if (renderPrevious_)
        renderPrevious_->renderNext_ = renderNext_;
    else
        renderParent_->renderFirstChild_ = renderNext_;
    if (renderNext_)
        renderNext_->renderPrevious_ = renderPrevious_;
    else
        renderParent_->renderLastChild_ = renderPrevious_;
    renderParent_ = nullptr;
    renderPrevious_ = nullptr;
    renderNext_ = nullptr;
}

void UIElement::DestroyRenderChildren()
{
    while (UIElement* child = renderFirstChild_)
        delete child;  // its destructor unlinks it
}

// Appends at the tail, so a channel keeps its actions in the order they were added. The channel
// indexes the arrays directly and must be in range, and the action must not be in another list,
// since its links are overwritten.
void UIElement::LinkAction(UIAction* action, int channel)
{
    action->owner_ = this;
    action->channel_ = channel;
    action->next_ = nullptr;
    action->previous_ = actionTails_[channel];
    if (actionTails_[channel])
        actionTails_[channel]->next_ = action;
    else
        actionHeads_[channel] = action;
    actionTails_[channel] = action;
}

void UIElement::UnlinkAction(UIAction* action)
{
    // An action that is not linked here has a different owner or none, so unlinking twice does no
    // harm.
    if (action->owner_ != this)
        return;
    const int channel = action->channel_;
    if (action->previous_)
        action->previous_->next_ = action->next_;
    else
        actionHeads_[channel] = action->next_;
    if (action->next_)
        action->next_->previous_ = action->previous_;
    else
        actionTails_[channel] = action->previous_;
    action->owner_ = nullptr;
    action->previous_ = nullptr;
    action->next_ = nullptr;
}

void UIElement::DestroyActions(int channel)
{
    for (int c = 0; c < kUIActionChannelCount; ++c) {
        if (channel != -1 && channel != c)
            continue;
        while (UIAction* action = actionHeads_[c])
            delete action;  // its destructor unlinks it
    }
}

// Does nothing if the element or any render ancestor is already pending, because deleting that
// ancestor destroys this element too. If the child was queued first and the parent later, both are
// listed, and the child's destructor removes its own entry.
void UIElement::BeginDeferredDeletion()
{
    for (const UIElement* at = this; at; at = at->renderParent_)
        if (at->renderFlags_ & UIFLAG_INTERNAL_PENDINGDELETION)
            return;
    // The element stays a render child (so a released parent still destroys
    // it) but the walk skips it from now on.
    renderFlags_ |= UIFLAG_HIDDEN | UIFLAG_INTERNAL_PENDINGDELETION;
    gPendingDeletion.Add(this);
}

// Passes on one element at a time, the most recently queued first, and waits while the application
// has not read the previous id.
void UIElement::HandOverPendingDeletion()
{
    if (gPendingDeletion.IsEmpty() || gMailboxCounter.HasPending())
        return;
    UIElement* element = gPendingDeletion[gPendingDeletion.Count() - 1];
    gPendingDeletion.RemoveAt(gPendingDeletion.Count() - 1);
    // The id never changes after construction: safe to read here.
    gMailboxId.store(element->id_, std::memory_order_release);
    // Must follow the store, so that the application finds the new id in place once it sees
    // something pending.
    gMailboxCounter.MarkWritten();
}

// An element whose id is already in the mailbox has left the list and is not counted.
int UIElement::GetPendingDeletionCount()
{
    return gPendingDeletion.Count();
}

// --- the executor of commands 0-23 -------------------------------------------------------------

void UIElement::ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& queue)
{
    // Values have to be read in the order in which the posting methods wrote them. The cases read
    // their values before they test the element, so a null element still consumes its payload and
    // the queue stays in step.
    UICommandReader in(queue);
    UIElement* element = in.Get<UIElement*>();
    switch (code) {
    case UICOMMAND_DESTROY:
        if (in.Ok())
            delete element;
        return;
    case UICOMMAND_ADD_CHILD: {
        UIElement* child = in.Get<UIElement*>();
        if (in.Ok() && element)
            element->LinkRenderChild(child);
        return;
    }
    case UICOMMAND_REMOVE_CHILD: {
        UIElement* child = in.Get<UIElement*>();
        // The render parent is compared again here, since the posting side sends the command even
        // when the child belongs to someone else.
        if (in.Ok() && element && child && child->renderParent_ == element)
            child->UnlinkFromRenderParent();
        return;
    }
    case UICOMMAND_DELETE_CHILDREN:
        if (in.Ok() && element)
            element->DestroyRenderChildren();
        return;
    case UICOMMAND_RAISE_FLAGS:
    case UICOMMAND_CLEAR_FLAGS: {
        const uint32_t flags = in.Get<uint32_t>();
        const bool recursive = in.Get<uint8_t>() != 0;
        if (!in.Ok() || !element)
            return;
        if (code == UICOMMAND_RAISE_FLAGS)
            element->RaiseRenderFlags(flags, recursive);
        else
            element->ClearRenderFlags(flags, recursive);
        return;
    }
    case UICOMMAND_SET_WINDOW_ALIGNMENT:
    case UICOMMAND_SET_BLEND_MODE:
    case UICOMMAND_SET_COLOR_MODE:
    case UICOMMAND_SET_OUTLINE_GROUP:
    case UICOMMAND_FOLLOW_TOUCH:
    case UICOMMAND_REMOVE_ACTIONS: {
        const int32_t value = in.Get<int32_t>();
        if (!in.Ok() || !element)
            return;
        // An outline group from 1 to 31 becomes a single bit: group 3 gives 1 << 3 = 8. Group 0
        // and values out of range give 0, which leaves no bit set.
        if (code == UICOMMAND_SET_WINDOW_ALIGNMENT)
            element->windowAlignment_ = value;
        else if (code == UICOMMAND_SET_BLEND_MODE)
            element->blendMode_ = value;
        else if (code == UICOMMAND_SET_COLOR_MODE)
            element->colorMode_ = value;
        else if (code == UICOMMAND_SET_OUTLINE_GROUP)
            element->outlineStencilBit_ = value >= 1 && value <= 31 ? 1u << value : 0u;
        else if (code == UICOMMAND_FOLLOW_TOUCH)
            UIScreen::FollowTouchOnRenderThread(*element, value);
        else if (value == -1 || (value >= 0 && value < kUIActionChannelCount))
            element->DestroyActions(value);
        return;
    }
    case UICOMMAND_SET_POSITION:
    case UICOMMAND_SET_ANCHOR:
    case UICOMMAND_SET_ROTATION:
    case UICOMMAND_SET_SCALE:
    case UICOMMAND_SET_SIZE:
    case UICOMMAND_SET_SELECTION_FRAME:
    case UICOMMAND_SET_COLOR:
    case UICOMMAND_SET_EXTRA_PARAMETER: {
        const Vector value = in.Get<Vector>();
        if (!in.Ok() || !element)
            return;
        // Position, rotation, scale, anchor and size go through setters because other state is
        // derived from them. The default branch can only be the extra parameter, as the outer case
        // labels admit no other code.
        switch (code) {
        case UICOMMAND_SET_POSITION: element->SetRenderPosition(value); break;
        case UICOMMAND_SET_ANCHOR: element->SetRenderAnchor(value); break;
        case UICOMMAND_SET_ROTATION: element->SetRenderRotation(value); break;
        case UICOMMAND_SET_SCALE: element->SetRenderScale(value); break;
        case UICOMMAND_SET_SIZE: element->ApplySize(value); break;
        case UICOMMAND_SET_SELECTION_FRAME: element->selectionFrame_ = value; break;
        case UICOMMAND_SET_COLOR: element->color_ = value; break;
        default: element->extraParameter_ = value; break;
        }
        return;
    }
    case UICOMMAND_SET_POSITION_MASKED: {
        const Vector value = in.Get<Vector>();
        const Vector mask = in.Get<Vector>();
        if (!in.Ok() || !element)
            return;
        Vector& p = element->position_;
        // A mask of 1 takes the new value and 0 keeps the old one. Moving (10, 20, 0) with value
        // (50, 9, 9) and mask (1, 0, 0) gives x = 50 + 0 and y = 0 + 20, so (50, 20, 0). The new
        // vector is complete before position_ is overwritten through p.
        element->SetRenderPosition(
            Vector(value.x * mask.x + p.x * (1.0f - mask.x), value.y * mask.y + p.y * (1.0f - mask.y),
                   value.z * mask.z + p.z * (1.0f - mask.z), value.w * mask.w + p.w * (1.0f - mask.w)));
        return;
    }
    case UICOMMAND_SET_TAG: {
        const uint32_t length = in.Get<uint32_t>();
        if (!in.Ok() || length > kMaxTagCharacters + 1)
            return;  // only our own writer posts it: a longer one cannot be skipped safely
        const char* characters = static_cast<const char*>(in.GetBytes(length));
        if (!in.Ok() || !element)
            return;
        if (length == 0)
            element->tagName_.Set(nullptr);
        else
            element->tagName_.Set(characters, strnlen(characters, length));
        return;
    }
    case UICOMMAND_ADD_ACTION: {
        UIAction* action = in.Get<UIAction*>();
        if (!in.Ok())
            return;
        // Ownership of the action arrived with the command, so without an element to take it, it
        // has to be deleted here.
        if (element)
            UIAction::Add(*element, action);
        else
            delete action;
        return;
    }
    case UICOMMAND_TRACK_ENTITY: {
        // Posted by the screen's entity tracking.
        const Vector clip = in.Get<Vector>();
        const float k = in.Get<float>();
        const uint32_t flags = in.Get<uint32_t>();
        if (in.Ok() && element)
            UIScreen::TrackOnRenderThread(renderer, *element, clip, k, flags);
        return;
    }
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UIElement: unknown command %u", code); return;
    }
}
