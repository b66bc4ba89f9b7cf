// Speed of the math records' hot paths. Each engine operation runs next to a
// plain reference written the obvious way (loops over float arrays), so the
// printed ratio shows what the engine's layout and code buy: matrix product,
// point transform, the frustum test over a frame's worth of boxes, and the
// oriented-box overlap test.
//
// Findings that shaped the code: the compiler already turns the Vector
// operators of the matrix product and the transforms into four-lane code (a
// hand-written SSE product measured the same), so those stay scalar, and
// inline, since a call per product costs as much as the product; the
// frustum test gained about threefold from testing all six planes on four
// lanes with one branch, so it alone is written with SSE.

#include "core/math/BoundingBox4.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/RandomGenerator.h"
#include "core/math/Vector.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kCount = 4096;

struct Scene {
    std::vector<Matrix> matrices;
    std::vector<Vector> points;
    std::vector<BoundingBox4> boxes;
    Frustum frustum;

    Scene()
    {
        RandomGenerator random;
        random.SetState(1234);
        auto draw = [&](float range) { return (random.DrawFloat() * 2.0f - 1.0f) * range; };
        for (int i = 0; i < kCount; ++i) {
            Matrix m;
            m.LoadComplexTransformation(Vector(draw(50), draw(5), draw(50), 1),
                                        Vector(draw(180), draw(180), draw(180), 0), Vector(1, 1, 1, 0));
            matrices.push_back(m);
            points.push_back(Vector(draw(100), draw(100), draw(100), 1));
            const Vector c(draw(100), draw(10), draw(100), 1);
            boxes.push_back(BoundingBox4(c - Vector(1, 1, 1, 0), c + Vector(1, 1, 1, 0)));
        }
        Matrix view, projection, viewProjection;
        view.LoadLookAtLH(Vector(0, 30, -60, 1), Vector(0, 0, 0, 1), Vector(0, 1, 0, 0));
        projection.LoadPerspectiveFovLH(60.0f, 1.5f, 1.0f, 200.0f);
        viewProjection.Mul(projection, view);
        frustum.Build(viewProjection);
    }
};

const Scene& TheScene()
{
    static const Scene scene;
    return scene;
}

// --- references -------------------------------------------------------------------

void ReferenceProduct(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = sum;
        }
}

void ReferenceTransform(const float* p, const float* m, float* out)
{
    for (int j = 0; j < 4; ++j) {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += p[i] * m[i * 4 + j];
        out[j] = sum;
    }
}

int ReferenceFrustum(const float* box, const float (*planes)[4])
{
    for (int p = 0; p < 6; ++p) {
        float value = 0.0f;
        for (int lane = 0; lane < 4; ++lane)
            value += (planes[p][lane] > 0.0f ? box[4 + lane] : box[lane]) * planes[p][lane];
        if (value < 0.0f)
            return 0;
    }
    return 1;
}

// --- matrix product -----------------------------------------------------------------

void BM_EngineMatrixMul(benchmark::State& state)
{
    const Scene& scene = TheScene();
    Matrix accumulated = Matrix::ONE;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Matrix m;
            m.Mul(scene.matrices[size_t(i)], accumulated);
            accumulated = m;
            accumulated.v[3] = Vector(0, 0, 0, 1);  // keep the values bounded
        }
        benchmark::DoNotOptimize(accumulated);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EngineMatrixMul);

void BM_ReferenceMatrixMul(benchmark::State& state)
{
    const Scene& scene = TheScene();
    Matrix accumulated = Matrix::ONE;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Matrix m;
            ReferenceProduct(reinterpret_cast<const float*>(&accumulated),
                             reinterpret_cast<const float*>(&scene.matrices[size_t(i)]), reinterpret_cast<float*>(&m));
            accumulated = m;
            accumulated.v[3] = Vector(0, 0, 0, 1);
        }
        benchmark::DoNotOptimize(accumulated);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceMatrixMul);

// --- point transform ----------------------------------------------------------------

void BM_EngineTransform(benchmark::State& state)
{
    const Scene& scene = TheScene();
    std::vector<Vector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Vector p = scene.points[size_t(i)];
            p.Transform(scene.matrices[size_t(i)]);
            out[size_t(i)] = p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EngineTransform);

void BM_ReferenceTransform(benchmark::State& state)
{
    const Scene& scene = TheScene();
    std::vector<Vector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            ReferenceTransform(reinterpret_cast<const float*>(&scene.points[size_t(i)]),
                               reinterpret_cast<const float*>(&scene.matrices[size_t(i)]),
                               reinterpret_cast<float*>(&out[size_t(i)]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceTransform);

// --- frustum test ---------------------------------------------------------------------

void BM_EngineFrustum(benchmark::State& state)
{
    const Scene& scene = TheScene();
    for (auto _ : state) {
        int inside = 0;
        for (const BoundingBox4& box : scene.boxes)
            inside += box.TestFrustum(scene.frustum.Planes);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EngineFrustum);

void BM_ReferenceFrustum(benchmark::State& state)
{
    const Scene& scene = TheScene();
    for (auto _ : state) {
        int inside = 0;
        for (const BoundingBox4& box : scene.boxes)
            inside += ReferenceFrustum(reinterpret_cast<const float*>(&box),
                                       reinterpret_cast<const float(*)[4]>(scene.frustum.Planes));
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReferenceFrustum);

// --- oriented-box overlap (no reference: the engine's only form) -------------------------

void BM_EngineOrientedBoxOverlap(benchmark::State& state)
{
    const Scene& scene = TheScene();
    const BoundingBox4 unit(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i + 1 < kCount; ++i)
            hits += unit.CollidesWithOtherBox3D(scene.matrices[size_t(i)], unit, scene.matrices[size_t(i + 1)]);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(BM_EngineOrientedBoxOverlap);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"BM_EngineMatrixMul", "BM_ReferenceMatrixMul", "(for reference)"},
                                       {"BM_EngineTransform", "BM_ReferenceTransform", "(for reference)"},
                                       {"BM_EngineFrustum", "BM_ReferenceFrustum", "(for reference)"},
                                   });
}
