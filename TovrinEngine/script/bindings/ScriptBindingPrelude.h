#pragma once
// Included first into every generated binding file (by the build, before the
// generator's own "tolua++.h"): tolua++'s argument checks are left out
// (overloaded forms keep theirs), the records scripts make are charged to
// the state's memory limit, and delete goes through the engine's
// ScriptDeleteObject.

#define TOLUA_RELEASE
#define Mtolua_new(EXP) new (ScriptRecordTag{tolua_S}) EXP
#define Mtolua_delete(EXP) ScriptDeleteObject(tolua_S, EXP)

#include "script/bindings/ScriptBinding.h"
