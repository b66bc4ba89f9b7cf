// The squad's section of the saved game's checkpoint (Regiment::ReadState):
// the squad's properties with its units and path records in the solid form,
// the units' own parts, and the road-point references of the records and of
// the route, read into the squad of a fixed road (a junction with three
// two-way dead ends: 1 junction, 3 connectors) as a restore after Reset
// would. The units come back without entities (their templates are the
// game's), as before the restore makes them.
//
// Oracles: a refused section leaves the squad empty and off the road; an
// accepted one writes again to a section that reads and writes to the same
// bytes; every road point read is none or a point of the path.

#include "common/FuzzSupport.h"

#include "game/path/VKTPathV2.h"
#include "game/regiment/Regiment.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/math/BoundingBox4.h"
#include "scene/EntityManager.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphTemplate.h"

#include <string>

namespace {

VKTPathV2* gPath = nullptr;
Regiment* gRegiment = nullptr;

std::string Save(const Regiment& regiment)
{
    return fuzzsupport::SavedBytes([&](FileWriter& writer) { return regiment.WriteState(writer); });
}

bool Read(Regiment& regiment, const void* data, size_t size)
{
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    return regiment.ReadState(reader);
}

FlagEntity* MakeFlag(FlagTemplate* flagTemplate, Entity* graph, float x, float z)
{
    auto* flag = static_cast<FlagEntity*>(gEntityManager.CreateEntity(
        flagTemplate, graph, Matrix::ONE, ENTITYCREATION_DONOTCREATERENDERINGCONTEXT, nullptr));
    flag->SetLocalPosition(Vector(x, 0, z, 1));
    return flag;
}

bool PointOk(const PathElement* point)
{
    return !point || gPath->IndexOf(point) >= 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    auto* graphTemplate = new GraphTemplate;
    graphTemplate->AddReference();
    graphTemplate->SetLuaClass(VKTPathV2::kGraphScriptClass);
    auto* flagTemplate = new FlagTemplate;
    flagTemplate->AddReference();
    Entity* graph =
        gEntityManager.CreateEntity(graphTemplate, nullptr, Matrix::ONE, ENTITYCREATION_DONOTCREATERENDERINGCONTEXT,
                                    nullptr);
    FlagEntity* centre = MakeFlag(flagTemplate, graph, 0, 0);
    const float ends[3][2] = {{20, 0}, {0, -20}, {-20, 0}};
    for (const auto& end : ends) {
        FlagEntity* flag = MakeFlag(flagTemplate, graph, end[0], end[1]);
        centre->AddConnection(flag);
        flag->AddConnection(centre);
    }
    gPath = new VKTPathV2();
    gPath->BuildFromScene(false);
    FUZZ_CHECK(gPath->GetJunctionCount() == 1 && gPath->GetConnectorCount() == 3);
    gRegiment = new Regiment(*gPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gRegiment->Reset();
    if (!Read(*gRegiment, data, size)) {
        FUZZ_CHECK(gRegiment->GetUnitCount() == 0 && gRegiment->GetHistoryCount() == 0);
        FUZZ_CHECK(!gRegiment->GetCurrentPoint() && !gRegiment->GetNextPoint());
        return 0;
    }
    for (int k = 0; k < gRegiment->GetHistoryCount(); ++k) {
        const PathRecord* record = gRegiment->GetHistoryRecord(k);
        FUZZ_CHECK(record && PointOk(record->from) && PointOk(record->to) && PointOk(record->after));
    }
    FUZZ_CHECK(PointOk(gRegiment->GetCurrentPoint()) && PointOk(gRegiment->GetNextPoint()) &&
               PointOk(gRegiment->GetPointAfterNext()));
    const std::string saved = Save(*gRegiment);
    gRegiment->Reset();
    FUZZ_CHECK(Read(*gRegiment, saved.data(), saved.size()));
    FUZZ_CHECK(Save(*gRegiment) == saved);
    gRegiment->Reset();
    return 0;
}
