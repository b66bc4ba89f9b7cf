/*
 * Wraps a recursive pthread mutex whose Lock either blocks or tries once.
 */
#include "core/threads/SimpleCriticalSection.h"

SimpleCriticalSection::SimpleCriticalSection()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // With this type a nested Lock by the holder succeeds, and each success needs its own Unlock
    // before another thread gets in.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SimpleCriticalSection::~SimpleCriticalSection()
{
    pthread_mutex_destroy(&mutex_);
}

int SimpleCriticalSection::Lock(int wait)
{
    if (wait == 1)
        return pthread_mutex_lock(&mutex_) == 0 ? 1 : 0;
    return pthread_mutex_trylock(&mutex_) == 0 ? 1 : 0;
}

void SimpleCriticalSection::Unlock()
{
    pthread_mutex_unlock(&mutex_);
}
