#pragma once
// LoadingPanel: the screen the renderer draws by itself while a scene loads
// (the Game's loading screen): black, with two rings turning at the bottom
// right corner of the 960 x 640 layout - the large one clockwise once every
// 2 s, the small one inside it the other way once every 1.2 s. The rings
// turn on the system clock, so they keep turning while the game's clocks
// stand and no logic step runs.
//
// The game application makes one (CreateLoadingPanel) and hands it to the
// Game; the render thread draws it through GetRenderScreen whenever the
// Game shows its loading screen. Built and released on the application
// thread; the view's operations run on the render thread.

#include "render/LoadingScreenInterface.h"
#include "ui/UIScreen.h"

#include <memory>

class UIPicture;

class LoadingPanel : public UIScreen {
public:
    static constexpr float kWidth = 960.0f;
    static constexpr float kHeight = 640.0f;
    static constexpr const char* kLargeRingTexture = "iPhone/UI/Loading/Loading_Ring_Large_01.dds";
    static constexpr const char* kSmallRingTexture = "iPhone/UI/Loading/Loading_Ring_Small_01.dds";

    LoadingPanel();
    ~LoadingPanel() override;

    LoadingScreenInterface* GetRenderScreen() override { return view_.get(); }

    // The two rings (tests).
    UIPicture* GetLargeRing() const { return large_; }
    UIPicture* GetSmallRing() const { return small_; }

private:
    // What the renderer draws: the panel's tree on a black screen.
    class View : public LoadingScreenInterface {
    public:
        explicit View(LoadingPanel& panel) : panel_(panel) {}
        float GetScreenWidth() const override { return kWidth; }
        float GetScreenHeight() const override { return kHeight; }
        Vector GetBackgroundColor() const override { return Vector(0.0f, 0.0f, 0.0f, 1.0f); }
        bool HasFadeIn() const override { return false; }
        void ClearActionChannel(int /*channel*/) override {}
        void SetColor(const Vector& /*color*/) override {}
        void AddColorAction(float /*seconds*/, const Vector& /*target*/) override {}
        void Draw(TovrinRenderer& renderer) override { panel_.DrawOnRenderThread(renderer, kWidth, kHeight); }
        void AfterDraw(TovrinRenderer& /*renderer*/) override {}

    private:
        LoadingPanel& panel_;
    };

    std::unique_ptr<View> view_;
    UIPicture* large_ = nullptr;
    UIPicture* small_ = nullptr;
};
