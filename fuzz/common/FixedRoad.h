#pragma once
// The fixed road of the road-path fuzz targets: one graph of the road path's
// script class with a junction at the origin and three two-way dead ends 20
// away (east, south, west), built into a road path of 1 junction and 3
// connectors. Call once, after the engine is started.

#include "common/FuzzSupport.h"

#include "game/path/VKTPathV2.h"

#include "core/math/BoundingBox4.h"
#include "scene/EntityManager.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphTemplate.h"

namespace fuzzsupport {

inline VKTPathV2* MakeFixedRoadPath()
{
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    auto* graphTemplate = new GraphTemplate;
    graphTemplate->AddReference();
    graphTemplate->SetLuaClass(VKTPathV2::kGraphScriptClass);
    auto* flagTemplate = new FlagTemplate;
    flagTemplate->AddReference();
    Entity* graph = gEntityManager.CreateEntity(graphTemplate, nullptr, Matrix::ONE,
                                                ENTITYCREATION_DONOTCREATERENDERINGCONTEXT, nullptr);
    auto flagAt = [&](float x, float z) {
        auto* flag = static_cast<FlagEntity*>(gEntityManager.CreateEntity(
            flagTemplate, graph, Matrix::ONE, ENTITYCREATION_DONOTCREATERENDERINGCONTEXT, nullptr));
        flag->SetLocalPosition(Vector(x, 0, z, 1));
        return flag;
    };
    FlagEntity* centre = flagAt(0, 0);
    const float ends[3][2] = {{20, 0}, {0, -20}, {-20, 0}};
    for (const auto& end : ends) {
        FlagEntity* flag = flagAt(end[0], end[1]);
        centre->AddConnection(flag);
        flag->AddConnection(centre);
    }
    auto* path = new VKTPathV2();
    path->BuildFromScene(false);
    FUZZ_CHECK(path->GetJunctionCount() == 1 && path->GetConnectorCount() == 3);
    return path;
}

}  // namespace fuzzsupport
