#pragma once
// The engine's growable array: element count, capacity and storage from the
// engine heap. An append to a full array doubles its capacity (2 when empty);
// Reserve sets the capacity exactly and never shrinks below the count.
// Elements are constructed, copied and destroyed as C++ values, so engine
// strings keep their reference counts and safe pointers stay linked to their
// targets when the storage moves.

#include "core/base/Memory.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class DynArray {
public:
    DynArray() = default;
    DynArray(const DynArray& other) { Assign(other); }
    DynArray(DynArray&& other) noexcept { Swap(other); }
    ~DynArray() { Release(); }

    DynArray& operator=(const DynArray& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    DynArray& operator=(DynArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Sets the capacity to exactly newCapacity (not below the count).
    void Reserve(int newCapacity)
    {
        if (newCapacity < count_)
            newCapacity = count_;
        if (newCapacity == capacity_)
            return;
        T* storage = newCapacity ? static_cast<T*>(MemoryAllocateArray(size_t(newCapacity), sizeof(T))) : nullptr;
        for (int i = 0; i < count_; ++i)
            new (storage + i) T(std::move(data_[i]));
        for (int i = count_ - 1; i >= 0; --i)
            data_[i].~T();
        MemoryFree(data_);
        data_ = storage;
        capacity_ = newCapacity;
    }

    T& Add(const T& value)
    {
        if (count_ == capacity_) {
            T copy(value);  // value may live in the storage that moves
            Grow();
            return *new (data_ + count_++) T(std::move(copy));
        }
        return *new (data_ + count_++) T(value);
    }
    T& Add(T&& value)
    {
        if (count_ == capacity_) {
            T moved(std::move(value));
            Grow();
            return *new (data_ + count_++) T(std::move(moved));
        }
        return *new (data_ + count_++) T(std::move(value));
    }
    // Appends a default-constructed element.
    T& AddDefault()
    {
        if (count_ == capacity_)
            Grow();
        return *new (data_ + count_++) T();
    }
    // Inserts at index (0..count), shifting the rest up.
    T& Insert(int index, const T& value)
    {
        T copy(value);
        if (count_ == capacity_)
            Grow();
        new (data_ + count_) T();
        for (int i = count_; i > index; --i)
            data_[i] = std::move(data_[i - 1]);
        data_[index] = std::move(copy);
        ++count_;
        return data_[index];
    }
    // Removes the element at index, closing the gap in order.
    void RemoveAt(int index)
    {
        for (int i = index; i + 1 < count_; ++i)
            data_[i] = std::move(data_[i + 1]);
        data_[--count_].~T();
    }
    // Removes the element at index by moving the last one into its place.
    void RemoveAtSwap(int index)
    {
        if (index != count_ - 1)
            data_[index] = std::move(data_[count_ - 1]);
        data_[--count_].~T();
    }
    // Grows or shrinks the count; new elements are default-constructed.
    void Resize(int newCount)
    {
        if (newCount > capacity_)
            Reserve(newCount);
        for (int i = count_; i < newCount; ++i)
            new (data_ + i) T();
        for (int i = count_ - 1; i >= newCount; --i)
            data_[i].~T();
        count_ = newCount;
    }
    // Destroys the elements, keeps the storage.
    void Clear() { Resize(0); }
    // Destroys the elements (last to first) and frees the storage.
    void Release()
    {
        for (int i = count_ - 1; i >= 0; --i)
            data_[i].~T();
        MemoryFree(data_);
        data_ = nullptr;
        count_ = capacity_ = 0;
    }
    // This array becomes a copy of the other.
    void Assign(const DynArray& other)
    {
        Clear();
        if (other.count_ == 0)
            return;
        if (capacity_ < other.count_)
            Reserve(other.count_);
        for (int i = 0; i < other.count_; ++i)
            new (data_ + i) T(other.data_[i]);
        count_ = other.count_;
    }
    int Find(const T& value) const
    {
        for (int i = 0; i < count_; ++i)
            if (data_[i] == value)
                return i;
        return -1;
    }
    void Swap(DynArray& other) noexcept
    {
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
        std::swap(data_, other.data_);
    }

private:
    void Grow() { Reserve(capacity_ == 0 ? 2 : capacity_ * 2); }

    int count_ = 0;
    int capacity_ = 0;
    T* data_ = nullptr;
};
