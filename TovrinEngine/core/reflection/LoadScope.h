#pragma once
// The load scope: the state of one outermost property read. It opens at the
// first ReadProperties without SERIALIZEFLAG_NO_LOAD_SCOPE and closes when
// that same call ends, so nested reads (embedded objects, list elements, the
// entities of a scene) share it. While it is open, stored GUIDs are mapped
// through its replacement map, and entity references read inside it are
// recorded and resolved together when it ends, after every object exists.
//
// Process-wide and unlocked: reads that open a scope run on one thread at a
// time (template reads on the resource thread never open one).

#include "core/ids/GUID.h"

class GUIDReplacementMap;

// False (and nothing changes) when a scope is already open; otherwise opens
// one with an empty replacement map.
bool BeginLoadScope();
// Closes the scope: runs the end handler (entity references resolve their
// records through the map), then frees the map.
void EndLoadScope();
bool IsLoadScopeOpen();
// The open scope's replacement map; null when no scope is open.
GUIDReplacementMap* GetLoadScopeReplacementMap();
// guid mapped through the open scope's map (guid itself outside a scope).
GUID MapGUIDThroughLoadScope(const GUID& guid);

// Called by EndLoadScope after the scope is marked closed and before its map
// is freed. The entity-reference code installs it once at start-up; answers
// the handler it replaces.
using LoadScopeEndHandler = void (*)(const GUIDReplacementMap* map);
LoadScopeEndHandler SetLoadScopeEndHandler(LoadScopeEndHandler handler);
