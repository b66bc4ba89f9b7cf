#pragma once
// AnimationBuffer: the per-step scratch ring from which mesh code takes
// short-lived data (skinned collision vertices, matrices). One block, sized
// once at engine start-up from "Animation buffer KB"; every engine update
// step starts it over (NewStep), so nothing taken from it survives a step.
//
// Regions come with a generation number. A user keeps the generation next to
// the address it got and reuses the data only while the buffer's generation
// is still the same: a new step, or a wrap inside a step, bumps it and so
// invalidates every region handed out before.
//
// Application thread only, within an engine update step.

#include <cstdint>

class AnimationBuffer {
public:
    static constexpr uint32_t kAlignment = 16;

    AnimationBuffer() = default;
    ~AnimationBuffer() { Release(); }
    AnimationBuffer(const AnimationBuffer&) = delete;
    AnimationBuffer& operator=(const AnimationBuffer&) = delete;

    // Allocates the block when there is none yet (nothing for 0 bytes) and
    // starts at offset 0. A second call keeps the first block.
    void Init(uint32_t bytes);
    // Frees the block; capacity 0.
    void Release();
    // Start of an engine update step: offset 0, generation + 1.
    void NewStep();

    // A 16-byte aligned region of at least bytes (rounded up to 16) and the
    // generation it belongs to. False when the rounded size exceeds the whole
    // buffer (or there is none); the caller then works without cached data.
    bool Allocate(uint32_t bytes, void*& address, uint32_t& generation);

    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetOffset() const { return offset_; }
    uint32_t GetGeneration() const { return generation_; }

private:
    uint8_t* block_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t offset_ = 0;
    uint32_t generation_ = 0;
};

// The engine's buffer (engine start-up Init, every update step NewStep).
extern AnimationBuffer gAnimationBuffer;
