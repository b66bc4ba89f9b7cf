/*
 * Puts labels and markers into one HUD layer and leaves it to the screen's entity tracking to move
 * them. Place ties three things together: the child element, its record in placed_ and its
 * tracking. Remove and Clear undo all three, and end the tracking first, while the element still
 * exists. The records hold the entity through a SafePointer, so they do not keep a plain pointer
 * to one that has gone.
 */
#include "game/hud/TargeterOverlay.h"

#include "scene/Entity.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UITextBox.h"

namespace {

constexpr const char* kTargeterTexture = "iPhone/UI/VR_Targeter_01$axy.dds";
constexpr uint32_t kForever = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_REPEAT;

UIPicture* TargeterPicture()
{
    UIPicture* picture = new UIPicture();
    picture->SetTexture(kTargeterTexture);
    picture->SetShader("iPhoneUI", "ALPHA_ONLY_TEXTURE");
    return picture;
}

// Makes a ring that turns about its centre, as the anchor is half the size. It turns by a full
// circle over the period and is then set back to 0 in no time; 360 and 0 degrees look the same, so
// the loop shows no jump. The sign of turn gives the direction, which is how the two rings run
// against each other.
UIPicture* Ring(float column, float size, float turn, float period)
{
    UIPicture* ring = TargeterPicture();
    ring->SetTextureTile(column, 0.0f, 2.0f, 1.0f, Vector(1.0f, 1.0f, 1.0f, 1.0f), Vector());
    ring->SetSize(size, size);
    ring->SetAnchor(size * 0.5f, size * 0.5f);
    ring->Rotate(period, turn, kForever);
    ring->Rotate(0.0f, 0.0f, kForever);
    return ring;
}

UIElement* Container()
{
    UIElement* container = new UIElement();
    container->RaiseFlag(UIFLAG_TRANSPARENT);
    return container;
}

bool HasText(const char* text)
{
    return text && text[0];
}

}  // namespace

TargeterLabel::TargeterLabel(const char* textId, const char* text, bool compact, const Vector& color)
{
    SetName("TargeterLabel");
    InitFlags(UIFLAG_TRANSPARENT);
    // Scale and tilt sit on two nested containers, not on the label itself, so the label's own
    // transform stays free for the entity tracking.
    UIElement* scaled = Container();
    scaled->SetScale(200.0f);
    AddChild(scaled);
    UIElement* tilted = Container();
    tilted->SetRotation(-10.0f, 15.0f, 0.0f);
    tilted->SetPosition(0.0f, 0.0f, 50.0f);
    scaled->AddChild(tilted);
    float x = -59.75f;
    if (!compact) {
        outerRing_ = Ring(0.0f, 207.5f, 360.0f, 2.0f);
        tilted->AddChild(outerRing_);
        innerRing_ = Ring(1.0f, 175.0f, -360.0f, 1.2f);
        tilted->AddChild(innerRing_);
        // The line starts at the outer ring's edge: half of 207.5 is 103.75, so -103.5 lies just
        // inside it and leaves no gap.
        x = -103.5f;
    }
    line_ = TargeterPicture();
    line_->SetTextureTile(500.0f, 120.0f, 512.0f, 256.0f);
    line_->SetSize(400.0f, 5.0f);
    // Anchored at its right end, the line runs left from x: with rings, from -103.5 to -503.5. The
    // text box below starts at that same left end, x - 400.
    line_->SetAnchor(400.0f, 0.0f);
    line_->SetPosition(x, 6.0f, 0.0f);
    line_->SetColor(color);
    tilted->AddChild(line_);
    text_ = new UITextBox("", "aerial.ttf", 33);
    text_->SetSize(340.0f, 300.0f);
    text_->SetAlignment(0, 1);
    text_->SetPosition(x - 400.0f, 0.0f, 0.0f);
    text_->SetShadowPosition(Vector(0.0f, 0.0f, 7.0f, 1.0f));
    text_->SetLinearShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text_->SetColor(color);
    if (HasText(text))
        text_->SetText(text);
    else if (HasText(textId))
        text_->SetLocalizedText(textId);
    tilted->AddChild(text_);
}

TargeterMarker::TargeterMarker(const char* text)
{
    SetName("TargeterMarker");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(150.0f, 50.0f);
    SetAnchor(75.0f, 25.0f);
    // Null is kept as an empty string, so the comparison in SetText treats the two alike.
    shown_ = text ? text : "";
    text_ = new UITextBox(shown_.c_str(), "aerial.ttf", 33);
    text_->SetSize(150.0f, 50.0f);
    text_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    text_->SetColor(1.0f, 0.45f, 0.2f, 1.0f);
    text_->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text_->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 1.0f));
    AddChild(text_);
}

void TargeterMarker::SetText(const char* text)
{
    if (shown_ == (text ? text : ""))
        return;
    shown_ = text ? text : "";
    text_->SetText(shown_.c_str());
}

TargeterOverlay::TargeterOverlay(UIScreen& screen) : screen_(screen)
{
    SetName("TargeterOverlay");
    InitFlags(UIFLAG_TRANSPARENT);
}

TargeterLabel* TargeterOverlay::AddLabel(Entity* entity, const char* textId, const char* text, bool compact,
                                         const Vector& color)
{
    TargeterLabel* label = new TargeterLabel(textId, text, compact, color);
    Place(label, entity, UIENTITYTRACKING_PERSPECTIVESCALE);
    return label;
}

TargeterMarker* TargeterOverlay::AddMarker(Entity* entity, const char* text)
{
    TargeterMarker* marker = new TargeterMarker(text);
    Place(marker, entity, 0);
    return marker;
}

void TargeterOverlay::Place(UIElement* element, Entity* entity, uint32_t flags)
{
    AddChild(element);
    // Recorded even without an entity. Such an element is just not tracked, and stays where its
    // own position puts it.
    placed_.push_back({element, SafePointer<Entity>(entity)});
    if (entity)
        screen_.EnableEntityTracking(element, entity, flags, Vector(), 0);
}

UIElement* TargeterOverlay::FindByEntity(const Entity* entity) const
{
    // Records placed without an entity hold null too, so a search for null would wrongly find one
    // of them.
    if (!entity)
        return nullptr;
    for (const Placed& placed : placed_)
        if (placed.entity.Get() == entity)
            return placed.element;
    return nullptr;
}

void TargeterOverlay::Clear()
{
    // Tracking ends before the children are deleted, or the screen would go on tracking elements
    // that no longer exist.
    for (const Placed& placed : placed_)
        screen_.DisableEntityTracking(placed.element);
    placed_.clear();
    DeleteChildren();
}

void TargeterOverlay::OnRelease()
{
    // The records point to the children with plain pointers, so they go before the base class
    // releases the element.
    placed_.clear();
    HUDElement::OnRelease();
}

void TargeterOverlay::Remove(UIElement* element)
{
    // The parent check turns away elements that belong elsewhere, which must not be released here.
    if (!element || element->GetParent() != this)
        return;
    screen_.DisableEntityTracking(element);
    for (size_t i = 0; i < placed_.size(); ++i)
        if (placed_[i].element == element) {
            // Erasing shifts the later records, so the loop ends at once; Place adds just one
            // record for each element.
            placed_.erase(placed_.begin() + ptrdiff_t(i));
            break;
        }
    RemoveChild(element);
    // The element may be gone after this call, so the caller must drop its own pointer to it.
    element->Release();
}
