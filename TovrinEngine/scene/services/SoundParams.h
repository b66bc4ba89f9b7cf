#pragma once
// The play parameters of one sound (48 bytes; the script class
// SoundParamWrapper). Entities pass them with their play commands to the
// sound thread, which copies them into the voice.

#include <cstdint>

struct SoundParams {
    enum : uint32_t {
        FLAG_STREAMED = 1,  // a streamed voice instead of a regular one
    };

    uint32_t Flags = 0;
    uint32_t Class = 0;
    float Volume = 1.0f;
    float FrequencyRatio = 1.0f;
    int32_t Channel = 0;
    uint32_t LoopCount = 1;
    float FullVolumeRange = 3.0f;
    float ZeroVolumeRange = 0.0f;
    float StereoSoundChannelDistance = 1.0f;
    float DopplerFactor = 0.0f;
    float StartDelay = 0.0f;
    uint32_t StreamingBufferSize = 65536;

    // The defaults above (SoundParamWrapper::LoadDefaults).
    void LoadDefaults() { *this = SoundParams(); }

    // The engine's default record (scripts read it as SoundParamWrapper.DEFAULT).
    static const SoundParams DEFAULT;
};

inline const SoundParams SoundParams::DEFAULT{};

static_assert(sizeof(SoundParams) == 48, "the play parameters are 48 bytes on every side of the sound thread");
