/*
 * Keeps one identifier and one tracking flag for the whole process; Current gives the text only
 * while it is non-empty and the flag is true.
 */
#include "platform/services/AdvertisingIdentifier.h"

namespace {

std::string gIdentifier;
bool gTrackingEnabled = false;

}  // namespace

namespace AdvertisingIdentifier {

std::optional<std::string> Current()
{
    if (gIdentifier.empty() || !gTrackingEnabled)
        return std::nullopt;
    return gIdentifier;
}

void Set(const std::string& identifier, bool trackingEnabled)
{
    gIdentifier = identifier;
    gTrackingEnabled = trackingEnabled;
}

}  // namespace AdvertisingIdentifier
