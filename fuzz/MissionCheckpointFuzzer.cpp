// The mission's block of the saved game's checkpoint
// (SinglePlayerMission::ReadState), read into the mission of a fixed scene:
// a game trigger without a component, a drop and an end-level trigger (whose
// components the block holds) and two tower markers (two objective
// entries), no transporter.
//
// Oracles: a refused block leaves the entries as they were; an accepted one
// writes again to a block that reads and writes to the same bytes.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/mission/MissionClasses.h"
#include "game/mission/SinglePlayerMission.h"
#include "scene/SceneClasses.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/math/BoundingBox4.h"
#include "scene/EntityManager.h"

#include <string>

namespace {

SinglePlayerMission* gMission = nullptr;

std::string Save(const SinglePlayerMission& mission)
{
    return fuzzsupport::SavedBytes([&](FileWriter& writer) { return mission.WriteState(writer); });
}

void Place(EntityTemplate* entityTemplate, float x, float z)
{
    Entity* entity = gEntityManager.CreateEntity(entityTemplate, nullptr, Matrix::ONE,
                                                 ENTITYCREATION_DONOTCREATERENDERINGCONTEXT, nullptr);
    entity->SetGlobalPosition(Vector(x, 0, z, 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
    RegisterMissionClasses();
    fuzzsupport::StartQuietEngine();
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    const uint32_t kinds[] = {GAMETRIGGER_PLAIN, GAMETRIGGER_DROP, GAMETRIGGER_END_LEVEL};
    for (int i = 0; i < 3; ++i) {
        auto* trigger = new VKTiPhoneTriggerTemplate;
        trigger->AddReference();
        trigger->SetTriggerType(kinds[i]);
        Place(trigger, 0, 30.0f * float(i));
    }
    auto* marker = new VKTTowerMarkerTemplate;
    marker->AddReference();
    marker->SetTowerTemplateName("iPHONE/GAMEPLAY/TOWERS/TOWER_C");
    Place(marker, 20, 0);
    Place(marker, -20, 10);
    gMission = new SinglePlayerMission(nullptr);
    gMission->SetUp(true);
    FUZZ_CHECK(gMission->GetTriggerCount() == 3 && gMission->GetObjectiveEntryCount() == 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string before = Save(*gMission);
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    if (!gMission->ReadState(reader)) {
        FUZZ_CHECK(Save(*gMission) == before);
        return 0;
    }
    const std::string saved = Save(*gMission);
    FileReader again(new MemoryInputStream(saved.data(), uint32_t(saved.size())));
    FUZZ_CHECK(gMission->ReadState(again));
    FUZZ_CHECK(Save(*gMission) == saved);
    return 0;
}
