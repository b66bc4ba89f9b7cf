#include "core/reflection/LoadScope.h"

#include "core/reflection/GUIDTables.h"

namespace {

// Each thread has its own scope: a read on one thread never joins, maps
// through or closes a scope another thread opened (a read there may be
// running at the same moment). The end handler is the program's.
thread_local bool scopeOpen = false;
thread_local GUIDReplacementMap* currentMap = nullptr;
LoadScopeEndHandler endHandler = nullptr;

}  // namespace

bool BeginLoadScope()
{
    if (scopeOpen)
        return false;
    scopeOpen = true;
    currentMap = new GUIDReplacementMap;
    return true;
}

void EndLoadScope()
{
    scopeOpen = false;
    if (endHandler)
        endHandler(currentMap);
    delete currentMap;
    currentMap = nullptr;
}

bool IsLoadScopeOpen()
{
    return scopeOpen;
}

GUIDReplacementMap* GetLoadScopeReplacementMap()
{
    return currentMap;
}

GUID MapGUIDThroughLoadScope(const GUID& guid)
{
    return GUIDReplacementMap::Find(currentMap, guid);
}

LoadScopeEndHandler SetLoadScopeEndHandler(LoadScopeEndHandler handler)
{
    LoadScopeEndHandler previous = endHandler;
    endHandler = handler;
    return previous;
}
