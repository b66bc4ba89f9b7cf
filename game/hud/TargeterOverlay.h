#pragma once
// The targeter overlay: a HUD layer of the tactical map that puts animated
// target rings with a text (TargeterLabel), or a plain number
// (TargeterMarker), over entities of the battlefield and keeps them there
// through the screen's entity tracking. The rings turn on the system clock,
// so they keep turning while the game is paused.
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

class Entity;
class UIPicture;
class UIScreen;
class UITextBox;

class TargeterLabel : public UIElement {
public:
    // The text is the plain text when non-empty, else the localised id. A
    // compact label has no rings and its line starts nearer.
    TargeterLabel(const char* textId, const char* text, bool compact, const Vector& color);
    UIPicture* GetOuterRing() const { return outerRing_; }
    UIPicture* GetInnerRing() const { return innerRing_; }
    UIPicture* GetLine() const { return line_; }
    UITextBox* GetText() const { return text_; }

private:
    UIPicture* outerRing_ = nullptr;
    UIPicture* innerRing_ = nullptr;
    UIPicture* line_ = nullptr;
    UITextBox* text_ = nullptr;
};

class TargeterMarker : public UIElement {
public:
    explicit TargeterMarker(const char* text);
    // Nothing is posted when the text is the one shown.
    void SetText(const char* text);
    const std::string& GetShownText() const { return shown_; }
    UITextBox* GetText() const { return text_; }

private:
    UITextBox* text_ = nullptr;
    std::string shown_;
};

class TargeterOverlay : public HUDElement {
public:
    explicit TargeterOverlay(UIScreen& screen);
    // A label over the entity (none: placed nowhere), tracked with
    // perspective scaling.
    TargeterLabel* AddLabel(Entity* entity, const char* textId, const char* text, bool compact, const Vector& color);
    // A number over the entity, tracked without flags.
    TargeterMarker* AddMarker(Entity* entity, const char* text);
    // Removes and releases one of the overlay's targeters; null does nothing.
    void Remove(UIElement* element);
    // The targeter placed over the entity, or null.
    UIElement* FindByEntity(const Entity* entity) const;
    // Every targeter goes.
    void Clear();

protected:
    void OnRelease() override;

private:
    struct Placed {
        UIElement* element;
        SafePointer<Entity> entity;
    };
    void Place(UIElement* element, Entity* entity, uint32_t flags);

    UIScreen& screen_;
    std::vector<Placed> placed_;
};
