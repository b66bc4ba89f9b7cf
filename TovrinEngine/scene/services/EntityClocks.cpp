/*
 * Passes clock readings on from one installed source, held as a plain pointer, so it must be
 * removed before it is destroyed.
 */
#include "scene/services/EntityClocks.h"

namespace {

EntityClockSource* gClockSource = nullptr;

}  // namespace

void SetEntityClockSource(EntityClockSource* source)
{
    gClockSource = source;
}

EntityClockSource* GetEntityClockSource()
{
    return gClockSource;
}

Time GetEntityClockTime(EntityClockKind kind)
{
    if (gClockSource)
        return gClockSource->GetClockTime(kind);
    return kind == ENTITYCLOCK_SYSTEM ? Time::Now() : Time(0);
}
