#pragma once
// Shows a long localised text on a UI text element one line at a time over a
// given duration (subtitles): each line feed starts a new part, and every
// part gets an equal share of the time. Application thread only.

#include "core/containers/DynArray.h"

#include <cstdint>

// What the partitioner needs of a UI text element.
class PartitionedTextElement {
public:
    virtual ~PartitionedTextElement() = default;
    // Removes the element's queued actions of a channel (-1: all channels).
    virtual void RemoveAllActions(int channel) = 0;
    // Replaces the text with a fade of the given seconds; null clears it.
    virtual void SetTextSmooth(float fadeSeconds, const char16_t* text) = 0;
};

class StringManager;

class GameStringPartitioner {
public:
    static constexpr int kMaxPartUnits = 2047;

    explicit GameStringPartitioner(StringManager* strings) : strings_(strings) {}

    // Splits the string's text in the text language into lines and shows the
    // first. False when the id or the element is missing; a string without
    // text is warned about and answers true with nothing to show.
    bool Start(const char* stringId, PartitionedTextElement* element, float duration);
    // Shows the line due at time (seconds since Start); after the last line's
    // time the partitioner finishes and the last line stays.
    void Update(float time);
    // Clears the element's text.
    void Clear();

    void SetTextFadeTime(float seconds) { fadeTime_ = seconds; }
    const char* GetSpeaker() const { return speaker_; }
    int GetCurrentPart() const { return currentPart_; }
    int GetPartCount() const { return parts_.Count(); }

private:
    void ShowPart(int index);

    StringManager* strings_;
    DynArray<const char16_t*> parts_;
    int currentPart_ = 0;
    float secondsPerPart_ = 1.0f;
    float fadeTime_ = 0.3f;
    PartitionedTextElement* element_ = nullptr;
    const char* speaker_ = nullptr;
};
