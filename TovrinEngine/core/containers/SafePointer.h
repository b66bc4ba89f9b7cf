#pragma once
// Objects that may be pointed at across their lifetimes derive from
// SafePointerTarget, which keeps the list of SafePointer holders currently
// pointing at it (newest first). When the target is destroyed (or lets go of
// its referrers) every holder is nulled and told so through its Reset.
// Single-threaded: a target and its holders are used by one thread at a time.

class SafePointerBase;

class SafePointerTarget {
public:
    SafePointerTarget() = default;
    // Assignment and copies take nothing: each object keeps its own referrers.
    SafePointerTarget(const SafePointerTarget&) {}
    SafePointerTarget& operator=(const SafePointerTarget&) { return *this; }
    virtual ~SafePointerTarget();

    // Detaches and nulls every holder; the object stays alive.
    virtual void ClearReferrers();
    virtual void OnReferrerHook() {}

    void LinkReferrer(SafePointerBase* holder);
    void UnlinkReferrer(SafePointerBase* holder);
    SafePointerBase* GetReferrerHead() const { return referrerHead_; }

private:
    void DetachAll();

    SafePointerBase* referrerHead_ = nullptr;
};

class SafePointerBase {
public:
    SafePointerBase() = default;
    SafePointerBase(const SafePointerBase&) = delete;
    SafePointerBase& operator=(const SafePointerBase&) = delete;
    virtual ~SafePointerBase() { SetTarget(nullptr); }
    // Called by the target when it lets go: the holder becomes null.
    virtual void Reset() { target_ = nullptr; }

    SafePointerBase* Next() const { return next_; }
    SafePointerBase* Previous() const { return previous_; }

protected:
    void SetTarget(SafePointerTarget* target)
    {
        if (target_ == target)
            return;
        if (target_)
            target_->UnlinkReferrer(this);
        target_ = target;
        if (target_)
            target_->LinkReferrer(this);
    }
    SafePointerTarget* TargetObject() const { return target_; }

private:
    friend class SafePointerTarget;
    SafePointerBase* next_ = nullptr;
    SafePointerBase* previous_ = nullptr;
    SafePointerTarget* target_ = nullptr;
};

// Typed holder of a pointer to T (T derives from SafePointerTarget).
template <class T>
class SafePointer : public SafePointerBase {
public:
    SafePointer() = default;
    explicit SafePointer(T* target) { Set(target); }
    SafePointer(const SafePointer& other) : SafePointerBase() { Set(other.Get()); }
    SafePointer& operator=(const SafePointer& other)
    {
        Set(other.Get());
        return *this;
    }
    SafePointer& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    void Set(T* target) { SetTarget(target); }
    T* Get() const { return static_cast<T*>(TargetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const SafePointer& other) const { return Get() == other.Get(); }
};
