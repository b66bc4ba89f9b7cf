/*
 * Allocates the targeting animation pointers that scripts ask for, empty or set.
 */
#include "script/LuaProcTgtAnimPointer.h"

LuaProcTgtAnimPointer* LuaProcTgtAnimPointer::Instance()
{
    return new LuaProcTgtAnimPointer;
}

LuaProcTgtAnimPointer* LuaProcTgtAnimPointer::Instance(ProceduralTargetingAnimation* target)
{
    return new LuaProcTgtAnimPointer(target);
}
