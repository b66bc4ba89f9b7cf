#pragma once
// The phone's location service: where the device is, and location managers
// that report it while they are updating.
//
// The device's position is a file, "<device>/Location/Position.json"
// ({"latitude": 48.85661, "longitude": 2.35222}): without it (or with one
// that does not read) location services are off and no manager reports
// anything. The launch sets it from its setting (SetFromSetting: "LAT,LON",
// or empty for none); a test moves the device with SetDevicePosition, and
// every manager that is updating reports the new position on the main
// queue (a second process sharing the device folder sees it at its next start).
//
// A manager reports the device's position once when it starts updating (on
// the main queue, after the call returns) and again at every move until it
// stops; a stopped or destroyed manager reports nothing more.
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct LocationPosition {
    double latitude = 0.0;   // degrees, -90 to 90
    double longitude = 0.0;  // degrees, -180 to 180
};

namespace LocationService {

// "<device>/Location/Position.json".
std::string PositionFilePath();
// The device's position; nothing while location services are off.
std::optional<LocationPosition> DevicePosition();
// The position a position file's bytes hold; nothing for any other bytes.
std::optional<LocationPosition> PositionFromBytes(const std::string& bytes);
bool LocationServicesEnabled();
// Moves the device (nothing: location services off) and tells the managers
// that are updating; false (nothing changed) for a position out of range or
// a file that cannot be written.
bool SetDevicePosition(const std::optional<LocationPosition>& position);
// The launch setting: "LAT,LON" (decimal degrees) or empty for none. False
// (logged by its name, never changing the device) for other text.
bool SetFromSetting(const std::string& text);
// "LAT,LON" as the setting writes it; false for other text.
bool ParseSetting(const std::string& text, std::optional<LocationPosition>& position);

}  // namespace LocationService

class LocationManager {
public:
    using Handler = std::function<void(const LocationPosition&)>;

    // desiredAccuracyMetres: how close the reports need to be (the stand-in
    // reports the device's position as it is).
    LocationManager(double desiredAccuracyMetres, Handler onLocation);
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void StartUpdatingLocation();
    void StopUpdatingLocation();
    bool IsUpdating() const { return updating_; }
    double DesiredAccuracy() const { return desiredAccuracy_; }
    // How many times updating was started and stopped (tests).
    int StartCount() const { return starts_; }
    int StopCount() const { return stops_; }

    // The managers that are updating hear of a move (SetDevicePosition).
    static void DeviceMoved();

private:
    void Report();

    double desiredAccuracy_;
    Handler onLocation_;
    bool updating_ = false;
    int starts_ = 0;
    int stops_ = 0;
    // Lets a queued report know the manager is still there.
    std::shared_ptr<LocationManager*> self_;
};
