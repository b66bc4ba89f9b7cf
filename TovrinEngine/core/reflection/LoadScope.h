#pragma once
// The load scope: the state of one outermost property read. It opens at the
// first ReadProperties without SERIALIZEFLAG_NO_LOAD_SCOPE and closes when
// that same call ends, so nested reads (embedded objects, list elements, the
// entities of a scene) share it. While it is open, stored GUIDs are mapped
// through its replacement map, and entity references read inside it are
// recorded and resolved together when it ends, after every object exists.
//
// Each thread has its own scope, so a read on another thread (a table read
// on the main thread, a template read on the resource thread) neither joins
// nor closes the application thread's. Entity references recorded in a
// scope resolve through the entity manager, so reads of entities keep to
// the application thread (template reads on the resource thread never open
// a scope). SetLoadScopeEndHandler: at start-up, before any read.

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
