// The active abilities' section of the saved game's checkpoint
// (Abilities::RestoreState): the count, each ability's kind and position,
// and its record - DAMPER markers, times, explosion points, the artillery's
// rays, the decoy unit's properties - read as a restore after a scene load
// would (no configurations: every kind answers the default record).
//
// Oracles: a refused section is refused with a message (the process goes
// on); an accepted one saves again, and after one more round trip (which
// settles the times on whole clock ticks) saving is stable.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/gameplay/Abilities.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "scene/SceneClasses.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/math/BoundingBox4.h"
#include "scene/EntityManager.h"

#include <string>

namespace {

std::string Save()
{
    return fuzzsupport::SavedBytes([](FileWriter& writer) { return gAbilities.SaveState(writer); });
}

bool Restore(const void* data, size_t size)
{
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    return gAbilities.RestoreState(reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterGameplayConfigClasses();
    RegisterGameplayClasses();
    fuzzsupport::StartQuietEngine();
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Restore(data, size)) {
        const std::string first = Save();
        FUZZ_CHECK(Restore(first.data(), first.size()));
        const std::string second = Save();
        FUZZ_CHECK(Restore(second.data(), second.size()));
        FUZZ_CHECK(Save() == second);
    }
    gAbilities.Clear();
    return 0;
}
