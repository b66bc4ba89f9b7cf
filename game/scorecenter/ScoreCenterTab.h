#pragma once
// ScoreCenterTab: the controller of one tab page of the score centre. It
// binds the page (its root element) to the tab's request object, which it
// owns, takes the page's clicks as numeric ids (OnEvent: -200 the tab
// becomes the current one, -199 it stops being current, other negative ids
// its buttons, 0 up its list entries), runs the derived class's state
// machine on every Tick and reports problems through the notifier.
//
// Time-out: a request not done 20 s after StartTimer gives the connection
// warning and the offline state (-198), unless a message is already on
// screen. The clock is the one the UI's animations run on (the Game's
// smooth clock, seconds, which follows a fixed frame time), replaceable for
// tests.
//
// Application thread.

#include "ui/UIClickHandler.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class ScoreCenterNotifier;
class ScoreServiceConnection;
class ScoreServiceRequest;
class UIElement;
class UIList;
class UIPicture;
class UITextBase;

class ScoreCenterTab : public UIClickListener {
public:
    static constexpr int32_t kEventActivated = -200;
    static constexpr int32_t kEventDeactivated = -199;
    static constexpr int32_t kStateOffline = -198;
    static constexpr float kTimeout = 20.0f;
    static constexpr const char* kTabName = "Tab";
    static constexpr const char* kWarningTitle = "ScoreService/Warning";
    static constexpr const char* kConnectionProblem = "ScoreService/InternetConnectionProblem";
    static constexpr const char* kWarningPicture = "ScoreService\\gr_01_$hxy.dds";

    // The tab owns the request (may be null).
    explicit ScoreCenterTab(ScoreServiceRequest* request);
    ~ScoreCenterTab() override;
    ScoreCenterTab(const ScoreCenterTab&) = delete;
    ScoreCenterTab& operator=(const ScoreCenterTab&) = delete;

    // --- what the score centre screen calls ----------------------------------------------------
    void SetRoot(UIElement* root) { root_ = root; }
    void SetNotifier(ScoreCenterNotifier* notifier) { notifier_ = notifier; }
    UIElement* GetRoot() const { return root_.Get(); }
    ScoreServiceRequest* GetRequest() const { return request_.get(); }
    int32_t GetState() const { return state_; }
    bool IsInactive() const { return inactive_; }
    bool IsTimerRunning() const { return timerRunning_; }
    // The root holds a descendant "Tab".
    bool HasTab() const;
    void OnUIClick(int32_t id) override { OnEvent(id); }

    virtual void OnEvent(int32_t /*id*/) {}
    virtual void Tick() {}
    // Finds the page's elements (fills the controls).
    virtual void Init() {}
    // Reloads the tab's content.
    virtual void Enter() {}
    // "BackButton" hides the root, shows the element and sends -199.
    virtual void SetupBackButton(UIElement* element);
    virtual void HideRoot();
    virtual void RequestValue(int32_t /*value*/) {}
    // "Tab" to its preset "inactive" over 0.5 s, the controls disabled.
    // Answers false (nothing done) when already inactive, unless forced.
    virtual bool Deactivate(bool force);
    virtual bool Activate(bool force);
    virtual bool IsProfileSaved() const { return false; }
    // A typed character for the tab's text input; true when taken.
    virtual bool OnCharacter(int8_t /*character*/, UIElement* /*focused*/) { return false; }
    virtual void SubmitScore(int32_t /*score*/, int32_t /*leaderboard*/) {}
    // Hooks a derived tab may give a body: the Achievements tab passes the
    // first to its request (which does nothing with it); the others are
    // empty in every tab.
    virtual void ContentHook() {}
    virtual void PageHook() {}
    virtual bool GetValueAnswer() const { return false; }
    virtual void SelectLeaderboard(int32_t /*index*/) {}
    virtual void ScreenHook() {}

    // --- the service --------------------------------------------------------------------------
    // The client every tab asks (null: the service counts as unreachable).
    static void SetConnection(ScoreServiceConnection* connection);
    static ScoreServiceConnection* GetConnection();
    // The clock in seconds (null: the Game's smooth clock).
    using Clock = float (*)();
    static void SetClock(Clock clock);
    static float Now();

protected:
    // Where the element's recipe places it (the origin without a recipe): the
    // rest position a sliding view returns to.
    static Vector RecipePosition(const UIElement* element);
    // Slides a tab's container of two views to position over time seconds:
    // shown appears at once, faded goes once the slide is over (its fade run
    // with fadeFlags).
    static void SlideViews(UIElement* container, UIElement* shown, UIElement* faded, const Vector& position, float time,
                           uint32_t fadeFlags);
    void StartTimer();
    // Stops the timer and lets a sticky message go.
    void ResetContent();
    void ReleaseNotice();
    // True when the time-out passed (the warning queued unless a message shows).
    bool CheckTimeout(bool sticky);
    // The availability check: true (the warning shown, state offline) when
    // the service cannot be reached.
    bool ReportOffline(bool sticky);
    // The readiness check.
    bool IsServiceReady() const;
    void CancelRequest();
    void ShowWarning(const char* messageKey);
    void QueueConnectionWarning(bool sticky);
    void AddControl(UIElement* control);

    // Child look-ups in an element (null: the root); each answers the
    // element, or null when missing or of the wrong kind.
    UIElement* SetChildUnicodeText(UIElement* in, const char* name, const char16_t* text);
    UIElement* SetChildText(UIElement* in, const char* name, const char* text);
    UIElement* SetChildNumber(UIElement* in, const char* name, uint32_t number);
    UIElement* SetChildLocalizedText(UIElement* in, const char* name, const char* key);
    UIElement* SetChildButton(UIElement* in, const char* name, int32_t id);
    UIElement* SetChildPicture(UIElement* in, const char* name, const char* texture, uint32_t x, uint32_t y,
                               uint32_t across, uint32_t down);
    UIList* FindList(UIElement* in, const char* name);
    UITextBase* FindText(UIElement* in, const char* name);
    UIPicture* FindPicture(UIElement* in, const char* name);

    ScoreCenterNotifier* notifier_ = nullptr;
    std::unique_ptr<ScoreServiceRequest> request_;
    int32_t state_ = 0;

private:
    UIElement* Find(UIElement* in, const char* name);

    SafePointer<UIElement> root_;
    std::vector<SafePointer<UIElement>> controls_;
    float timerStart_ = 0.0f;
    bool timerRunning_ = false;
    bool inactive_ = false;
};
