#include "core/reflection/LoadScope.h"

#include "core/reflection/GUIDTables.h"

namespace {

bool scopeOpen = false;
GUIDReplacementMap* currentMap = nullptr;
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
