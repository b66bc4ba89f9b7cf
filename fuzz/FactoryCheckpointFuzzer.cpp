// The unit factory's section of the saved game's checkpoint
// (UnitFactory::RestoreState): scene effect switches, the boss mark, tracked
// scene entities and local decoys, with their counts and strings, read into
// an empty scene as a restore after a scene load would.
//
// Oracles: a refused section is refused with a message and leaves no half
// record behind (the process goes on); an accepted section saves again, and
// that save restores and saves to the same bytes.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/gameplay/UnitFactory.h"
#include "scene/SceneClasses.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/math/BoundingBox4.h"
#include "scene/EntityManager.h"

#include <string>

namespace {

std::string Save(const UnitFactory& factory)
{
    return fuzzsupport::SavedBytes([&](FileWriter& writer) { return factory.SaveState(writer); });
}

bool Restore(UnitFactory& factory, const void* data, size_t size)
{
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    return factory.RestoreState(reader);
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
    UnitFactory factory;
    if (!Restore(factory, data, size))
        return 0;
    const std::string saved = Save(factory);
    UnitFactory again;
    FUZZ_CHECK(Restore(again, saved.data(), saved.size()));
    FUZZ_CHECK(Save(again) == saved);
    return 0;
}
