// The location stand-in's outside bytes: the launch setting "Device
// location" (LocationService::ParseSetting) and the device's position file
// (LocationService::PositionFromBytes). The input's first line is the
// setting, the rest the file.
//
// Oracle: an accepted setting or file holds a finite position within
// -90..90 and -180..180.

#include "common/FuzzSupport.h"

#include "platform/services/LocationService.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

namespace {

void CheckRange(const LocationPosition& position)
{
    if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude) ||
        std::fabs(position.latitude) > 90.0 || std::fabs(position.longitude) > 180.0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string setting = input.substr(0, newline);
    const std::string file = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    std::optional<LocationPosition> position;
    if (LocationService::ParseSetting(setting, position) && position)
        CheckRange(*position);
    if (const std::optional<LocationPosition> stored = LocationService::PositionFromBytes(file))
        CheckRange(*stored);
    return 0;
}
