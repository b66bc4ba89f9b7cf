// Faults the fuzz targets (fuzz/) found in loaders, one test each: the
// smallest input that showed the fault and the behaviour the loader owes it.
// The inputs themselves are also kept in fuzz/regressions/<target>/ and
// replayed through the targets by the fuzz.replay.* tests.

#include "core/config/GameConfig.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "render/scene/SceneParameterValues.h"
#include "render/scene/SceneParametersRenderObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string PayloadOf(const RTTIPropertiesBase& object)
{
    std::string bytes(object.SerializeToBuffer(nullptr, 0), '\0');
    object.SerializeToBuffer(reinterpret_cast<uint8_t*>(bytes.data()), 0);
    return bytes;
}

// Solid form: u32 size, then the payload.
bool ReadSolid(RTTIPropertiesBase& object, const std::string& payload, uint32_t flags)
{
    std::string form(4, '\0');
    const uint32_t size = uint32_t(payload.size());
    std::memcpy(form.data(), &size, 4);
    form += payload;
    FileReader reader(new MemoryInputStream(form.data(), uint32_t(form.size())));
    return SolidDeserializeFromFileReader(object, reader, flags);
}

// A rejected payload read with the swap flag (which readers ignore) put the
// object back from a copy written byte-swapped: 800 came back as 0x20030000.
TEST(LoaderRegressionTest, RejectedReadWithSwapFlagRestoresTheValuesUnswapped)
{
    GameConfig settings;
    const std::string before = PayloadOf(settings);
    EXPECT_FALSE(ReadSolid(settings, std::string(1, '\x10'), SERIALIZEFLAG_SWAP_BYTES));
    EXPECT_EQ(settings.GetWindowWidth(), 800u);
    EXPECT_EQ(PayloadOf(settings), before);
}

// A template's "RGB shift scale curve length" was taken off the running time
// one length at a time when baking the curve: a tiny length (a binary
// template gave 1e-30) never finished.
TEST(LoaderRegressionTest, TinyRgbShiftCurveLengthBakesAtOnce)
{
    SceneParameterValues values;
    values.rgbShiftScaleCurve.SetConstant(Vector(0.5f, 0, 0, 0));
    values.rgbShiftScaleCurveLength = 1.0e-30f;
    SceneParametersRenderObject object;
    object.CopyFromTemplate(values, 0);
    for (float shift : object.rgbShift)
        EXPECT_TRUE(std::isfinite(shift));
}

}  // namespace
