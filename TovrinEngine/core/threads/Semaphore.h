#pragma once
// Counting semaphore.

#include <semaphore.h>

class Semaphore {
public:
    explicit Semaphore(unsigned initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void Wait();
    // True when signalled within the given seconds, false on time-out.
    bool TimedWait(float seconds);
    // True when a count was taken without waiting.
    bool TryWait();

private:
    sem_t semaphore_;
};
