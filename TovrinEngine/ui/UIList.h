#pragma once
// UIList: a vertically scrolling list. A finger drags its content element
// up and down; when the finger lifts, the content glides on with the speed
// of the last step and slows to a stop within a second; content pulled past
// either end springs back by 5 % of the overshoot each frame. A marker
// element stands for the highlighted entry while that entry is scrolled out
// of view, and a more-entries element follows the end of the content.
//
// Model. The scroll state lives on the render side and is driven by the
// commands the touches post (72 began, 74 moved, 75 ended), so the content
// follows the finger with one frame of delay; Render runs the per-frame
// step (the list draws nothing itself). The application side builds the
// content (SetContent, AddEntry, the marker and more-entries elements) and
// posts its numbers (65-71, 73).
//
// Threads: application thread for the setters and touches; the scrolling
// runs on the render thread.

#include "ui/UIElement.h"

#include "core/containers/SafePointer.h"

#include <cstdint>
#include <vector>

class UIClickHandler;
class UICommandReader;

class UIList : public UIElement {
public:
    enum State : int32_t {
        STATE_IDLE = 0,
        STATE_DRAGGING = 1,
        STATE_GLIDING = 2,
        STATE_BOUNCING = 3,
        STATE_STOPPING = 4,
    };
    static constexpr uint32_t kNoHighlight = 0xFFFFFFFFu;
    static constexpr float kScrollMargin = 25.0f;
    static constexpr float kMaximumSpeed = 1500.0f;

    // The touch scale is the layout height at construction.
    UIList();
    bool IsUIList() const override { return true; }
    // Recipe children are not made by the recipe: the list builds its
    // entries from subrecipes itself.
    bool AcceptsRecipeChildren(bool flag) override { return !flag; }

    // --- content (application thread) ------------------------------------------------------
    // The scrolled child (added to the list); content height, scroll
    // position and item count start at 0.
    void SetContent(UIElement* content);
    UIElement* GetContent() const { return content_; }
    // Appends an entry of the height below the content's last one; the
    // first entry added with highlight becomes the highlighted one.
    void AddEntry(UIElement* entry, float height, bool highlight = false);
    // The element standing for the highlighted entry while it is out of
    // view (a child of the list, hidden until needed); visibleCount is how
    // many entries the list shows at once.
    void SetMarker(UIElement* marker, uint32_t visibleCount);
    // The element after the content's end, at x.
    void SetMoreEntries(UIElement* element, float x);
    float GetApplicationContentHeight() const { return contentHeight_; }
    int32_t GetApplicationItemCount() const { return itemCount_; }

    // --- entries from the list's own recipe (application thread) ----------------------------
    static constexpr const char* kFixedEntryName = "FixedEntry";
    static constexpr const char* kLoadingIconName = "LoadingIcon";
    static constexpr const char* kMoreEntriesName = "MoreEntriesButton";
    static constexpr const char* kEmptyTextName = "ListEmptyText";
    // A new, empty content element (the old one released); the scroll goes
    // back to the top unless keepScroll; the fixed entry is released.
    void Reset(bool keepScroll);
    // An entry built from the subrecipe of that name of the list's recipe,
    // below the others (flag 128 raised); null, nothing changed, when the
    // recipe has no such subrecipe. The first entry added fixed, when the
    // recipe has "FixedEntry", is the player's own line: the "FixedEntry"
    // element (hidden, on the list itself) stands for it while it is
    // scrolled out of view.
    UIElement* AddEntry(const char* subrecipeName, bool fixed);
    UIElement* GetEntry(int32_t index) const;
    int32_t GetEntryCount() const { return int32_t(entries_.size()); }
    UIElement* GetFixedEntry() const { return fixedEntry_.Get(); }
    int32_t GetFixedEntryIndex() const { return fixedEntryIndex_; }
    int32_t GetVisibleEntryCount() const { return visibleEntryCount_; }
    float GetApplicationScrollOffset() const { return scrollOffset_; }
    // The spinning icon ("LoadingIcon", made on first use); hides the empty text.
    void ShowLoadingIcon();
    void HideLoadingIcon();
    UIElement* GetLoadingIcon() const { return loadingIcon_.Get(); }
    // The more-entries button ("MoreEntriesButton"), made once, below the entries.
    void CreateMoreEntriesButton();
    // The button takes the handler (its old ones deleted); nothing without a button.
    void SetMoreEntriesHandler(UIClickHandler* handler);
    void ShowMoreEntriesButton();
    void HideMoreEntriesButton();
    void HideMoreEntriesAndShowLoading();
    UIElement* GetMoreEntriesButton() const { return moreEntriesButton_.Get(); }
    // The empty-list text ("ListEmptyText", made on first use).
    void ShowEmptyText();
    UIElement* GetEmptyText() const { return emptyText_.Get(); }
    virtual void OnScrollRestored() {}

    // --- touches (application thread; each posts its command) ---------------------------------
    bool WantsDrag() override { return true; }
    bool OnMouseDown() override;
    bool OnMouseUp() override;
    bool OnMouseDrag(const Vector& position) override;

    // --- render thread --------------------------------------------------------------------------
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    // One step of the scroll state at the time (seconds): gliding, bouncing,
    // stopping. Render calls it with the UI clock.
    void Step(float now);
    void TouchBegan(float now);
    void TouchMoved(const Vector& position);
    void TouchEnded(float now);
    // False (and not settled) when the scroll is refused at that end.
    bool ScrollUp(float delta);
    bool ScrollDown(float delta);
    void BounceBackStep();
    void UpdateMarker();
    float GetScrollPosition() const { return scrollPosition_; }
    State GetState() const { return state_; }
    float GetVelocity() const { return velocity_; }
    bool IsSettled() const { return settled_; }
    float GetContentHeight() const { return renderContentHeight_; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

private:
    void PostFloat(uint32_t code, float value);
    void PostUnsigned(uint32_t code, uint32_t value);
    void PostElement(uint32_t code, UIElement* element);
    void ApplyScroll(float delta);
    static float UISeconds();
    // Whether the element is (still) one of the list's render children:
    // content, marker and more-entries elements may be released on their own.
    bool HasRenderChild(const UIElement* element) const;

    // An element built from the list's subrecipe of that name (null when none);
    // the height its recipe gives goes to height.
    UIElement* BuildSubrecipe(const char* name, float* height = nullptr, float* x = nullptr) const;
    void PlaceMoreEntriesButton();

    // application side
    UIElement* content_ = nullptr;
    std::vector<SafePointer<UIElement>> entries_;
    SafePointer<UIElement> fixedEntry_;
    SafePointer<UIElement> loadingIcon_;
    SafePointer<UIElement> moreEntriesButton_;
    SafePointer<UIElement> emptyText_;
    int32_t fixedEntryIndex_ = -1;
    int32_t visibleEntryCount_ = -1;
    float scrollOffset_ = 0.0f;
    float appMoreEntriesX_ = 0.0f;
    float moreEntriesHeight_ = 0.0f;
    float contentHeight_ = 0.0f;
    int32_t itemCount_ = 0;
    bool highlightSet_ = false;

    // render side
    UIElement* renderContent_ = nullptr;
    UIElement* marker_ = nullptr;
    UIElement* moreEntries_ = nullptr;
    float moreEntriesX_ = 0.0f;
    float renderContentHeight_ = 0.0f;
    int32_t renderItemCount_ = 0;
    uint32_t highlighted_ = kNoHighlight;
    uint32_t visibleCount_ = 0;
    float scrollPosition_ = 0.0f;
    Vector lastPosition_;
    float lastTime_ = 0.0f;
    float velocity_ = 0.0f;
    float lastStep_ = 0.0f;
    float sign_ = 0.0f;
    float initialSpeed_ = 0.0f;
    float touchScale_ = 720.0f;
    State state_ = STATE_IDLE;
    bool settled_ = true;
};
