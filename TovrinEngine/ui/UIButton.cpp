/*
 * Turns presses, releases and slide-offs into scale actions on the button's own channel, and a
 * click into calls of the handlers it owns. Press clears touchLeft_ and Leave sets it, so a finger
 * that slides off scales the button back once. A handler belongs to the element from the moment it
 * is handed over, and DeleteHandlers frees the button's when they are replaced or the button is
 * released. The switch handler reaches its two elements through SafePointers, so a click can come
 * after either is gone.
 */
#include "ui/UIButton.h"

#include "ui/UIClickHandler.h"

// --- click handlers ------------------------------------------------------------------------------

UIClickHandler::UIClickHandler(UIClickListener* listener, int32_t id) : listener_(listener), id_(id)
{
}

UIClickHandler::UIClickHandler(UIElement* show, UIElement* hide, UIClickListener* listener, int32_t id)
    : show_(show), hide_(hide), listener_(listener), id_(id)
{
}

void UIClickHandler::Invoke()
{
    if (UIElement* hide = hide_.Get())
        hide->Hide();
    if (UIElement* show = show_.Get())
        show->Show();
    if (listener_)
        listener_->OnUIClick(id_);
}

void UIInputListener::SetClickHandler(UIClickHandler* handler)
{
    // An element that keeps no handlers still takes ownership, so it deletes what it is given.
    delete handler;
}

void UIInputListener::AddClickHandler(UIClickHandler* handler)
{
    delete handler;
}

// --- the button ----------------------------------------------------------------------------------

UIButton::UIButton()
{
    handlers_.Reserve(2);
}

void UIButton::DeleteHandlers()
{
    for (UIClickHandler* handler : handlers_)
        delete handler;
    handlers_.Release();
}

void UIButton::SetClickHandler(UIClickHandler* handler)
{
    DeleteHandlers();
    handlers_.Reserve(2);
    if (handler)
        handlers_.Add(handler);
}

void UIButton::AddClickHandler(UIClickHandler* handler)
{
    if (handler)
        handlers_.Add(handler);
}

bool UIButton::Press()
{
    touchLeft_ = false;
    if (!IsInputEnabled())
        return false;
    // Drops a scale-back left from the last touch before the shrink starts.
    RemoveAllActions(-1);
    Scale(pressDuration_, pressedScale_, UIACTIONFLAG_SYSTEMTIME, kPressChannel);
    return true;
}

bool UIButton::Unpress()
{
    if (!IsInputEnabled())
        return false;
    Scale(pressDuration_, 1.0f, UIACTIONFLAG_SYSTEMTIME, kPressChannel);
    return true;
}

bool UIButton::Click()
{
    if (!IsInputEnabled())
        return false;
    // A handler may replace the handlers, or release the button with its
    // screen: walk a copy, call only handlers still held, and stop once the
    // button is gone.
    SafePointer<UIElement> self(this);
    DynArray<UIClickHandler*> calling;
    for (UIClickHandler* handler : handlers_)
        calling.Add(handler);
    for (UIClickHandler* handler : calling) {
        if (!self.Get())
            break;
        // An earlier handler may have had this one deleted, so the pointer is only compared until
        // it is found among those still held.
        bool held = false;
        for (UIClickHandler* current : handlers_)
            held = held || current == handler;
        if (held)
            handler->Invoke();
    }
    // Counts the copy, because the button itself may be gone by now.
    return calling.Count() > 0;
}

bool UIButton::Leave()
{
    if (touchLeft_)
        return false;
    RemoveAllActions(-1);
    // Set before Unpress, so the leave counts as used even when disabled input makes Unpress
    // refuse.
    touchLeft_ = true;
    return Unpress();
}

bool UIButton::ShowMarkIcon()
{
    UIElement* icon = markIcon_.Get();
    if (!icon)
        return false;
    icon->Show();
    return true;
}

bool UIButton::HideMarkIcon()
{
    if (!markIcon_.Get()) {
        UIElement* found = FindElementByName(kMarkIconName);
        // The search can yield the button itself when it bears that name; hiding it would hide the
        // whole button.
        if (found == this)
            found = nullptr;
        markIcon_.Set(found);
    }
    UIElement* icon = markIcon_.Get();
    if (!icon)
        return false;
    icon->Hide();
    return true;
}

void UIButton::Show()
{
    RemoveAllActions(-1);
    ClearFlag(UIFLAG_HIDDEN);
}

void UIButton::OnRelease()
{
    DeleteHandlers();
    UIPicture::OnRelease();
}

// --- the element's shortcut ------------------------------------------------------------------------

UIElement* UIElement::SetChildButtonHandler(const char* name, UIClickListener* listener, int32_t id)
{
    UIElement* found = FindElementByName(name);
    if (!found || !found->IsUIButton())
        return nullptr;
    found->SetClickHandler(new UIClickHandler(listener, id));
    return found;
}
