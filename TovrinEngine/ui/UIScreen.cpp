#include "ui/UIScreen.h"

#include "ui/UICommand.h"
#include "ui/UIDrawing.h"
#include "ui/UIRecipe.h"
#include "ui/UITextBase.h"
#include "ui/UIUniTextInput.h"

#include "render/QuadBatch.h"
#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/config/ProjectConfig.h"
#include "scene/Entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

struct TouchRecord {
    uint32_t key;
    float x;
    float y;
};

std::mutex gTouchLock;
// Where Draw takes the 3-D camera's matrices for entity tracking.
UIScreen::CameraSource gCameraSource = nullptr;
DynArray<TouchRecord> gTouches;

float gLayoutOverrideWidth = 0.0f;
float gLayoutOverrideHeight = 0.0f;
uint32_t gUIResolutionWidth = 0;
uint32_t gUIResolutionHeight = 0;

// Command 24's arguments after the element pointer.
constexpr uint32_t kFrameBeginBytes = 8 + 8 + 4 * 4 + kVectorBytes;

Vector Sub3(const Vector& a, const Vector& b)
{
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Cross3(const Vector& a, const Vector& b)
{
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

float Dot3(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The ray from origin along +z against the triangle (c0, c1, c2): its
// distance, or a negative value for a miss (a triangle facing away is one).
bool HitTriangle(const Vector& origin, const Vector& c0, const Vector& c1, const Vector& c2, float& distance)
{
    const Vector direction(0.0f, 0.0f, 1.0f, 0.0f);
    const Vector e1 = Sub3(c1, c0);
    const Vector e2 = Sub3(c2, c0);
    const Vector h = Cross3(direction, e2);
    const float det = Dot3(e1, h);
    if (det < 1e-6f)
        return false;
    const Vector s = Sub3(origin, c0);
    const float u = Dot3(s, h) / det;
    const Vector q = Cross3(s, e1);
    const float v = Dot3(direction, q) / det;
    if (u < 0.0f || u > 1.0f || v < 0.0f || u + v > 1.0f)
        return false;
    distance = Dot3(e2, q) / det;
    return true;
}

bool HitCandidate(const UISelectionCandidate& candidate, const Vector& origin, float& distance)
{
    const Vector* c = candidate.corners;
    return HitTriangle(origin, c[0], c[1], c[2], distance) || HitTriangle(origin, c[0], c[2], c[3], distance);
}

// A normalised position ((0, 0) top left) as a point of device space.
Vector DeviceOrigin(float x, float y)
{
    return Vector((x - 0.5f) * 2.0f, -(y - 0.5f) * 2.0f, 0.0f, 1.0f);
}

}  // namespace

UIScreen::UIScreen()
{
    className_.Set("UIScreen");
    InitRenderFlags(UIFLAG_TRANSPARENT);
}

UIScreen::~UIScreen() = default;

// --- drawing ---------------------------------------------------------------------------------

float UIScreen::GetLayoutWidth()
{
    return gLayoutOverrideWidth > 0.0f ? gLayoutOverrideWidth : gProjectConfig.GetUIScreenWidth();
}

float UIScreen::GetLayoutHeight()
{
    return gLayoutOverrideHeight > 0.0f ? gLayoutOverrideHeight : gProjectConfig.GetUIScreenHeight();
}

void UIScreen::SetLayoutSize(float width, float height)
{
    gLayoutOverrideWidth = width;
    gLayoutOverrideHeight = height;
}

void UIScreen::SetLayoutScale(float x, float y)
{
    layoutScaleX_ = x;
    layoutScaleY_ = y;
}

UIProjection UIScreen::ComputeProjection(uint32_t backbufferWidth, uint32_t backbufferHeight) const
{
    UIProjection p;
    float width = useBackbufferSize_ ? float(backbufferWidth) : GetLayoutWidth();
    float height = useBackbufferSize_ ? float(backbufferHeight) : GetLayoutHeight();
    width *= layoutScaleX_;
    height *= layoutScaleY_;
    p.layoutWidth = width;
    p.layoutHeight = height;
    const float zNear = width * gProjectConfig.GetUIScreenZNearMult();
    const float zFar = width * gProjectConfig.GetUIScreenZFarMult();
    // x from -W/2 (left) to W/2, y from -H/2 at the top to H/2 at the bottom.
    p.perspective.LoadPerspectiveOffCenterLH(-width / 2.0f, width / 2.0f, height / 2.0f, -height / 2.0f, zNear, zFar);
    p.orthographic.LoadOrthoOffCenterLH(-width / 2.0f, width / 2.0f, height / 2.0f, -height / 2.0f, zNear, zFar);
    if (keepAspect_ && backbufferWidth > 0 && backbufferHeight > 0) {
        const float ratio = (float(backbufferHeight) * GetLayoutWidth()) / (float(backbufferWidth) * GetLayoutHeight());
        if (ratio > 1.0f) {
            p.aspectScaleX = 1.0f;
            p.aspectScaleY = 1.0f / ratio;
        } else {
            p.aspectScaleX = ratio;
            p.aspectScaleY = 1.0f;
        }
        Matrix aspect;
        aspect.LoadScale3(Vector(p.aspectScaleX, p.aspectScaleY, 1.0f, 1.0f));
        p.perspective.Mul(aspect, p.perspective);
        p.orthographic.Mul(aspect, p.orthographic);
    }
    p.view.LoadTranslation(-width / 2.0f, -height / 2.0f, zNear);
    return p;
}

void UIScreen::Draw(uint32_t backbufferWidth, uint32_t backbufferHeight, uint64_t uiTime, uint64_t gameplayTime,
                    const float pointer[4])
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    RenderViewport viewport;
    viewport.width = backbufferWidth;
    viewport.height = backbufferHeight;
    renderer->SetViewport(viewport);
    const UIProjection projection = ComputeProjection(backbufferWidth, backbufferHeight);
    OnProjectionUpdated(projection, backbufferWidth, backbufferHeight);
    Matrix screenPerspective;
    screenPerspective.Mul(projection.perspective, projection.view);
    Matrix screenOrthographic;
    screenOrthographic.Mul(projection.orthographic, projection.view);
    renderer->SetUIMatrices(projection.view, projection.perspective, Matrix::ONE, screenPerspective,
                            screenOrthographic);

    const float px = pointer ? pointer[0] : 0.0f;
    const float py = pointer ? pointer[1] : 0.0f;
    const Vector corrected((px - 0.5f) / projection.aspectScaleX + 0.5f, (py - 0.5f) / projection.aspectScaleY + 0.5f,
                           0.0f, 1.0f);
    {
        UICommand<&UIScreen::ExecuteCommand> command(UICOMMAND_SCREEN_FRAME_BEGIN, this, kFrameBeginBytes);
        command.Write(uiTime);
        command.Write(gameplayTime);
        command.Write(projection.layoutWidth);
        command.Write(projection.layoutHeight);
        command.Write(projection.aspectScaleX);
        command.Write(projection.aspectScaleY);
        command.Write(corrected);
    }
    Matrix cameraView;
    Matrix cameraProjection;
    if (!tracking_.empty() && gCameraSource && gCameraSource(cameraView, cameraProjection))
        UpdateEntityTracking(cameraView, cameraProjection);
    UICommand<&UIScreen::ExecuteCommand> draw(UICOMMAND_SCREEN_DRAW, this, 0);
}

// --- flags ---------------------------------------------------------------------------------------

void UIScreen::SetFlags(uint32_t flags)
{
    const uint32_t current = GetFlags();
    if (const uint32_t added = flags & ~current)
        RaiseFlag(added);
    if (const uint32_t removed = current & ~flags)
        ClearFlag(removed);
}

// --- resolution ----------------------------------------------------------------------------------

void UIScreen::SetUIResolution(uint32_t width, uint32_t height)
{
    if (width == gUIResolutionWidth && height == gUIResolutionHeight)
        return;
    SetUIResolution(width, height, true, true);
}

void UIScreen::SetUIResolution(uint32_t width, uint32_t height, bool reloadFonts, bool relayoutTexts)
{
    if (reloadFonts)
        UITextBase::ReleaseAllFonts();
    gUIResolutionWidth = width;
    gUIResolutionHeight = height;
    if (relayoutTexts)
        UITextBase::RebuildAllFonts();
}

uint32_t UIScreen::GetUIResolutionWidth()
{
    return gUIResolutionWidth;
}

uint32_t UIScreen::GetUIResolutionHeight()
{
    return gUIResolutionHeight;
}

// --- touches -------------------------------------------------------------------------------------

void UIScreen::SetTouchPoint(uint32_t touch, float x, float y)
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    for (TouchRecord& record : gTouches) {
        if (record.key == touch) {
            record.x = x;
            record.y = y;
            return;
        }
    }
    gTouches.Add(TouchRecord{touch, x, y});
}

void UIScreen::RemoveTouchPoint(uint32_t touch)
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    for (int i = 0; i < gTouches.Count(); ++i) {
        if (gTouches[i].key == touch) {
            gTouches.RemoveAtSwap(i);
            return;
        }
    }
}

bool UIScreen::GetTouchPoint(uint32_t touch, float& x, float& y)
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    for (const TouchRecord& record : gTouches) {
        if (record.key == touch) {
            x = record.x;
            y = record.y;
            return true;
        }
    }
    return false;
}

bool UIScreen::FindTouchPoint(uint32_t touch, float position[4]) const
{
    float x = 0.0f;
    float y = 0.0f;
    if (!GetTouchPoint(touch, x, y))
        return false;
    position[0] = x;
    position[1] = y;
    position[2] = 0.0f;
    position[3] = 1.0f;
    return true;
}

void UIScreen::ClearTouchPoints()
{
    std::lock_guard<std::mutex> guard(gTouchLock);
    gTouches.Release();
}

void UIScreen::SetCursorPosition(const float position[4])
{
    if (position)
        pointer_ = Vector(position[0], position[1], position[2], position[3]);
}

// --- touch dispatch ------------------------------------------------------------------------------

UIElement* UIScreen::LookUp(float x, float y) const
{
    const uint32_t id = GetElementAt(Vector(x, y, 0.0f, 1.0f));
    return id ? UIElement::FindFocusableElement(id) : nullptr;
}

UIElement* UIScreen::GetElementAtScreenPosition(const Vector& position) const
{
    const uint32_t id = GetElementAt(position);
    return id ? UIElement::FindFocusableElement(id) : nullptr;
}

uint32_t UIScreen::UpdatePointedElement(const float pointer[4])
{
    TakeSelectionCandidates();
    pointedElementId_ = pointer ? GetElementAt(Vector(pointer[0], pointer[1], 0.0f, 1.0f)) : 0;
    return pointedElementId_;
}

void UIScreen::EndEditing()
{
    UIElement* focused = focusedInput_.Get();
    if (focused && focused->IsUIUniTextInput())
        static_cast<UIUniTextInput*>(focused)->HideCursor();
    focusedInput_.Set(nullptr);
}

bool UIScreen::OnTouchBegan(float x, float y, uint32_t id)
{
    // One press at a time: a second finger does not press while one is held.
    if (pressedElement_.Get())
        return false;
    EndEditing();
    dragging_ = false;
    pressHandled_ = false;
    UIElement* element = LookUp(x, y);
    pressTouchId_ = id;
    touchDown_ = true;
    if (keyboardShift_ && (!element || !element->IsUIUniTextInput()))
        RestoreFromKeyboardShift();
    // The press bubbles up until an element takes it.
    SafePointer<UIElement> candidate(element);
    while (UIElement* current = candidate.Get()) {
        pressedElement_.Set(current);
        if (current->OnMouseDown()) {
            // OnMouseDown may have released the element.
            pressHandled_ = pressedElement_.Get() != nullptr;
            return pressHandled_;
        }
        candidate.Set(current->GetParent());
    }
    pressedElement_.Set(nullptr);
    return false;
}

bool UIScreen::OnTouchEnded(float x, float y, uint32_t id)
{
    // Another finger's release neither clicks nor ends the press.
    if (touchDown_ && id != pressTouchId_)
        return false;
    touchDown_ = false;
    UIElement* element = LookUp(x, y);
    pressHandled_ = false;
    dragging_ = false;
    UIElement* pressed = pressedElement_.Get();
    if (!pressed)
        return false;
    SafePointer<UIElement> keep(pressed);
    // Over the pressed element or a child of it (the press bubbled up there).
    if (!element || !element->IsDescendantOf(pressed)) {
        pressed->OnMouseUp();
        pressTouchId_ = 0;
        pressedElement_.Set(nullptr);
        return true;
    }
    if (pressed->OnMouseClick() && keep.Get() && pressed->IsUIUniTextInput() && pressed->IsInputEnabled()) {
        focusedInput_.Set(pressed);
        static_cast<UIUniTextInput*>(pressed)->ShowCursor();
        ShiftForKeyboard();
    }
    if (UIElement* still = keep.Get())
        still->OnMouseUp();
    pressedElement_.Set(nullptr);
    return true;
}

bool UIScreen::OnTouchMoved(float x, float y, uint32_t id)
{
    // Only the finger that pressed moves the press: another finger's moves
    // neither start a drag nor slide the press off its element.
    if (!touchDown_ || id != pressTouchId_)
        return false;
    UIElement* element = LookUp(x, y);
    const Vector position(x, y, 0.0f, 1.0f);
    if (!dragging_ && element) {
        for (UIElement* candidate = element; candidate; candidate = candidate->GetParent()) {
            if (!candidate->WantsDrag())
                continue;
            if (UIElement* pressed = pressedElement_.Get(); pressed && pressed != candidate)
                pressed->OnMouseLeave(position);
            pressedElement_.Set(candidate);
            dragging_ = true;
            return false;
        }
    }
    UIElement* pressed = pressedElement_.Get();
    if (!pressed)
        return false;
    if (dragging_ && pressed->WantsDrag()) {
        pressed->OnMouseDrag(position);
        return true;
    }
    if (!element || !element->IsDescendantOf(pressed)) {
        pressed->OnMouseLeave(position);
        pressedElement_.Set(nullptr);
    }
    return false;
}

bool UIScreen::OnKeyDown(uint32_t key)
{
    if (key != 13)
        return false;
    EndEditing();
    return true;
}

bool UIScreen::OnKeyChar(int8_t character)
{
    UIElement* focused = focusedInput_.Get();
    if (!focused || !focused->IsUIUniTextInput())
        return false;
    if (character == 13)
        return OnKeyDown(13);
    UIUniTextInput* input = static_cast<UIUniTextInput*>(focused);
    if (character == 8 || character == 127)
        input->DeleteBackward();
    else
        input->ProcessKeyCharEvent(char16_t(uint8_t(character)));
    return true;
}

// --- entity tracking ------------------------------------------------------------------------------

struct UIScreen::TrackingRecord {
    SafePointer<UIElement> element;
    SafePointer<Entity> entity;
    Vector offset;
    Vector lastPosition;
    uint32_t flags = 0;
    uint32_t value = 0;
    bool hiddenWithEntity = false;
};

void UIScreen::SetCameraSource(CameraSource source)
{
    gCameraSource = source;
}

void UIScreen::EnableEntityTracking(UIElement* element, Entity* entity, uint32_t flags, const Vector& offset,
                                    uint32_t value)
{
    if (!element)
        return;
    auto record = std::make_unique<TrackingRecord>();
    record->element.Set(element);
    record->entity.Set(entity);
    record->offset = offset;
    record->lastPosition = entity ? entity->GetGlobalPosition() : Vector(0.0f, 0.0f, 0.0f, 1.0f);
    record->flags = flags;
    record->value = value;
    tracking_.push_back(std::move(record));
}

void UIScreen::DisableEntityTracking(UIElement* element)
{
    for (auto& record : tracking_)
        if (record->element.Get() == element)
            record->element.Set(nullptr);
}

void UIScreen::UpdateEntityTracking(const Matrix& view, const Matrix& projection)
{
    Matrix viewProjection;
    viewProjection.Mul(projection, view);  // the view first
    const Vector& row = viewProjection.v[0];
    const float k = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
    size_t i = 0;
    while (i < tracking_.size()) {
        TrackingRecord& record = *tracking_[i];
        UIElement* element = record.element.Get();
        Entity* entity = record.entity.Get();
        bool valid = false;
        Vector clip;
        if (element && (record.flags & UIENTITYTRACKING_HEALTHBARMODE)) {
            if (entity) {
                Vector point(0.0f, entity->GetLocalBoundingBox().Max.y, 0.0f, 1.0f);
                point.Transform(entity->GetGlobalLocationMatrix());
                point.Transform(view);
                clip = Vector(point.x + record.offset.x, point.y + record.offset.y, point.z + record.offset.z, 1.0f);
                clip.Transform(projection);
                valid = true;
            }
        } else if (element) {
            if (entity)
                record.lastPosition = entity->GetGlobalPosition();
            valid = entity || (record.flags & UIENTITYTRACKING_SURVIVEENTITYDEATH);
            clip = Vector(record.lastPosition.x + record.offset.x, record.lastPosition.y + record.offset.y,
                          record.lastPosition.z + record.offset.z, 1.0f);
            clip.Transform(viewProjection);
        }
        if (!element || !valid) {
            // The record ends; an element whose entity is gone goes with it.
            if (element)
                element->Release();
            tracking_[i] = std::move(tracking_.back());
            tracking_.pop_back();
            continue;
        }
        if ((record.flags & UIENTITYTRACKING_HIDEWITHENTITY) && entity) {
            if (entity->IsHidden() && !record.hiddenWithEntity) {
                record.hiddenWithEntity = true;
                element->Hide();
            } else if (!entity->IsHidden() && record.hiddenWithEntity) {
                record.hiddenWithEntity = false;
                element->Show();
            }
        }
        UICommand<&UIElement::ExecuteCommand> command(UICOMMAND_TRACK_ENTITY, element, kVectorBytes + 8);
        command.Write(clip);
        command.Write(k);
        command.Write(record.flags);
        ++i;
    }
}

void UIScreen::TrackOnRenderThread(TovrinRenderer* renderer, UIElement& element, const Vector& clip, float k,
                                   uint32_t flags)
{
    if (clip.w < 0.0f) {
        element.RaiseRenderFlags(UIFLAG_INTERNAL_HIDDENBYTRACKING, false);
        return;
    }
    element.ClearRenderFlags(UIFLAG_INTERNAL_HIDDENBYTRACKING, false);
    const float w = clip.w != 0.0f ? clip.w : 0.0001f;
    if (flags & UIENTITYTRACKING_PERSPECTIVESCALE) {
        const float s = k / w;
        element.SetRenderScale(Vector(s, s, s, s));
    }
    Vector s(clip.x / w, -clip.y / w, 0.0f, 0.0f);
    const UIFrameValues& frame = UIRenderState::Frame();
    const float width = frame.layoutWidth;
    const float height = frame.layoutHeight;
    const float sx = frame.aspectScaleX;
    const float sy = frame.aspectScaleY;
    if (flags & (UIENTITYTRACKING_STAYONSCREEN | UIENTITYTRACKING_BORDERONLY)) {
        const Vector& size = element.GetRenderSize();
        const Vector& scale = element.GetRenderScale();
        const Vector anchor(-element.GetAnchorOffset().x, -element.GetAnchorOffset().y, 0.0f, 0.0f);
        float before[2] = {scale.x * anchor.x, scale.y * anchor.y};
        float after[2] = {scale.x * (size.x - anchor.x), scale.y * (size.y - anchor.y)};
        if (flags & UIENTITYTRACKING_ROTATETOWARDSTARGET) {
            const float largest = std::max({before[0], before[1], after[0], after[1]});
            before[0] = before[1] = after[0] = after[1] = largest;
        }
        const float toUnitX = width > 0.0f ? 2.0f * sx / width : 0.0f;
        const float toUnitY = height > 0.0f ? 2.0f * sy / height : 0.0f;
        const float minX = before[0] * toUnitX - 1.0f;
        const float maxX = 1.0f - after[0] * toUnitX;
        const float minY = before[1] * toUnitY - 1.0f;
        const float maxY = 1.0f - after[1] * toUnitY;
        const bool inside = s.x >= minX && s.x <= maxX && s.y >= minY && s.y <= maxY;
        if (inside) {
            if (flags & UIENTITYTRACKING_BORDERONLY)
                element.RaiseRenderFlags(UIFLAG_INTERNAL_HIDDENBYTRACKING, false);
        } else {
            // Pulled towards the centre onto the box's edge.
            float factor = 1.0f;
            if (s.x > maxX && s.x > 0.0f)
                factor = std::min(factor, maxX / s.x);
            if (s.x < minX && s.x < 0.0f)
                factor = std::min(factor, minX / s.x);
            if (s.y > maxY && s.y > 0.0f)
                factor = std::min(factor, maxY / s.y);
            if (s.y < minY && s.y < 0.0f)
                factor = std::min(factor, minY / s.y);
            factor = std::max(factor, 0.0f);
            s.x *= factor;
            s.y *= factor;
        }
    }
    if (flags & UIENTITYTRACKING_ROTATETOWARDSTARGET)
        element.SetRenderRotation(Vector(0.0f, 0.0f, std::atan2(s.y, s.x) * 57.2958f, 0.0f));
    Vector position(width / 2.0f + s.x * width / (2.0f * sx), height / 2.0f + s.y * height / (2.0f * sy), 0.0f, 1.0f);
    if ((flags & UIENTITYTRACKING_RELATIVETOPARENT) && renderer && element.GetRenderParent()) {
        // The point of the parent's plane z = 0 that lands on s.
        Matrix parents = Matrix::ONE;
        for (const UIElement* p = element.GetRenderParent(); p; p = p->GetRenderParent()) {
            Matrix next;
            next.Mul(parents, p->GetLocalMatrix());
            parents = next;
        }
        Matrix viewProjection;
        UIRenderState::GetViewProjection(*renderer, viewProjection);
        Matrix toClip;
        toClip.Mul(parents, viewProjection);
        // Solve for (x, y) with (x, y, 0, 1) x toClip landing on (s.x, -s.y).
        const Vector& a = toClip.v[0];
        const Vector& b = toClip.v[1];
        const Vector& c = toClip.v[3];
        const float tx = s.x;
        const float ty = -s.y;
        const float m00 = a.x - tx * a.w, m01 = b.x - tx * b.w, r0 = tx * c.w - c.x;
        const float m10 = a.y - ty * a.w, m11 = b.y - ty * b.w, r1 = ty * c.w - c.y;
        const float det = m00 * m11 - m01 * m10;
        if (std::fabs(det) > 1e-12f)
            position = Vector((r0 * m11 - m01 * r1) / det, (m00 * r1 - r0 * m10) / det, 0.0f, 1.0f);
    }
    element.SetRenderPosition(position);
    if (flags & UIENTITYTRACKING_HEALTHBARMODE) {
        const bool outside = position.x < -60.0f || position.y < -60.0f || position.z < -60.0f ||
                             position.x > width + 60.0f || position.y > height + 60.0f || position.z > 60.0f;
        if (outside)
            element.RaiseRenderFlags(UIFLAG_INTERNAL_HIDDENBYTRACKING, false);
        else
            element.ClearRenderFlags(UIFLAG_INTERNAL_HIDDENBYTRACKING, false);
    }
}

// --- keyboard shift ------------------------------------------------------------------------------

bool UIScreen::AllowsKeyboardSlide() const
{
    return GetRecipe() != nullptr;
}

void UIScreen::SlideUp(float units, float seconds)
{
    if (const UIElementRecipe* recipe = GetRecipe()) {
        const Vector& base = recipe->GetPosition();
        Move(seconds, Vector(base.x, base.y - units, base.z, base.w), 0, 3);
    }
}

void UIScreen::SlideBack(float seconds)
{
    if (const UIElementRecipe* recipe = GetRecipe())
        Move(seconds, recipe->GetPosition(), 0, 3);
}

void UIScreen::ShiftForKeyboard()
{
    if (!focusedInput_.Get())
        return;
    if (AllowsKeyboardSlide())
        SlideUp(200.0f, 0.5f);
    keyboardShift_ = true;
}

void UIScreen::RestoreFromKeyboardShift()
{
    if (AllowsKeyboardSlide())
        SlideBack(0.5f);
    keyboardShift_ = false;
}

void UIScreen::OnRelease()
{
    tracking_.clear();
    pressedElement_.Set(nullptr);
    focusedInput_.Set(nullptr);
    UIElement::OnRelease();
}

void UIScreen::FollowTouchOnRenderThread(UIElement& element, int32_t touch)
{
    if (touch < 0) {
        element.ClearRenderFlags(UIFLAG_INTERNAL_FOLLOWSTOUCH, false);
        return;
    }
    element.RaiseRenderFlags(UIFLAG_INTERNAL_FOLLOWSTOUCH, false);
    element.SetFollowedTouch(touch);
    float x = 0.0f;
    float y = 0.0f;
    if (!GetTouchPoint(uint32_t(touch), x, y))
        return;
    const UIFrameValues& frame = UIRenderState::Frame();
    element.SetRenderPosition(Vector(x * frame.touchScaleX + frame.alignment[0].v[3].x,
                                     y * frame.touchScaleY + frame.alignment[2].v[3].y, 0.0f, 1.0f));
}

// --- touch targets -------------------------------------------------------------------------------

void UIScreen::AddSelectionCandidate(const Vector corners[4], uint32_t elementId, bool persistentTap)
{
    if (!collecting_)
        return;
    if (renderCandidateCount_ >= kMaxSelectionCandidates) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Too many UI selection candidates. Certain clicks might be ignored!");
        return;
    }
    UISelectionCandidate& candidate = renderCandidates_[renderCandidateCount_++];
    for (int i = 0; i < 4; ++i)
        candidate.corners[i] = corners[i];
    candidate.elementId = elementId;
    candidate.persistentTap = persistentTap ? 1 : 0;
}

bool UIScreen::TakeSelectionCandidates()
{
    if (!candidateCounter_.HasPending())
        return false;
    applicationCandidateCount_ = renderCandidateCount_;
    for (uint32_t i = 0; i < applicationCandidateCount_; ++i)
        applicationCandidates_[i] = renderCandidates_[i];
    candidateCounter_.MarkRead();
    return true;
}

uint32_t UIScreen::GetElementAt(const Vector& position, bool* persistentTap, float* distance) const
{
    const Vector origin = DeviceOrigin(position.x, position.y);
    float best = FLT_MAX;
    uint32_t result = 0;
    // The last hit in drawing order is the topmost element.
    for (uint32_t i = 0; i < applicationCandidateCount_; ++i) {
        float hit = 0.0f;
        if (!HitCandidate(applicationCandidates_[i], origin, hit))
            continue;
        result = applicationCandidates_[i].elementId;
        best = hit;
        if (persistentTap)
            *persistentTap = applicationCandidates_[i].persistentTap != 0;
    }
    if (distance)
        *distance = best;
    return result;
}

int UIScreen::FindSelectionCandidate(uint32_t elementId) const
{
    for (uint32_t i = 0; i < applicationCandidateCount_; ++i)
        if (applicationCandidates_[i].elementId == elementId)
            return int(i);
    return -1;
}

bool UIScreen::IsPointInSelectionCandidate(int index, const float position[4]) const
{
    if (index < 0 || uint32_t(index) >= applicationCandidateCount_ || !position)
        return false;
    float distance = 0.0f;
    return HitCandidate(applicationCandidates_[index], DeviceOrigin(position[0], position[1]), distance);
}

bool UIScreen::GetPointInSelectionCandidate(const Vector& position, Vector& out, uint32_t elementId) const
{
    out = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    const int index = FindSelectionCandidate(elementId);
    if (index < 0)
        return false;
    const UISelectionCandidate& candidate = applicationCandidates_[index];
    const Vector origin = DeviceOrigin(position.x, position.y);
    const Vector offset = Sub3(origin, candidate.corners[0]);
    const Vector edgeU = Sub3(candidate.corners[1], candidate.corners[0]);
    const Vector edgeV = Sub3(candidate.corners[3], candidate.corners[0]);
    const float lengthU = Dot3(edgeU, edgeU);
    const float lengthV = Dot3(edgeV, edgeV);
    out.x = lengthU > 0.0f ? Dot3(offset, edgeU) / lengthU : 0.0f;
    out.y = lengthV > 0.0f ? Dot3(offset, edgeV) / lengthV : 0.0f;
    return true;
}

bool UIScreen::WorldPositionToScreenPoint(const Vector& world, uint32_t backbufferWidth, uint32_t backbufferHeight,
                                          const Matrix& view, const Matrix& projection, Vector& point) const
{
    Vector clip(world.x, world.y, world.z, 1.0f);
    clip.Transform(view);
    clip.Transform(projection);
    if (clip.w < 0.0f)
        return false;
    const float w = std::max(clip.w, 0.0001f);
    const float sx = clip.x / w;
    const float sy = -clip.y / w;
    const UIProjection p = ComputeProjection(backbufferWidth, backbufferHeight);
    point = Vector(p.layoutWidth / 2.0f + sx * p.layoutWidth / (2.0f * p.aspectScaleX),
                   p.layoutHeight / 2.0f + sy * p.layoutHeight / (2.0f * p.aspectScaleY), 0.0f, 1.0f);
    return true;
}

// --- render side ---------------------------------------------------------------------------------

void UIScreen::ExecuteFrameBegin(UICommandReader& in)
{
    const uint64_t uiTime = in.Get<uint64_t>();
    const uint64_t gameplayTime = in.Get<uint64_t>();
    const float width = in.Get<float>();
    const float height = in.Get<float>();
    const float sx = in.Get<float>();
    const float sy = in.Get<float>();
    const Vector pointer = in.Get<Vector>();
    if (!in.Ok())
        return;
    UIFrameValues& frame = UIRenderState::Frame();
    frame.uiTime = int64_t(uiTime);
    frame.gameplayTime = int64_t(gameplayTime);
    frame.systemTime = Time::Now().ticks_;
    frame.layoutWidth = width;
    frame.layoutHeight = height;
    frame.aspectScaleX = sx;
    frame.aspectScaleY = sy;
    frame.touchScaleX = sx != 0.0f ? width / sx : width;
    frame.touchScaleY = sy != 0.0f ? height / sy : height;
    frame.pointerDevice = Vector((pointer.x - 0.5f) * 2.0f * sx, -((pointer.y - 0.5f) * 2.0f * sy), 0.0f, 1.0f);
    frame.pointerLayout = Vector(pointer.x * width, pointer.y * height, 0.0f, 1.0f);
    const float shiftX = sx != 0.0f ? width * (sx - 1.0f) / (2.0f * sx) : 0.0f;
    const float shiftY = sy != 0.0f ? height * (sy - 1.0f) / (2.0f * sy) : 0.0f;
    frame.alignment[0].LoadTranslation(shiftX, 0.0f, 0.0f);
    frame.alignment[1].LoadTranslation(-shiftX, 0.0f, 0.0f);
    frame.alignment[2].LoadTranslation(0.0f, shiftY, 0.0f);
    frame.alignment[3].LoadTranslation(0.0f, -shiftY, 0.0f);
}

void UIScreen::ExecuteDraw(TovrinRenderer& renderer)
{
    UIRenderState::SetDrawnScreen(this);
    collecting_ = candidateCounter_.WrittenCount() == candidateCounter_.ReadCount();
    if (collecting_)
        renderCandidateCount_ = 0;
    UIDrawing::Walk(renderer, *this, Matrix::ONE, Vector(1.0f, 1.0f, 1.0f, 1.0f), false, nullptr);
    UIRenderState::SetDrawnScreen(nullptr);
    if (collecting_) {
        candidateCounter_.MarkWritten();
        collecting_ = false;
    }
    UIDrawing::FlushBatches(renderer);
}

void UIScreen::DrawOnRenderThread(TovrinRenderer& renderer, float layoutWidth, float layoutHeight)
{
    const float backWidth = float(std::max(renderer.GetRenderWidth(), 1));
    const float backHeight = float(std::max(renderer.GetRenderHeight(), 1));
    if (layoutWidth <= 0.0f || layoutHeight <= 0.0f)
        return;
    const float zNear = layoutWidth * gProjectConfig.GetUIScreenZNearMult();
    const float zFar = layoutWidth * gProjectConfig.GetUIScreenZFarMult();
    // As ComputeProjection, for the given layout size.
    const float ratio = (backHeight * layoutWidth) / (backWidth * layoutHeight);
    const float sx = ratio > 1.0f ? 1.0f : ratio;
    const float sy = ratio > 1.0f ? 1.0f / ratio : 1.0f;
    Matrix aspect;
    aspect.LoadScale3(Vector(sx, sy, 1.0f, 1.0f));
    Matrix perspective;
    perspective.LoadPerspectiveOffCenterLH(-layoutWidth / 2.0f, layoutWidth / 2.0f, layoutHeight / 2.0f,
                                           -layoutHeight / 2.0f, zNear, zFar);
    perspective.Mul(aspect, perspective);
    Matrix orthographic;
    orthographic.LoadOrthoOffCenterLH(-layoutWidth / 2.0f, layoutWidth / 2.0f, layoutHeight / 2.0f,
                                      -layoutHeight / 2.0f, zNear, zFar);
    orthographic.Mul(aspect, orthographic);
    Matrix view;
    view.LoadTranslation(-layoutWidth / 2.0f, -layoutHeight / 2.0f, zNear);
    Matrix screenPerspective;
    screenPerspective.Mul(perspective, view);
    Matrix screenOrthographic;
    screenOrthographic.Mul(orthographic, view);

    UIFrameValues& frame = UIRenderState::Frame();
    const UIFrameValues kept = frame;
    frame.systemTime = Time::Now().ticks_;
    frame.layoutWidth = layoutWidth;
    frame.layoutHeight = layoutHeight;
    frame.aspectScaleX = sx;
    frame.aspectScaleY = sy;
    frame.touchScaleX = layoutWidth / sx;
    frame.touchScaleY = layoutHeight / sy;
    const float shiftX = layoutWidth * (sx - 1.0f) / (2.0f * sx);
    const float shiftY = layoutHeight * (sy - 1.0f) / (2.0f * sy);
    frame.alignment[0].LoadTranslation(shiftX, 0.0f, 0.0f);
    frame.alignment[1].LoadTranslation(-shiftX, 0.0f, 0.0f);
    frame.alignment[2].LoadTranslation(0.0f, shiftY, 0.0f);
    frame.alignment[3].LoadTranslation(0.0f, -shiftY, 0.0f);
    const Matrix keptA = renderer.GetUIMatrixA();
    const Matrix keptB = renderer.GetUIMatrixB();
    renderer.SetCurrentUIMatrices(screenPerspective, screenOrthographic);
    ExecuteDraw(renderer);
    renderer.SetCurrentUIMatrices(keptA, keptB);
    // The next frame of the normal UI begins with its own values.
    frame = kept;
}

void UIScreen::ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIScreen* screen = in.Get<UIScreen*>();
    switch (code) {
    case UICOMMAND_SCREEN_FRAME_BEGIN: ExecuteFrameBegin(in); return;
    case UICOMMAND_SCREEN_DRAW:
        if (screen && renderer && in.Ok())
            screen->ExecuteDraw(*renderer);
        return;
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UIScreen: unknown command %u", code); return;
    }
}
