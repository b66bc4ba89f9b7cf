/*
 * Wraps each present of the inner view in a fixed sequence on the render thread: check the frame
 * limit, present, count the frame, let go of the limit's hold, signal the waiting semaphore, save
 * the picture if it is due, then sleep until the next turn. The settings are plain members and
 * must be in place before presents begin. The counters, the hold and the stop flag are atomics
 * because other threads read or change them meanwhile.
 */
#include "Engine/shell/FrameCaptureView.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/threads/ProgramEnding.h"
#include "platform/gl/FrameImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

FrameCaptureView::FrameCaptureView(GLView* inner)
    : ForwardingGLView(inner), pacingWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without the event the view still works: the wait then polls no descriptor and simply sleeps
    // out its timeout.
    if (pacingWake_ < 0)
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "FrameCaptureView: no wake-up event for the frame pacing; a stop waits for the "
                             "frame's turn");
}

FrameCaptureView::~FrameCaptureView()
{
    if (pacingWake_ >= 0)
        close(pacingWake_);
}

void FrameCaptureView::SetFrameDump(int dumpEvery, const std::string& folder)
{
    dumpEvery_ = dumpEvery > 0 ? dumpEvery : 0;
    dumpFolder_ = folder.empty() ? "." : folder;
    // An existing folder is fine. mkdir makes only the last part of the path, so a missing parent
    // is reported here, and later saves into the folder fail and are counted.
    if (dumpEvery_ && mkdir(dumpFolder_.c_str(), 0755) != 0 && errno != EEXIST)
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameCaptureView: cannot create the frame folder %s",
                             dumpFolder_.c_str());
}

void FrameCaptureView::SetFrameRate(double framesPerSecond)
{
    frameSeconds_ = framesPerSecond > 0.0 ? 1.0 / framesPerSecond : 0.0;
}

void FrameCaptureView::SetFrameLimit(int limit)
{
    frameLimit_ = limit;
}

void FrameCaptureView::CountLimitInGameFrames(std::function<uint32_t()> gameFrames, std::function<bool()> gamePaused)
{
    limitGameFrames_ = std::move(gameFrames);
    limitGamePaused_ = std::move(gamePaused);
}

uint32_t FrameCaptureView::GetLimitedFrameCount() const
{
    return limitGameFrames_ ? framesCounted_.load(std::memory_order_acquire) : Inner().GetPresentCount();
}

// Adds the growth of the game's frame count, not one per present: if 5 was shown last and the game
// is now at 7, the limit advances by 2. An unchanged count adds one while the game is paused and
// nothing otherwise.
void FrameCaptureView::CountPresentForLimit()
{
    const uint32_t game = limitGameFrames_();
    if (game != lastGameFrameShown_) {
        framesCounted_.fetch_add(game - lastGameFrameShown_, std::memory_order_acq_rel);
        lastGameFrameShown_ = game;
    } else if (limitGamePaused_ && limitGamePaused_()) {
        pausedFramesCounted_.fetch_add(1, std::memory_order_acq_rel);
        framesCounted_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void FrameCaptureView::HoldLimitUntilGameFrame(std::function<uint32_t()> gameFrames)
{
    // Present calls gameFrames_ without a check whenever the hold is on, so an empty function must
    // never turn it on.
    if (!gameFrames)
        return;
    gameFrames_ = std::move(gameFrames);
    // The release store comes after the function is set and pairs with the acquire load in
    // Present, so a render thread that sees the hold also sees the function.
    limitHeld_.store(true, std::memory_order_release);
}

void FrameCaptureView::StopPacing()
{
    // The flag goes up before the event is written, so a woken present finds it set. Nothing reads
    // the event, so it stays readable and ends later waits too.
    pacingStopped_.store(true);
    if (pacingWake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(pacingWake_, &one, sizeof(one));
    }
}

bool FrameCaptureView::Present()
{
    const bool held = limitHeld_.load(std::memory_order_acquire);
    // With a limit of 3 the fourth present is refused. A refused present returns before the
    // signal, the save and the pacing.
    if (frameLimit_ >= 0 && int64_t(GetLimitedFrameCount()) >= frameLimit_ && !held)
        return false;
    // Read before the present: the game's first frame is ended before it is
    // presented, and released only once it is.
    const bool gameFrame = held && gameFrames_() > 0;
    const bool presented = Inner().Present();
    const uint32_t count = Inner().GetPresentCount();
    if (presented && limitGameFrames_)
        CountPresentForLimit();
    if (gameFrame)
        limitHeld_.store(false, std::memory_order_release);
    if (presentWake_)
        presentWake_->Signal();
    // Once the program is ending (a termination signal) no frame is saved,
    // and a save under way stops: a large frame takes seconds to write.
    if (presented && dumpEvery_ && count % uint32_t(dumpEvery_) == 0 && !IsProgramEnding()) {
        FrameImage image;
        char path[4096];
        std::snprintf(path, sizeof(path), "%s/frame_%05u.png", dumpFolder_.c_str(), count);
        if (Inner().CopyPresentedFrame(image) && image.SavePNG(path, &IsProgramEnding))
            framesSaved_.fetch_add(1);
        else if (!IsProgramEnding())
            frameSaveFailures_.fetch_add(1);
    }
    // The last frame asked for needs no turn after it.
    if (frameSeconds_ > 0.0 && (frameLimit_ < 0 || int64_t(GetLimitedFrameCount()) < frameLimit_ || limitHeld_.load()))
        WaitForNextPresent();
    return presented;
}

void FrameCaptureView::WaitForNextPresent()
{
    const double now = Time::Now().ToSecondsPrecise();
    // At 10 frames per second with a turn due at 5.0, a present at 5.04 moves the turn to 5.1 and
    // waits 0.06 s. At 5.3 it is over one frame late, so the schedule restarts there and the next
    // turn is 5.4.
    if (nextPresent_ < now - frameSeconds_)
        nextPresent_ = now;  // fell behind: do not race to catch up
    nextPresent_ += frameSeconds_;
    // At most a day at a time: a very slow rate stays within the clock's range.
    double wait = std::min(nextPresent_ - now, 86400.0);
    while (wait > 0.0 && !pacingStopped_.load()) {
        // Splits the seconds for ppoll: 1.25 becomes 1 s and 250000000 ns. A timeout or an
        // interrupting signal goes round the loop, which measures the remaining time afresh.
        timespec timeout{time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
        pollfd wake{pacingWake_, POLLIN, 0};
        if (ppoll(&wake, pacingWake_ >= 0 ? 1 : 0, &timeout, nullptr) > 0)
            return;  // stopped
        wait = std::min(nextPresent_ - Time::Now().ToSecondsPrecise(), 86400.0);
    }
}
