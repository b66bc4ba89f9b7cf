/*
 * Presents through a wrapped GL view, optionally saving frames to disk and limiting the rate.
 * Present forwards to the inner view first, then copies and writes the frame if its number is due,
 * and last sleeps until the next time slot. The setters prepare the interval, folder and slot
 * length that Present reads.
 */
#include "Engine/FrameCaptureView.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "platform/gl/FrameImage.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

FrameCaptureView::FrameCaptureView(GLView* inner) : ForwardingGLView(inner) {}

FrameCaptureView::~FrameCaptureView() = default;

void FrameCaptureView::SetFrameDump(int dumpEvery, const std::string& folder)
{
    dumpEvery_ = dumpEvery > 0 ? dumpEvery : 0;
    dumpFolder_ = folder.empty() ? "." : folder;
    if (dumpEvery_ && mkdir(dumpFolder_.c_str(), 0755) != 0 && errno != EEXIST)
        gConsole.PrintErrorf(0, "FrameCaptureView: cannot create the frame folder %s", dumpFolder_.c_str());
}

void FrameCaptureView::SetFrameRate(double framesPerSecond)
{
    frameSeconds_ = framesPerSecond > 0.0 ? 1.0 / framesPerSecond : 0.0;
}

bool FrameCaptureView::Present()
{
    const bool presented = Inner().Present();
    const uint32_t count = Inner().GetPresentCount();
    // With dumpEvery_ at 12, present counts 12, 24 and 36 are saved; a failed present saves
    // nothing.
    if (presented && dumpEvery_ && count % uint32_t(dumpEvery_) == 0) {
        FrameImage image;
        if (Inner().CopyPresentedFrame(image)) {
            char path[4096];
            std::snprintf(path, sizeof(path), "%s/frame_%05u.png", dumpFolder_.c_str(), count);
            if (image.SavePNG(path))
                framesSaved_.fetch_add(1);
        }
    }
    if (frameSeconds_ > 0.0) {
        const double now = Time::Now().ToSecondsPrecise();
        if (nextPresent_ < now - frameSeconds_)
            nextPresent_ = now;  // fell behind: do not race to catch up
        // At 50 frames per second a slot is 0.02 s, so a present that ends 0.005 s into its slot
        // waits 0.015 s.
        nextPresent_ += frameSeconds_;
        const double wait = nextPresent_ - now;
        if (wait > 0.0) {
            timespec ts{time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
            // nanosleep writes the time left into ts, so a sleep interrupted by a signal resumes
            // with the remainder.
            while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
            }
        }
    }
    return presented;
}
