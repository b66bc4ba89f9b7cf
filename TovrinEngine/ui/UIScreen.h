#pragma once
// UIScreen: the root element of a user interface tree, and the screen the
// Game keeps in its slots (active, pre-effects, main, overlay, loading) and
// draws every frame.
//
// A screen owns what belongs to the whole tree: the UI projection (the
// virtual layout size, 1280 x 720 by the project settings unless
// overridden, fitted into the backbuffer with letter- or pillar-boxing),
// the draw task (screen commands 24 and 25: the per-frame UI values, then
// the drawing walk of UIDrawing.h), and the touch targets as last drawn (the
// selection candidates, recorded by the render thread while it draws and
// taken over by the application thread through a change counter, without a
// lock). The list of active touches is shared by every screen and guarded
// by one mutex (the platform thread writes it).
//
// Threads: application thread unless stated; the render side runs in the
// screen's command executor.

#include "ui/UIElement.h"

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/threads/ChangeCounter.h"

#include <cstdint>
#include <memory>
#include <vector>

class Entity;
class LoadingScreenInterface;
class UIUniTextInput;
class UICommandReader;

// One touch target as last drawn: its corners in normalised device
// coordinates (top left, top right, bottom right, bottom left), its element
// id and whether it has UIFLAG_PERSISTENTTAP.
struct UISelectionCandidate {
    Vector corners[4];
    uint32_t elementId = 0;
    uint8_t persistentTap = 0;
};

// How a tracked element follows its entity (script constants UIENTITYTRACKING_).
enum UIEntityTrackingFlags : uint32_t {
    UIENTITYTRACKING_STAYONSCREEN = 1,         // kept inside the screen when the entity leaves it
    UIENTITYTRACKING_BORDERONLY = 2,           // shown only while the entity is off screen, on the border
    UIENTITYTRACKING_ROTATETOWARDSTARGET = 4,  // turned towards the entity from the screen centre
    UIENTITYTRACKING_PERSPECTIVESCALE = 8,     // scaled with the entity's distance
    UIENTITYTRACKING_HEALTHBARMODE = 16,       // above the entity's box, offset in camera space
    UIENTITYTRACKING_SURVIVEENTITYDEATH = 32,  // stays at the last known position when the entity dies
    UIENTITYTRACKING_HIDEWITHENTITY = 64,      // hidden and shown with the entity
    UIENTITYTRACKING_RELATIVETOPARENT = 128,   // placed in the parent element's space
};

// The projection of a screen for one backbuffer size.
struct UIProjection {
    float layoutWidth = 0.0f;
    float layoutHeight = 0.0f;
    float aspectScaleX = 1.0f;
    float aspectScaleY = 1.0f;
    Matrix view;
    Matrix perspective;
    Matrix orthographic;
};

class UIScreen : public UIElement {
public:
    static constexpr uint32_t kMaxSelectionCandidates = 64;

    UIScreen();
    // Render thread (the element's destruction); the tracking records are
    // gone by then (OnRelease drops them on the application thread).
    ~UIScreen() override;
    bool IsUIScreen() const override { return true; }

    // --- the Game's slots -------------------------------------------------------------------
    // Entering and leaving one of the Game's slots; nothing by default.
    virtual void OnActivated(UIScreen* /*previous*/) {}
    virtual void OnDeactivated() {}
    // Once per frame (the Game's late update): the screen's Update.
    virtual void LateUpdate() { Update(); }
    virtual void Update() {}

    // --- drawing (application thread, once per frame) ---------------------------------------------
    // Sets the viewport, computes the projection and hands it to the
    // renderer, then posts command 24 (clocks, layout, pointer) and command
    // 25 (the draw). The pointer is normalised (0 to 1 from the top left).
    virtual void Draw(uint32_t backbufferWidth, uint32_t backbufferHeight, uint64_t uiTime, uint64_t gameplayTime,
                      const float pointer[4]);
    // The layout size, both projections, the view and the aspect scales for a backbuffer.
    UIProjection ComputeProjection(uint32_t backbufferWidth, uint32_t backbufferHeight) const;
    // Told after each projection: subclasses compensate single elements.
    virtual void OnProjectionUpdated(const UIProjection& /*projection*/, uint32_t /*backbufferWidth*/,
                                     uint32_t /*backbufferHeight*/)
    {
    }
    // Multipliers of the layout size (1 by default).
    void SetLayoutScale(float x, float y);
    // Lay out in backbuffer pixels instead of the project's UI screen size.
    void SetUseBackbufferSize(bool on) { useBackbufferSize_ = on; }
    // Without it the layout stretches over the whole backbuffer.
    void SetKeepAspect(bool on) { keepAspect_ = on; }
    // While set the Game draws no 3-D scene under its active screen.
    void SetSceneCovered(bool covered) { sceneCovered_ = covered; }
    virtual bool IsFullScreen() const { return sceneCovered_; }
    static float GetLayoutWidth();
    static float GetLayoutHeight();
    // A value above 0 replaces the project's size in that dimension; (0, 0)
    // restores it.
    static void SetLayoutSize(float width, float height);

    // --- flags and fading as the Game uses them ----------------------------------------------------
    void SetFlags(uint32_t flags);
    bool IsHidden() const { return !IsVisible(); }
    virtual bool IsEnabled() const { return IsInputEnabled(); }
    // The Game fades a loading screen out before removing it while set.
    virtual bool HasFadeFlag() const { return loadingFade_; }
    void SetLoadingFade(bool on) { loadingFade_ = on; }
    // The render-side view the renderer draws by itself while the
    // application thread is busy; none: the renderer draws no UI then.
    virtual LoadingScreenInterface* GetRenderScreen() { return nullptr; }
    // Render thread, for such a view: the screen's render-side tree drawn
    // on its own, laid out on layoutWidth x layoutHeight (the aspect kept)
    // over the renderer's render size; its system-time actions run on the
    // wall clock, the other clocks stand.
    void DrawOnRenderThread(TovrinRenderer& renderer, float layoutWidth, float layoutHeight);

    // --- resolution ------------------------------------------------------------------------------------
    // The Game's call at start and on every resize: a new resolution makes
    // every text element reload its font and lay its text out again.
    virtual void SetUIResolution(uint32_t width, uint32_t height);
    static void SetUIResolution(uint32_t width, uint32_t height, bool reloadFonts, bool relayoutTexts);
    static uint32_t GetUIResolutionWidth();
    static uint32_t GetUIResolutionHeight();

    // --- touches --------------------------------------------------------------------------------------
    // The list of active touches (shared by every screen; any thread, under its mutex).
    virtual void SetTouchPoint(uint32_t touch, float x, float y);
    virtual void RemoveTouchPoint(uint32_t touch);
    // (x, y, 0, 1) of the touch; false when it is not listed.
    virtual bool FindTouchPoint(uint32_t touch, float position[4]) const;
    static bool GetTouchPoint(uint32_t touch, float& x, float& y);
    static void ClearTouchPoints();
    // --- touch dispatch (application thread) ------------------------------------------------------
    // Touches offered by the Game (position normalised over the view, (0, 0)
    // top left); each answers whether the screen took it. One press at a
    // time: the element under the finger (a focusable element as last
    // drawn) is pressed, and the press bubbles up through the application
    // parents until an element takes it (OnMouseDown answers true).
    // Touch began: refused while another press is held; ends text editing.
    virtual bool OnTouchBegan(float x, float y, uint32_t id);
    // Touch ended: a click when the finger lifts over the pressed element
    // (a text input clicked there begins editing), else the pressed element
    // gets its up event. Only the touch that pressed ends the press: another
    // finger's release is not taken.
    virtual bool OnTouchEnded(float x, float y, uint32_t id);
    // Touch moved: over an element that wants drags the press becomes a drag
    // of it; sliding off the pressed element leaves it. Only the pressing
    // touch moves the press: another finger's moves are not taken.
    virtual bool OnTouchMoved(float x, float y, uint32_t id);
    // Return (13) ends the editing of the focused text input and is always
    // taken; other keys are not.
    virtual bool OnKeyDown(uint32_t key);
    // A typed character: to the focused text input (8 deletes backwards,
    // 13 is Return); false when no input is being edited.
    virtual bool OnKeyChar(int8_t character);
    virtual void SetCursorPosition(const float position[4]);
    // Once per input step: takes over newly drawn candidates and remembers
    // the element under the pointer (normalised position). Answers its id.
    uint32_t UpdatePointedElement(const float pointer[4]);
    uint32_t GetPointedElementId() const { return pointedElementId_; }
    // The focusable element under the position as last drawn, or null.
    UIElement* GetElementAtScreenPosition(const Vector& position) const;
    UIElement* GetPressedElement() const { return pressedElement_.Get(); }
    UIElement* GetFocusedTextInput() const { return focusedInput_.Get(); }
    bool IsDragging() const { return dragging_; }

    // --- keyboard shift ---------------------------------------------------------------------------
    // Room for the on-screen keyboard: while a text input is edited the
    // screen moves 200 units up over 0.5 s, and back when editing ends. The
    // move is relative to the "Position" of the recipe that built the
    // screen; a screen built without a recipe has no base position to slide
    // from, so it stays in place (the shift is still recorded).
    void ShiftForKeyboard();
    void RestoreFromKeyboardShift();
    bool IsShiftedForKeyboard() const { return keyboardShift_; }
    virtual bool AllowsKeyboardSlide() const;
    virtual void SlideUp(float units, float seconds);
    virtual void SlideBack(float seconds);

    // --- entity tracking (application thread) -------------------------------------------------
    // The element follows the entity on screen (markers, health bars): each
    // drawn frame its place is computed from the entity's position, the
    // offset and the flags. The element and the entity are held weakly; an
    // entity that dies releases the element at the next update (unless
    // UIENTITYTRACKING_SURVIVEENTITYDEATH keeps it at the last position).
    void EnableEntityTracking(UIElement* element, Entity* entity, uint32_t flags, const Vector& offset = Vector(),
                              uint32_t value = 0);
    // The element's records end at the next update.
    void DisableEntityTracking(UIElement* element);
    // Once a drawn frame (Draw calls it with the camera's matrices).
    void UpdateEntityTracking(const Matrix& view, const Matrix& projection);
    int GetEntityTrackingCount() const { return int(tracking_.size()); }
    // Where Draw takes the 3-D camera's matrices from (the Engine installs
    // it); false: no camera, nothing is tracked this frame.
    using CameraSource = bool (*)(Matrix& view, Matrix& projection);
    static void SetCameraSource(CameraSource source);
    // Element command 23 on the render thread: places the element for the
    // clip-space point (k: clip units per world unit along x).
    static void TrackOnRenderThread(TovrinRenderer* renderer, UIElement& element, const Vector& clip, float k,
                                    uint32_t flags);

    // --- touch targets as last drawn ----------------------------------------------------------------
    // Takes over the candidates the render thread recorded since the last
    // take-over; answers whether there was a new set.
    bool TakeSelectionCandidates();
    uint32_t GetSelectionCandidateCount() const { return applicationCandidateCount_; }
    const UISelectionCandidate& GetSelectionCandidate(uint32_t index) const { return applicationCandidates_[index]; }
    // The id of the topmost candidate under the position (normalised, (0, 0)
    // top left); 0 when none.
    uint32_t GetElementAt(const Vector& position, bool* persistentTap = nullptr, float* distance = nullptr) const;
    virtual int FindSelectionCandidate(uint32_t elementId) const;
    virtual bool IsPointInSelectionCandidate(int index, const float position[4]) const;
    // Where the position lies in the element's rectangle as drawn: (u, v,
    // 0, 1), u along the top edge and v along the left edge, 0 to 1 inside.
    // (0, 0, 0, 1) and false when the element has no candidate.
    bool GetPointInSelectionCandidate(const Vector& position, Vector& out, uint32_t elementId) const;
    // The world position projected through the camera onto the screen, in
    // layout units; false when it lies behind the camera.
    virtual bool WorldPositionToScreenPoint(const Vector& world, uint32_t backbufferWidth, uint32_t backbufferHeight,
                                            const Matrix& view, const Matrix& projection, Vector& point) const;

    // --- render thread ------------------------------------------------------------------------------
    // Records a touch target of the draw in progress (ignored unless
    // collecting; the 65th of a frame is dropped with an error).
    void AddSelectionCandidate(const Vector corners[4], uint32_t elementId, bool persistentTap);
    // Element command 20: the element follows the touch (a negative id stops it).
    static void FollowTouchOnRenderThread(UIElement& element, int32_t touch);
    // The executor of the screen's commands (24, 25).
    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void OnRelease() override;

private:
    // Ends the editing of the focused text input (its cursor hidden).
    void EndEditing();
    // The focusable element under a position, or null.
    UIElement* LookUp(float x, float y) const;

    // Command 24: the renderer-thread UI values of the frame.
    static void ExecuteFrameBegin(UICommandReader& in);
    void ExecuteDraw(TovrinRenderer& renderer);

    float layoutScaleX_ = 1.0f;
    float layoutScaleY_ = 1.0f;
    bool sceneCovered_ = false;
    bool useBackbufferSize_ = false;
    bool keepAspect_ = true;
    bool loadingFade_ = false;
    Vector pointer_;
    // touch dispatch
    SafePointer<UIElement> pressedElement_;
    SafePointer<UIElement> focusedInput_;
    uint32_t pointedElementId_ = 0;
    uint32_t pressTouchId_ = 0;
    bool touchDown_ = false;
    bool pressHandled_ = false;
    bool dragging_ = false;
    bool keyboardShift_ = false;
    // entity tracking
    struct TrackingRecord;
    std::vector<std::unique_ptr<TrackingRecord>> tracking_;
    // render side
    UISelectionCandidate renderCandidates_[kMaxSelectionCandidates];
    uint32_t renderCandidateCount_ = 0;
    bool collecting_ = false;
    // application side
    UISelectionCandidate applicationCandidates_[kMaxSelectionCandidates];
    uint32_t applicationCandidateCount_ = 0;
    ChangeCounter candidateCounter_;
};
