// The CPU side of the scene's effects per frame: collecting a full list of
// fake shadows (blob and projected quads), marking the outline grid for many
// outlined objects, and ordering a full instanced batch into runs.

#include "render/TovrinRenderer.h"
#include "render/effects/FakeShadows.h"
#include "render/effects/Postprocess.h"
#include "render/mesh/InstancedDrawBatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Each benchmark prepares its objects before the timed loop, then rebuilds one result from the
// start in every pass. The shadow batch and the outline grid are cleared and refilled in place,
// while the draw records are copied and sorted. The 64 shadows share one description, bone and
// sun, and differ only in world position.
void FakeShadowsCollect(benchmark::State& state)
{
    auto batch = std::make_unique<FakeShadowBatch>();
    FakeShadowDescription description = FakeShadowDescription::ForFootprint(2.0f, 3.0f, 0.0f, 0.0f);
    description.shadowBone = 0;
    description.sourcePoint = Vector(0, 2, 0, 1);
    description.maxDistance = 4.0f;
    const Matrix3x4 bone = Matrix3x4::ONE;
    const Vector sun(0.5f, -0.7f, 0.5f, 0.0f);
    for (auto _ : state) {
        batch->Clear();
        for (int i = 0; i < 64; ++i) {
            Matrix world = Matrix::ONE;
            world.v[3] = Vector(float(i), 0, float(i % 8), 1);
            batch->AddShadowWithSun(world, Matrix::ONE, &bone, 1, description, sun);
        }
        benchmark::DoNotOptimize(batch->GetCount(0));
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(FakeShadowsCollect);

void OutlineGridMarking(benchmark::State& state)
{
    TovrinRenderer renderer;  // not started: its identity camera projects the boxes
    auto grid = std::make_unique<Postprocess>();
    const int objects = int(state.range(0));
    for (auto _ : state) {
        grid->ClearOutlineCells();
        for (int i = 0; i < objects; ++i) {
            // Boxes start 1/16 apart in rows of 32 and are 0.1 wide, so neighbours overlap. Object
            // 33 starts at (-0.9375, -0.9375); 64 objects fill two rows, 1024 all 32.
            const float x = float(i % 32) / 16.0f - 1.0f;
            const float y = float(i / 32 % 32) / 16.0f - 1.0f;
            grid->MarkOutlineCells(renderer, BoundingBox4(Vector(x, y, 0.5f, 1), Vector(x + 0.1f, y + 0.1f, 0.6f, 1)),
                                   Matrix::ONE, 2);
        }
        grid->BuildOutlineIndices();
        benchmark::DoNotOptimize(grid->GetIndexCount());
    }
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(OutlineGridMarking)->Arg(64)->Arg(1024);

void InstancedBatchOrdering(benchmark::State& state)
{
    std::vector<InstancedDrawBatch::Record> records(InstancedDrawBatch::kCapacity);
    for (size_t i = 0; i < records.size(); ++i) {
        // Made-up addresses serve as 24 distinct mesh keys and must not be dereferenced. Record 1
        // gets 0x18000 and record 2 gets 0x17000, so equal meshes start out scattered.
        records[i].mesh = reinterpret_cast<MeshRenderData*>(uintptr_t(0x1000 * (1 + (i * 7919) % 24)));
        records[i].preset = uint32_t(i % 2);
        records[i].mirrored = uint8_t(i % 3 == 0);
    }
    for (auto _ : state) {
        // Sorts a new copy each time, since a list already in order would be different work; the
        // copy is timed too.
        std::vector<InstancedDrawBatch::Record> sorted = records;
        std::stable_sort(sorted.begin(), sorted.end(), InstancedDrawBatch::DrawsBefore);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(InstancedBatchOrdering);

}  // namespace
