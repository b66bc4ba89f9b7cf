#pragma once
// A list of raised semaphores: a sequence's local ones, or the sequence
// system's global ones. Names compare exactly; raising keeps each name once.

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

namespace SemaphoreList {

// Appends name unless it is raised already; answers the number raised.
inline int Raise(DynArray<NameString>& list, const NameString& name)
{
    if (list.Find(name) < 0)
        list.Add(name);
    return list.Count();
}

// Removes every occurrence, keeping the order of the rest.
inline void Clear(DynArray<NameString>& list, const NameString& name)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i] == name)
            list.RemoveAt(i);
}

inline bool IsRaised(const DynArray<NameString>& list, const NameString& name)
{
    return list.Find(name) >= 0;
}

}  // namespace SemaphoreList
