/*
 * Reserves and commits records in the ring under the producer mutex. A successful BeginRecord
 * returns with the mutex held, the caller writes the payload through Ring(), and EndRecord commits
 * and unlocks. A failed BeginRecord has already unlocked, so EndRecord must not follow it.
 */
#include "render/ResourceCreationQueue.h"

#include "core/base/GameConsole.h"
#include "render/RenderJob.h"

#include <cerrno>
#include <ctime>

namespace {

void SleepMilliseconds(long milliseconds)
{
    timespec ts{0, milliseconds * 1000000L};
    // nanosleep writes the time left back into ts, so a signal resumes the remainder instead of
    // restarting the full sleep.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

extern void RenderJobServiceWaiters();

bool ResourceCreationQueue::BeginRecord(uint32_t id, uint32_t payloadBytes, bool serviceStreams,
                                        const ProducerCallbacks& callbacks)
{
    if (producerMutex_.Lock(0) == 0) {
        if (callbacks.beforeBlocking)
            callbacks.beforeBlocking(callbacks.context);
        producerMutex_.Lock();
    }
    for (uint32_t attempt = 0;; ++attempt) {
        if (ring_.BeginWrite(id, payloadBytes))
            return true;
        if (callbacks.canWait && !callbacks.canWait(callbacks.context)) {
            producerMutex_.Unlock();
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "TovrinRenderer: resource creation queue is full and the render thread cannot "
                                 "drain it; record %u dropped",
                                 id);
            return false;
        }
        // Only the first full attempt calls this, but a producer that also had to wait for the
        // mutex gets the callback twice.
        if (attempt == 0 && callbacks.beforeBlocking)
            callbacks.beforeBlocking(callbacks.context);
        // A full ring the render thread drains at once (woken above) is no
        // delay; one that stays full for 100 ms is, and is said every 100 ms.
        if (attempt != 0 && attempt % 10 == 0)
            gConsole.PrintWarningf(CHANNEL_ENGINE, "Resource creation queue is causing delay!!!");
        if (serviceStreams)
            RenderJobServiceWaiters();
        SleepMilliseconds(10);
    }
}

void ResourceCreationQueue::EndRecord()
{
    ring_.EndWrite();
    // Counts records of either id, so HasUnfinished turns false only after as many CountCompleted
    // calls.
    jobsQueued_.fetch_add(1, std::memory_order_acq_rel);
    producerMutex_.Unlock();
}
