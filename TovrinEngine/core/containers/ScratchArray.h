#pragma once
// ScratchArray<T>: a DynArray<T> lent for one scope from arrays the thread
// keeps, one per nesting depth: empty when lent, emptied when given back,
// its storage kept. A hot path's temporary list (a query's results, a
// visit's marks) stops allocating once the path has run at its largest.
// Lending is strictly nested (the object lives on the stack and is neither
// copied nor moved), so a scratch taken inside another scope's gets the
// next depth's array, never the same one.
//
// Any thread; each thread keeps its own arrays, freed when it ends.

#include "core/containers/DynArray.h"

#include <memory>
#include <vector>

template <class T>
class ScratchArray {
public:
    ScratchArray() : depth_(Depth()++)
    {
        std::vector<std::unique_ptr<DynArray<T>>>& kept = Kept();
        if (depth_ >= kept.size())
            kept.push_back(std::make_unique<DynArray<T>>());
        array_ = kept[depth_].get();
    }
    ~ScratchArray()
    {
        array_->Clear();
        --Depth();
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    DynArray<T>& operator*() { return *array_; }
    DynArray<T>* operator->() { return array_; }

private:
    static size_t& Depth()
    {
        thread_local size_t depth = 0;
        return depth;
    }
    static std::vector<std::unique_ptr<DynArray<T>>>& Kept()
    {
        thread_local std::vector<std::unique_ptr<DynArray<T>>> kept;
        return kept;
    }

    size_t depth_;
    DynArray<T>* array_ = nullptr;
};
