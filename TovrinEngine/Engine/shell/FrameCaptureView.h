#pragma once
// A GL view that wraps another and, on the render thread at every present,
// saves every Nth frame as a PNG ("frame_00012.png"), stops presenting once a
// given number of frames is shown and, when asked, paces frames to a given
// rate. A start that the loading screen covers for longer than the limit
// still shows the game's first frame (HoldLimitUntilGameFrame). The
// application thread waits for the renderer's previous frame each
// frame, so pacing the presents paces the game. The pacing waits on an event
// StopPacing signals (also from a signal handler), so a slow rate never holds
// up a shut-down.

#include "core/threads/Semaphore.h"
#include "platform/gl/ForwardingGLView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class FrameCaptureView : public ForwardingGLView {
public:
    // Takes ownership of the inner view.
    explicit FrameCaptureView(GLView* inner);
    ~FrameCaptureView() override;

    // Main thread, before the renderer draws into the view.
    // Every dumpEvery-th presented frame goes to folder (0: none).
    void SetFrameDump(int dumpEvery, const std::string& folder);
    // Presents at most this many frames per second (0: back to back).
    void SetFrameRate(double framesPerSecond);
    // Presents no frame after the limit-th (negative: no limit); later
    // presents answer false and show nothing.
    void SetFrameLimit(int limit);
    // Signalled after every present (null: none).
    void SetPresentWake(Semaphore* wake) { presentWake_ = wake; }

    // Main thread, before the renderer draws into the view: the limit counts
    // the game's frames shown, and the frames shown while the game's frames
    // are stopped or have not begun (gamePaused: covered by the platform's
    // screens, inactive, held behind the terms gate), which the platform
    // draws instead. The frames shown before the game's
    // first (launch images, the video's idle frames) and between its frames
    // (loading screens, idle frames) follow the wall clock; a run that must
    // repeat to the step leaves them out. Both functions are called on the
    // render thread after each present; gameFrames tells how many frames the
    // game has ended.
    void CountLimitInGameFrames(std::function<uint32_t()> gameFrames, std::function<bool()> gamePaused);
    // Main thread, when the game is asked to start its frames: until the
    // game's first frame is presented the limit refuses no present, so a run
    // whose limit the loading screen's frames reach first still ends on a
    // frame of the game. gameFrames (called on the render thread at each
    // present) tells how many frames the game has ended.
    void HoldLimitUntilGameFrame(std::function<uint32_t()> gameFrames);
    // Main thread: the limit holds again (the game will not draw soon: it
    // failed to start, is paused or in the background).
    void ReleaseLimitHold() { limitHeld_.store(false, std::memory_order_release); }
    // Any thread. A present counted before this answers false belongs to
    // the game's first frame or comes after it.
    bool IsLimitHeld() const { return limitHeld_.load(std::memory_order_acquire); }
    // Any thread: the frames the limit counts so far (every present, or the
    // game's frames shown and those shown while it was paused).
    uint32_t GetLimitedFrameCount() const;
    // Any thread: of those, the frames shown while the game was paused.
    uint32_t GetPausedFramesCounted() const { return pausedFramesCounted_.load(std::memory_order_acquire); }

    // Any thread, also a signal handler (async-signal-safe): ends the pacing
    // for good; a present waiting for its turn returns at once and no later
    // present waits.
    void StopPacing();

    int GetFramesSaved() const { return framesSaved_.load(); }
    // Frames that were to be saved and could not be (reported once each).
    int GetFrameSaveFailures() const { return frameSaveFailures_.load(); }

    // Render thread.
    bool Present() override;

private:
    void WaitForNextPresent();
    void CountPresentForLimit();

    int dumpEvery_ = 0;
    std::string dumpFolder_;
    double frameSeconds_ = 0.0;
    double nextPresent_ = 0.0;
    int64_t frameLimit_ = -1;
    std::function<uint32_t()> gameFrames_;  // set before limitHeld_ is
    std::atomic<bool> limitHeld_{false};
    std::function<uint32_t()> limitGameFrames_;  // empty: every present counts
    std::function<bool()> limitGamePaused_;
    uint32_t lastGameFrameShown_ = 0;  // render thread
    std::atomic<uint32_t> framesCounted_{0};
    std::atomic<uint32_t> pausedFramesCounted_{0};
    std::atomic<int> framesSaved_{0};
    std::atomic<int> frameSaveFailures_{0};
    std::atomic<bool> pacingStopped_{false};
    int pacingWake_ = -1;  // eventfd StopPacing signals
    Semaphore* presentWake_ = nullptr;
};
