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

#include "common/FixedRoad.h"
#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/path/VKTPathV2.h"
#include "game/regiment/Regiment.h"
#include "game/regiment/RegimentClasses.h"
#include "scene/SceneClasses.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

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

bool PointOk(const PathElement* point)
{
    return !point || gPath->IndexOf(point) >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
    RegisterRegimentClasses();
    fuzzsupport::StartQuietEngine();
    gPath = fuzzsupport::MakeFixedRoadPath();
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
