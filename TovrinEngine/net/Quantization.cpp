/*
 * Turns positions and scales into 16-bit fractions of a range, and animation states into bytes,
 * and back again. Position records hold only fractions of the world box, so they decode correctly
 * only against the same box they were packed with. Out-of-range input is clamped rather than
 * refused, and atomic flags limit the error messages while several threads quantise.
 */
#include "net/Quantization.h"

#include "core/base/GameConsole.h"

#include <atomic>

namespace {

constexpr int kChannel = CHANNEL_NET;

Vector gWorldMin(-1000.0f, -1000.0f, -1000.0f, 1.0f);
Vector gWorldMax(1000.0f, 200.0f, 1000.0f, 1.0f);

std::atomic<bool> gWarnedXZ{false};
std::atomic<bool> gWarnedY{false};
std::atomic<bool> gWarnedXYZ{false};
std::atomic<bool> gWarnedScale{false};

bool Outside(float c, float minimum, float maximum)
{
    // Written as a negated test so that NaN, which fails both comparisons, counts as outside.
    return !(c >= minimum && c <= maximum);
}

// Clamped into [minimum, maximum]; NaN goes to the minimum.
uint16_t Quantize(float c, float minimum, float maximum)
{
    if (!(c >= minimum))
        c = minimum;
    if (c > maximum)
        c = maximum;
    const float range = maximum - minimum;
    // A box with no extent on this axis would divide by zero; code 0 decodes to its minimum.
    if (!(range > 0.0f))
        return 0;
    // Adding 0.5 before the cut rounds to the nearest step. In a range of -1000 to 1000, 0 gives
    // 32768, which decodes to about 0.015, half a step off.
    const double q = double(c - minimum) * 65535.0 / double(range) + 0.5;
    return q >= 65535.0 ? uint16_t(65535) : uint16_t(q);
}

float Dequantize(uint16_t u, float minimum, float maximum)
{
    return minimum + float(u) * (maximum - minimum) / 65535.0f;
}

// True the first time only.
bool FirstTime(std::atomic<bool>& warned)
{
    // The exchange reads and sets in one step, so of two threads arriving together only one logs.
    return !warned.exchange(true);
}

}  // namespace

namespace quantization {

void SetWorldBox(const Vector& minimum, const Vector& maximum)
{
    gWorldMin = Vector(minimum.x, minimum.y, minimum.z, 1.0f);
    // A maximum y of 350 becomes 200, while 120 stays 120. The box is plain data without a lock,
    // so it must be in place before other threads quantise.
    gWorldMax = Vector(maximum.x, maximum.y > 200.0f ? 200.0f : maximum.y, maximum.z, 1.0f);
}

Vector GetWorldMin()
{
    return gWorldMin;
}
Vector GetWorldMax()
{
    return gWorldMax;
}

void ResetOutOfBoxWarnings()
{
    gWarnedXZ = false;
    gWarnedY = false;
    gWarnedXYZ = false;
    gWarnedScale = false;
}

}  // namespace quantization

void QuantizePosXZ(const Vector& position, PositionRecord& out)
{
    // FirstTime comes last, so positions inside the box do not use up the one message. out.y is
    // left alone; QuantizePosY fills it.
    if ((Outside(position.x, gWorldMin.x, gWorldMax.x) || Outside(position.z, gWorldMin.z, gWorldMax.z)) &&
        FirstTime(gWarnedXZ))
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Vector posXZ out of bounds: %f %f", double(position.x),
                        double(position.z));
    out.x = Quantize(position.x, gWorldMin.x, gWorldMax.x);
    out.z = Quantize(position.z, gWorldMin.z, gWorldMax.z);
}

void QuantizePosY(float y, PositionRecord& out)
{
    if (Outside(y, gWorldMin.y, gWorldMax.y) && FirstTime(gWarnedY))
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Vector posY out of bounds: %f", double(y));
    out.y = Quantize(y, gWorldMin.y, gWorldMax.y);
}

void QuantizePosXYZ(const Vector& position, PositionRecord& out)
{
    if ((Outside(position.x, gWorldMin.x, gWorldMax.x) || Outside(position.y, gWorldMin.y, gWorldMax.y) ||
         Outside(position.z, gWorldMin.z, gWorldMax.z)) &&
        FirstTime(gWarnedXYZ))
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Vector posXYZ out of bounds: %f %f %f", double(position.x),
                        double(position.y), double(position.z));
    out.x = Quantize(position.x, gWorldMin.x, gWorldMax.x);
    out.y = Quantize(position.y, gWorldMin.y, gWorldMax.y);
    out.z = Quantize(position.z, gWorldMin.z, gWorldMax.z);
}

float DequantizePosY(const PositionRecord& record)
{
    return Dequantize(record.y, gWorldMin.y, gWorldMax.y);
}

Vector DequantizePosXZ(const PositionRecord& record)
{
    return Vector(Dequantize(record.x, gWorldMin.x, gWorldMax.x), 0.0f, Dequantize(record.z, gWorldMin.z, gWorldMax.z),
                  1.0f);
}

Vector DequantizePosXYZ(const PositionRecord& record)
{
    return Vector(Dequantize(record.x, gWorldMin.x, gWorldMax.x), Dequantize(record.y, gWorldMin.y, gWorldMax.y),
                  Dequantize(record.z, gWorldMin.z, gWorldMax.z), 1.0f);
}

void QuantizeScale(const Vector& scale, ScaleRecord& out)
{
    const float limit = quantization::kMaxScale;
    // NaN and negative scales pass this test unlogged and are stored as 0.
    if ((scale.x > limit || scale.y > limit || scale.z > limit) && FirstTime(gWarnedScale))
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Scale vec out of bounds: %f %f %f", double(scale.x), double(scale.y),
                        double(scale.z));
    out.x = Quantize(scale.x, 0.0f, limit);
    out.y = Quantize(scale.y, 0.0f, limit);
    out.z = Quantize(scale.z, 0.0f, limit);
}

Vector DequantizeScale(const ScaleRecord& record)
{
    // The 200 must match kMaxScale. The largest product, 13107000, is below 2^24, so its
    // conversion to float is exact. A scale of 1 is stored as 328 and returns as about 1.001.
    return Vector(float(uint32_t(record.x) * 200u) / 65535.0f, float(uint32_t(record.y) * 200u) / 65535.0f,
                  float(uint32_t(record.z) * 200u) / 65535.0f, 1.0f);
}

namespace {
uint8_t UnitByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}
}  // namespace

void PackAnimStateShort(const AnimState& state, AnimStateRecord& out)
{
    // Seven bits hold the index, so "none" (255) is stored as 127, and indexes 0 to 126 come back
    // unchanged. Index 5 with the flag set gives 0x85.
    out.bytes[0] = uint8_t((state.index & 0x7F) | (state.flag ? 0x80 : 0));
    out.bytes[1] = UnitByte(state.progress);
}

void PackAnimState(const AnimState& state, float weight, AnimStateRecord& out)
{
    PackAnimStateShort(state, out);
    out.bytes[2] = UnitByte(weight);
}

void UnpackAnimState(const AnimStateRecord& record, AnimState& state, float& weight)
{
    // Byte 2 is read even for a short record, so there the weight is only what the caller left in
    // that byte.
    state.flag = (record.bytes[0] >> 7) != 0;
    state.index = (record.bytes[0] & 0x7F) == 0x7F ? quantization::kNoAnimation : uint8_t(record.bytes[0] & 0x7F);
    state.progress = float(record.bytes[1]) / 255.0f;
    weight = float(record.bytes[2]) / 255.0f;
}
