/*
 * Forwards script calls to static functions of SequenceActionFactory, for registering Lua action
 * classes, describing their parameters and tracking syncs. The factory argument gives scripts a
 * method-like form but is not read, so which pointer they pass makes no difference.
 */
#include "Engine/scripting/bindings/SequenceScriptFunctions.h"

#include "sequences/SequenceActionFactory.h"

int SequenceFactoryRegisterClass(SequenceActionFactory*, const char* className, const char* baseClassName, bool instant,
                                 const char* sourceName)
{
    return SequenceActionFactory::RegisterLuaSequenceActionClass(className, baseClassName, instant, sourceName);
}

void SequenceFactoryAddParam(SequenceActionFactory*, int classId, const char* name, const char* typeName)
{
    SequenceActionFactory::AddLuaSequenceActionParam(classId, name, typeName);
}

void SequenceFactoryAddLookupName(SequenceActionFactory*, int classId, const char* name)
{
    SequenceActionFactory::AddSequenceActionLookupParamName(classId, name);
}

void SequenceFactoryBeginSync(SequenceActionFactory*)
{
    // Nothing here pairs this with SequenceFactoryEndSync, so the script must make both calls
    // itself.
    SequenceActionFactory::BeginLuaActionsSync();
}

void SequenceFactoryEndSync(SequenceActionFactory*)
{
    SequenceActionFactory::EndLuaActionsSync();
}

bool SequenceFactoryIsOutdated(SequenceActionFactory*)
{
    return SequenceActionFactory::IsOutdated();
}

void SequenceFactorySetOutdated(SequenceActionFactory*, bool outdated)
{
    SequenceActionFactory::SetOutdated(outdated);
}
