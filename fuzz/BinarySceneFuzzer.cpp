// Binary scenes (".BinaryScene" in "scenes"): the root's properties, entity
// records made through their templates (the demo's cooked templates are
// registered), sets, layers, the walk map and the sequence block, read into
// the entity manager as a scene switch reads them. An accepted walk map is
// then searched for a path corner to corner, as units path over it; the
// scene is destroyed again as the next switch destroys it.
//
// Oracles: a refused scene leaves no entity behind; an accepted one creates
// no more entities than it has records.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "core/math/BoundingBox4.h"
#include "scene/BinaryScene.h"
#include "scene/EntityManager.h"
#include "scene/SceneClasses.h"
#include "scene/SceneEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerTracking.h"
#include "scene/WalkMap.h"
#include "scene/navigation/TilePathSearch.h"
#include "scene/navigation/WalkMapAdapter.h"

#include <string>

#ifndef FUZZ_DATA_DIR
#error "FUZZ_DATA_DIR names the cooked data tree"
#endif

namespace {

// Takes the sequence block as the sequence system would, and only reads it.
class SequenceBlockReader : public SceneSequenceReader {
public:
    bool ReadSceneSequences(const uint8_t* data, uint32_t size) override
    {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum += data[i];
        return sum != 0xFFFFFFFFu;
    }
};

void SearchWalkMap(const WalkMap& map)
{
    if (map.GetWidth() == 0 || map.GetHeight() == 0)
        return;
    WalkMapAdapter cells(&map);
    TilePathSearch search;
    const Vector start = map.GetCellPosition(0, 0);
    const Vector goal = map.GetCellPosition(map.GetWidth() - 1, map.GetHeight() - 1);
    if (!search.Start(&cells, start, goal, 0, 1.0e6f))
        return;
    for (int slice = 0; slice < 64 && search.Step(64); ++slice) {}
    DynArray<TilePathPoint> path;
    (void)search.GetPath(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    fuzzsupport::StartQuietEngine();
    SceneEntity::Install();
    // A small world: the grid is rebuilt with every scene destroyed, and
    // entities outside it are kept all the same.
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-400, -25, -400, 1), Vector(400, 200, 400, 1)), 40.0f);
    FileSystem::MountDirectory("templates", FUZZ_DATA_DIR "/Templates");
    TemplateRegistry::Load(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t liveBefore = gEntityManager.GetLiveCount();
    SequenceBlockReader sequences;
    BinarySceneStats stats;
    const bool read = BinaryScene::Read(gEntityManager, data, uint32_t(size),
                                        BINARYSCENELOAD_WALKMAP | BINARYSCENELOAD_SEQUENCES, 0, &sequences, &stats);
    if (read) {
        FUZZ_CHECK(stats.entitiesCreated <= stats.entityRecords);
        if (const auto* map = static_cast<const WalkMap*>(gEntityManager.GetWalkMap()))
            SearchWalkMap(*map);
    } else {
        FUZZ_CHECK(gEntityManager.GetLiveCount() == liveBefore);
    }
    gEntityManager.DestroyScene();
    TriggerTracking::Shutdown();
    return 0;
}
