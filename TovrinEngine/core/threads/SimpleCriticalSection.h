#pragma once
// Recursive mutex: a thread that holds it may lock it again.

#include <pthread.h>

class SimpleCriticalSection {
public:
    SimpleCriticalSection();
    ~SimpleCriticalSection();
    SimpleCriticalSection(const SimpleCriticalSection&) = delete;
    SimpleCriticalSection& operator=(const SimpleCriticalSection&) = delete;

    // wait == 1 blocks until taken and answers 1; any other value tries once
    // and answers 1 when taken, 0 when not.
    int Lock(int wait = 1);
    void Unlock();

    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(1); }
    void unlock() { Unlock(); }

private:
    pthread_mutex_t mutex_;
};
