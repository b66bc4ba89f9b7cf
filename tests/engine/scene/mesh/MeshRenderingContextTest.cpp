// The mesh render object without a renderer (its commands apply at once):
// geometry, palettes of every size and the outline flags.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "render/mesh/MeshRenderData.h"
#include "scene/mesh/MeshRenderingContext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meshtest;

namespace {

// Identity matrices that carry their own index in one element, so a matrix that is lost, repeated
// or put in the wrong place shows up by its value.
std::vector<Matrix3x4> Palette(uint32_t count)
{
    std::vector<Matrix3x4> palette(count, Matrix3x4::ONE);
    for (uint32_t i = 0; i < count; ++i)
        palette[i].v[0].w = float(i);
    return palette;
}

TEST(MeshRenderingContextTest, WithoutGeometryNothingIsDrawnAndNoFlagIsSet)
{
    // The object is given up through Release and not deleted, here and in the tests below.
    auto* object = new MeshRenderingContext(1, nullptr, 0, nullptr, 0, Vector(1, 1, 1, 1));
    EXPECT_EQ(object->GetGeometry(), nullptr);
    EXPECT_EQ(object->GetOutlineFlags(0), 0u);
    EXPECT_EQ(object->DrawOutline(Matrix::ONE, 0), 0u);
    EXPECT_EQ(object->GetMeshConstructionFlags() & kMeshRenderObjectFlag, 0u);
    object->Draw(Matrix::ONE, nullptr, 0, 0, 0);  // no geometry, no renderer: nothing happens
    object->Release();
}

TEST(MeshRenderingContextTest, TheGeometrysSixthFlagByteSetsTheObjectFlag)
{
    // The object keeps this address, as GetGeometry shows, so the local geometry has to outlive
    // it; Release runs before the scope ends.
    MeshRenderData geometry;
    geometry.SetFlagByte(MESHFLAGBYTE_RENDER_OBJECT, 1);
    MeshPreset& preset = geometry.Presets().AddDefault();
    // Bit 3 makes the expected mask 8, a value that neither a zero default nor a plain preset
    // index would produce.
    preset.groupMask = 1u << 3;
    auto* object = new MeshRenderingContext(1, nullptr, 0, &geometry, 0, Vector(0.5f, 1, 1, 1));
    EXPECT_EQ(object->GetGeometry(), &geometry);
    EXPECT_NE(object->GetMeshConstructionFlags() & kMeshRenderObjectFlag, 0u);
    EXPECT_EQ(object->GetOutlineFlags(0), 1u << 3);
    EXPECT_EQ(object->GetLocalColor(), Vector(0.5f, 1, 1, 1));
    object->PostShaderPreset(4);
    EXPECT_EQ(object->GetOutlineFlags(0), 0u);  // out of range
    object->Release();
}

TEST(MeshRenderingContextTest, PalettesAreReallocatedOnlyWhenTheirSizeChanges)
{
    auto* object = new MeshRenderingContext(1, nullptr, 0, nullptr, 0, Vector(1, 1, 1, 1));
    std::vector<Matrix3x4> palette = Palette(3);
    object->PostPalette(palette.data(), 3);
    EXPECT_EQ(object->GetPaletteCount(), 3u);
    // The baseline is taken after the first post, so whatever that one allocated does not count.
    const uint32_t allocations = object->GetPaletteAllocations();
    // The stored matrix held 2 here. Reading 42 back while the allocation count stands still shows
    // that the second post refilled the existing memory.
    palette[2].v[0].w = 42.0f;
    object->PostPalette(palette.data(), 3);
    EXPECT_EQ(object->GetPaletteAllocations(), allocations);
    EXPECT_EQ(object->GetPalette()[2].v[0].w, 42.0f);
    // An empty palette drops the storage too: the pointer reads null afterwards, not just the
    // count 0.
    object->PostPalette(nullptr, 0);
    EXPECT_EQ(object->GetPaletteCount(), 0u);
    EXPECT_EQ(object->GetPalette(), nullptr);
    object->Release();
}

TEST(MeshRenderingContextTest, APaletteLargerThanOneBatchArrivesWhole)
{
    // Two full batches and a remainder of 5, so the palette needs three commands and the last one
    // is only partly filled.
    const uint32_t count = MeshRenderingContext::kMaxPaletteBonesPerCommand * 2 + 5;
    auto* object = new MeshRenderingContext(1, nullptr, 0, nullptr, 0, Vector(1, 1, 1, 1));
    const std::vector<Matrix3x4> palette = Palette(count);
    object->PostPalette(palette.data(), count);
    // Asserted, because the loop below indexes the stored palette up to this count.
    ASSERT_EQ(object->GetPaletteCount(), count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(object->GetPalette()[i].v[0].w, float(i)) << i;
    // The batches fill one allocation made for the whole count; one allocation per batch would
    // give 3.
    EXPECT_EQ(object->GetPaletteAllocations(), 1u);
    object->Release();
}

}  // namespace
