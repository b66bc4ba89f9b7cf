#include "scene/services/EntityTicks.h"

namespace {

EntityTickHooks* gTickHooks = nullptr;

}  // namespace

void SetEntityTickHooks(EntityTickHooks* hooks)
{
    gTickHooks = hooks;
}

EntityTickHooks* GetEntityTickHooks()
{
    return gTickHooks;
}

void EnableTickCallback(Entity* entity)
{
    if (entity && gTickHooks)
        gTickHooks->AddToTickList(entity);
}

void DisableTickCallback(Entity* entity)
{
    if (entity && gTickHooks)
        gTickHooks->RemoveFromTickList(entity);
}
