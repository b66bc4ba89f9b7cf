/*
 * Splits a localised text at its line feeds and fades one part at a time into a UI text element.
 * Start looks the text up, records where the parts begin and shows the first; Update then turns
 * the elapsed time into a part number and calls ShowPart when it changes. The parts are pointers
 * into the string manager's text, so that text must stay loaded while parts are shown.
 */
#include "core/localisation/GameStringPartitioner.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"

bool GameStringPartitioner::Start(const char* stringId, PartitionedTextElement* element, float duration)
{
    if (!stringId || !element)
        return false;
    const char16_t* text = strings_ ? strings_->GetString(stringId, LANGUAGE_NONE, &speaker_, true) : nullptr;
    if (!text) {
        // Callers go on as after a started text (their subtitles simply stay
        // empty); nothing of an earlier text is shown by later updates.
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ASSETS, "stringId %s is empty!", stringId);
        parts_.Clear();
        currentPart_ = -1;
        return true;
    }
    parts_.Clear();
    parts_.Add(text);
    // A feed that ends the text starts no part: two lines that each end in a feed give two parts.
    for (const char16_t* unit = text; *unit; ++unit)
        if (*unit == u'\n' && unit[1] != 0)
            parts_.Add(unit + 1);
    // A duration of zero shows every part at once in turn; never divide by it.
    secondsPerPart_ = duration > 0.0f ? duration / float(parts_.Count()) : 0.0f;
    element_ = element;
    ShowPart(0);
    currentPart_ = 0;
    return true;
}

void GameStringPartitioner::ShowPart(int index)
{
    const char16_t* start = parts_[index];
    int length = 0;
    if (index + 1 < parts_.Count()) {
        // The minus one leaves out the line feed before the next part.
        length = int(parts_[index + 1] - start) - 1;
    } else {
        while (start[length])
            ++length;
    }
    if (length > kMaxPartUnits)
        length = kMaxPartUnits;
    char16_t copy[kMaxPartUnits + 1];
    for (int i = 0; i < length; ++i)
        copy[i] = start[i];
    copy[length] = 0;
    element_->RemoveAllActions(-1);
    element_->SetTextSmooth(fadeTime_, copy);
}

void GameStringPartitioner::Update(float time)
{
    if (currentPart_ == -1 || !element_ || parts_.IsEmpty())
        return;
    if (secondsPerPart_ <= 0.0f) {
        currentPart_ = -1;
        return;
    }
    // Six seconds over three parts give 2 each, so time 4.5 yields ratio 2.25 and part 2. A jump
    // in time goes straight to the part due.
    const float ratio = time / secondsPerPart_;
    const uint32_t index = ratio > 0.0f ? uint32_t(ratio) : 0u;
    if (int64_t(index) == currentPart_)
        return;
    if (index >= uint32_t(parts_.Count())) {
        currentPart_ = -1;
        return;
    }
    ShowPart(int(index));
    currentPart_ = int(index);
}

void GameStringPartitioner::Clear()
{
    if (!element_)
        return;
    element_->RemoveAllActions(-1);
    element_->SetTextSmooth(fadeTime_, nullptr);
}
