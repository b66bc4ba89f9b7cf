#pragma once
// The quantisers that pack positions, scales and animation states of
// replicated entities into a few bytes.
//
// Positions are quantised inside the world box (the scene's sector-grid box,
// maximum y clamped to 200), each component to 16 bits: trunc((c - min) *
// 65535 / (max - min) + 0.5); decoded as min + u * (max - min) / 65535. A
// component outside the box is clamped to it: the first such position of each
// quantiser is logged (an error on channel 7), later ones are not, so a
// runaway entity cannot flood the log. Scales go to 16 bits over 0 to 200;
// above 200 is clamped and logged, below 0 becomes 0.
//
// The box is set once when the scene's sector grid is built, before any
// quantiser runs; after that any thread may quantise.

#include "core/math/Vector.h"

#include <cstdint>

// 6 bytes: x, z, y (note the order).
struct PositionRecord {
    uint16_t x = 0;
    uint16_t z = 0;
    uint16_t y = 0;
};
static_assert(sizeof(PositionRecord) == 6);

// 6 bytes: x, y, z.
struct ScaleRecord {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t z = 0;
};
static_assert(sizeof(ScaleRecord) == 6);

// Byte 0: animation index in bits 0-6, flag in bit 7; byte 1: progress x 255;
// byte 2: weight x 255 (the short form has no byte 2).
struct AnimStateRecord {
    uint8_t bytes[3] = {};
};

struct AnimState {
    uint8_t index = 255;  // 255: none
    bool flag = false;
    float progress = 0.0f;
};

namespace quantization {

inline constexpr float kMaxScale = 200.0f;
inline constexpr uint8_t kNoAnimation = 255;

// The world box; before it is set the box is (-1000, -1000, -1000) to (1000, 200, 1000).
void SetWorldBox(const Vector& minimum, const Vector& maximum);
Vector GetWorldMin();
Vector GetWorldMax();
// Lets the out-of-box messages be logged once more (tests).
void ResetOutOfBoxWarnings();

}  // namespace quantization

void QuantizePosXZ(const Vector& position, PositionRecord& out);
void QuantizePosY(float y, PositionRecord& out);
void QuantizePosXYZ(const Vector& position, PositionRecord& out);
float DequantizePosY(const PositionRecord& record);
Vector DequantizePosXZ(const PositionRecord& record);
Vector DequantizePosXYZ(const PositionRecord& record);

void QuantizeScale(const Vector& scale, ScaleRecord& out);
Vector DequantizeScale(const ScaleRecord& record);

void PackAnimState(const AnimState& state, float weight, AnimStateRecord& out);
void PackAnimStateShort(const AnimState& state, AnimStateRecord& out);
void UnpackAnimState(const AnimStateRecord& record, AnimState& state, float& weight);
