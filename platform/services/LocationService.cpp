/*
 * Simulates the device's location with a small JSON file and passes changes on to the managers
 * that are updating. Setting a position writes or removes the file and then calls DeviceMoved,
 * which makes each updating manager post a report to the main queue. The report reads the file
 * again when it runs, so the file is the one source of the position and must be written before the
 * managers are told. The launch setting takes the same path after being parsed.
 */
#include "platform/services/LocationService.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxPositionFileBytes = 4096;

// The managers that are updating (main thread).
std::vector<LocationManager*>& Updating()
{
    static std::vector<LocationManager*> managers;
    return managers;
}

// The limits themselves are allowed, so 90 and -180 pass.
bool InRange(const LocationPosition& position)
{
    return std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
           std::fabs(position.latitude) <= 90.0 && std::fabs(position.longitude) <= 180.0;
}

// A plain decimal number, the whole text: an optional "-", digits, and an
// optional "." with digits (no exponent, no hexadecimal, no spaces).
bool ParseNumber(const std::string& text, double& value)
{
    // The text is checked by hand first because strtod alone would also take "1e3", "0x10", "inf"
    // and leading spaces. "-33.86" passes with two digits on each side of the point; ".5", "5."
    // and "+5" fail.
    if (text.empty() || text.size() > 32)
        return false;
    size_t at = text[0] == '-' ? 1 : 0;
    size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t fraction = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            ++fraction;
        }
        if (fraction == 0)
            return false;
    }
    if (digits == 0 || at != text.size())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod follows the C locale's decimal point. Where that is a comma it stops early at the
    // ".", and the end check turns this into a failure instead of a truncated number.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

namespace LocationService {

std::string PositionFilePath()
{
    return DeviceFolder::SubFolder("Location") + "/Position.json";
}

std::optional<LocationPosition> DevicePosition()
{
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(PositionFilePath(), bytes, kMaxPositionFileBytes))
        return std::nullopt;
    return PositionFromBytes(bytes);
}

std::optional<LocationPosition> PositionFromBytes(const std::string& bytes)
{
    // Repeated here because callers can pass bytes that did not come through the size-limited
    // read.
    if (bytes.size() > kMaxPositionFileBytes)
        return std::nullopt;
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    // Presence is tested before indexing, since looking up a missing key in a const JSON object is
    // undefined behaviour. Text that doesn't parse is no object and stops at the first test. Whole
    // numbers are accepted and converted to double.
    if (!document.is_object() || !document.contains("latitude") || !document.contains("longitude") ||
        !document["latitude"].is_number() || !document["longitude"].is_number())
        return std::nullopt;
    const LocationPosition position{document["latitude"].get<double>(), document["longitude"].get<double>()};
    if (!InRange(position))
        return std::nullopt;
    return position;
}

bool LocationServicesEnabled()
{
    return DevicePosition().has_value();
}

bool SetDevicePosition(const std::optional<LocationPosition>& position)
{
    if (!position) {
        // Removal also reports failure when there was no file, so the mode check tells the two
        // apart: only a file that is still there counts as an error.
        if (!ServiceFiles::RemoveFile(PositionFilePath()) && ServiceFiles::GetMode(PositionFilePath()) >= 0)
            return false;
    } else {
        if (!InRange(*position))
            return false;
        if (!ServiceFiles::MakeFolder(DeviceFolder::SubFolder("Location"), 0700))
            return false;
        const nlohmann::json document = {{"latitude", position->latitude}, {"longitude", position->longitude}};
        if (!ServiceFiles::WriteFileAtomically(PositionFilePath(), document.dump(), 0600))
            return false;
    }
    // Runs after a removal too, but the queued reports then find no position and call no handler.
    LocationManager::DeviceMoved();
    return true;
}

bool ParseSetting(const std::string& text, std::optional<LocationPosition>& position)
{
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) {
        position.reset();
        return true;
    }
    const size_t comma = trimmed.find(',');
    // Exactly one comma is required, so "48,85,2,35" is refused rather than guessed at. "48.85661,
    // 2.35222" splits at index 8, and Trim removes the space before the second number.
    if (comma == std::string::npos || trimmed.find(',', comma + 1) != std::string::npos)
        return false;
    // Parsed into a local, so the caller's position stays unchanged when the text is refused.
    LocationPosition parsed;
    if (!ParseNumber(Trim(trimmed.substr(0, comma)), parsed.latitude) ||
        !ParseNumber(Trim(trimmed.substr(comma + 1)), parsed.longitude) || !InRange(parsed))
        return false;
    position = parsed;
    return true;
}

bool SetFromSetting(const std::string& text)
{
    std::optional<LocationPosition> position;
    if (!ParseSetting(text, position)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LocationService: the setting \"Device location\" is not \"LATITUDE,LONGITUDE\"");
        return false;
    }
    if (!SetDevicePosition(position)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LocationService: cannot write %s", PositionFilePath().c_str());
        return false;
    }
    return true;
}

}  // namespace LocationService

LocationManager::LocationManager(double desiredAccuracyMetres, Handler onLocation)
    : desiredAccuracy_(desiredAccuracyMetres), onLocation_(std::move(onLocation)),
      self_(std::make_shared<LocationManager*>(this))
{
}

LocationManager::~LocationManager()
{
    // Leaving the list keeps DeviceMoved from reaching a dead manager; clearing the shared pointer
    // does the same for reports already queued, which hold their own reference to it.
    StopUpdatingLocation();
    *self_ = nullptr;
}

void LocationManager::StartUpdatingLocation()
{
    // Counts each call, even while already updating. The list gets the manager once, but every
    // call queues another report.
    ++starts_;
    if (!updating_) {
        updating_ = true;
        Updating().push_back(this);
    }
    Report();
}

void LocationManager::StopUpdatingLocation()
{
    if (!updating_)
        return;
    ++stops_;
    updating_ = false;
    std::vector<LocationManager*>& managers = Updating();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void LocationManager::DeviceMoved()
{
    // Report only posts to the queue, so no handler runs inside this loop and the list can't
    // change under it.
    for (LocationManager* manager : Updating())
        manager->Report();
}

void LocationManager::Report()
{
    // The state and position are read when the work runs, not when it is posted. Two moves before
    // the queue runs give two calls, both with the second position, and a manager stopped in
    // between gets none.
    MainQueue::Shared().Post([self = self_] {
        LocationManager* manager = *self;
        if (!manager || !manager->updating_ || !manager->onLocation_)
            return;
        if (const std::optional<LocationPosition> position = LocationService::DevicePosition())
            manager->onLocation_(*position);
    });
}
