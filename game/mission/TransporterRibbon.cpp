#include "game/mission/TransporterRibbon.h"

#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererEntity.h"

#include "core/base/GameConsole.h"
#include "scene/roads/FlagEntity.h"

int TransporterRibbon::Build(FlagEntity* startFlag)
{
    Clear();
    if (!startFlag)
        return 0;
    DynArray<FlagEntity*> way;
    way.Add(startFlag);
    for (int leg = 0; leg < kMaxLegs; ++leg) {
        FlagEntity* next = way[way.Count() - 1]->GetNeighbour(0);
        if (!next || way.Find(next) >= 0)
            break;
        way.Add(next);
    }
    if (way.Count() < 2)
        return 0;
    heading_ = way[1]->GetGlobalPosition() - way[0]->GetGlobalPosition();
    heading_.w = 0.0f;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        auto* ribbon =
            entity->GetType() == ENTITY_VKT_PATHRENDERER ? dynamic_cast<VKTPathRendererEntity*>(entity) : nullptr;
        if (!ribbon)
            continue;
        ribbon->BeginPath();
        for (int i = 0; i + 1 < way.Count(); ++i)
            ribbon->AddGraphSegment(way[i], way[i + 1], 0.0f, false, false, false);
        ribbon->FinishPath();
        ribbons_.Add(SafePointer<Entity>(ribbon));
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_FILES,
                        "TransporterRibbon: %s shows the transporter's way, %d points from %s",
                        ribbon->GetName() ? ribbon->GetName() : "a ribbon", ribbon->GetPoints().Count(),
                        startFlag->GetName() ? startFlag->GetName() : "its start");
    }
    return ribbons_.Count();
}

void TransporterRibbon::Follow(const Vector& position)
{
    for (const SafePointer<Entity>& entry : ribbons_) {
        auto* ribbon = static_cast<VKTPathRendererEntity*>(entry.Get());
        if (!ribbon)
            continue;
        if (placed_)
            ribbon->UpdateSquadPosition(position);
        else
            ribbon->ResetSquadPosition(position, heading_);
    }
    placed_ = true;
}

void TransporterRibbon::Clear()
{
    ribbons_.Release();
    placed_ = false;
}
