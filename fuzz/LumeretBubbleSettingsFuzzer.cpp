// The bubble settings file of the offers GUI's theme ("data/iphone/bubble.json")
// as the GUI reads it, with the entries it adds for one release, as the plain
// bubble places itself from them.
//
// Oracles: a file that reads is a dictionary; the bubble's diameter lies
// within its bounds, and its place, course and corner target are finite.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/bubble/OffersGUI.h"
#include "publisher_sdk/offers/bubble/PlainBubbleNode.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::optional<BubbleDictionary> settings = OffersGUI::OfferInitialisationDataFromBytes(bytes);
    if (!settings)
        return 0;
    FUZZ_CHECK(settings->is_object());
    for (const bool release : {false, true}) {
        BubbleDictionary bubble = *settings;
        if (release) {
            bubble["introDelayTime"] = 0.5;
            bubble["sizeScaleFactor"] = 1.0;
            bubble["cornerOffsetScaleFactor"] = 1.0;
            bubble["index"] = 0;
        }
        const PlainBubbleNode::Placement placement = PlainBubbleNode::ReadPlacement(bubble);
        FUZZ_CHECK(placement.diameter >= PlainBubbleNode::kMinDiameter &&
                   placement.diameter <= PlainBubbleNode::kMaxDiameter);
        FUZZ_CHECK(placement.corner <= 3);
        for (const float value : {placement.position.x, placement.position.y, placement.direction.x,
                                  placement.direction.y, placement.cornerTarget.x, placement.cornerTarget.y})
            FUZZ_CHECK(std::isfinite(value));
    }
    return 0;
}
