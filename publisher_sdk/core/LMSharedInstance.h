#pragma once
// The slot of an SDK singleton (sharedInstance / releaseSharedInstance): the
// instance is made under the slot's lock on first use and forgotten on
// release; the caller deletes a released instance outside the lock, so its
// destructor may ask for other singletons.
//
// Any thread (the SDK's singletons themselves are main-thread objects).

#include <memory>
#include <mutex>

template <class T>
class LMSharedInstance {
public:
    // The instance, made by make() (a T*, or null: none is kept) when there is none.
    template <class Make>
    T* GetOrMake(Make make)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!instance_)
            instance_ = make();
        return instance_;
    }
    T* IfExists()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return instance_;
    }
    // The instance, no longer shared.
    std::unique_ptr<T> Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        T* instance = instance_;
        instance_ = nullptr;
        return std::unique_ptr<T>(instance);
    }

private:
    std::mutex lock_;
    T* instance_ = nullptr;
};
