#pragma once
// The ends of a doubly linked list threaded through its elements: each
// element holds its own previous and next pointers, named to the operations
// by member pointers, so appending at the tail and removing take constant
// time and no allocation. The list owns nothing; the caller keeps its
// elements alive while they are linked and does any locking the list needs.
//
//   IntrusiveList<Light> gActive;
//   gActive.Append(this, &Light::previous_, &Light::next_);
//   for (Light* l = gActive.first; l; l = l->next_) ...

template <class T>
struct IntrusiveList {
    T* first = nullptr;
    T* last = nullptr;

    void Append(T* item, T* T::*previous, T* T::*next)
    {
        item->*previous = last;
        item->*next = nullptr;
        if (last)
            last->*next = item;
        else
            first = item;
        last = item;
    }
    // The item must be in this list; its pointers are cleared.
    void Remove(T* item, T* T::*previous, T* T::*next)
    {
        if (item->*previous)
            (item->*previous)->*next = item->*next;
        else
            first = item->*next;
        if (item->*next)
            (item->*next)->*previous = item->*previous;
        else
            last = item->*previous;
        item->*previous = nullptr;
        item->*next = nullptr;
    }
};
