/*
 * Wraps a POSIX semaphore for the threads of one process; a wait that a signal handler interrupts
 * is resumed instead of reported.
 */
#include "core/threads/Semaphore.h"

#include <cerrno>
#include <cmath>
#include <ctime>

Semaphore::Semaphore(unsigned initialCount)
{
    sem_init(&semaphore_, 0, initialCount);
}

Semaphore::~Semaphore()
{
    sem_destroy(&semaphore_);
}

void Semaphore::Signal()
{
    sem_post(&semaphore_);
}

void Semaphore::Wait()
{
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {}
}

bool Semaphore::TryWait()
{
    while (sem_trywait(&semaphore_) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool Semaphore::TimedWait(float seconds)
{
    if (seconds <= 0.0f)
        return TryWait();
    float whole = 0.0f;
    const float fraction = std::modf(seconds, &whole);
    timespec deadline{};
    // sem_timedwait takes an absolute CLOCK_REALTIME time, so retries after EINTR keep one
    // deadline.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += time_t(whole);
    deadline.tv_nsec += long(fraction * 1e9f);
    // Starting 0.9 s into a second, a 0.25 s wait gives 1.15e9 ns, which becomes one more second
    // and 0.15e9 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_timedwait(&semaphore_, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
