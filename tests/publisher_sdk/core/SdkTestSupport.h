#pragma once
// A clean SDK for each test: scratch Documents, Caches, bundle and device
// folders, a social host, a device that answers the defaults, Wi-Fi
// reachability, the debug flag on, and no SDK singleton, queued main-queue
// item or observer left from a test before.

#include "engine/core/files/TestSupport.h"

#include "publisher_sdk/core/LMValue.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

class SdkEnvironment {
public:
    explicit SdkEnvironment(const std::string& socialHost = "https://social.lumeret.test");
    ~SdkEnvironment();
    SdkEnvironment(const SdkEnvironment&) = delete;
    SdkEnvironment& operator=(const SdkEnvironment&) = delete;

    const std::string& Root() const { return scratch_.Path(); }
    std::string Documents() const { return scratch_ / "Documents"; }
    std::string Caches() const { return scratch_ / "Caches"; }
    std::string Bundle() const { return scratch_ / "Bundle"; }
    std::string Device() const { return scratch_ / "Device"; }

    // Writes "<bundle>/<theme>.lumerettheme" with the files under the root
    // folder "<root>/" (the master skin "master.ltd" included when given).
    void WriteThemePackage(const std::string& theme, const std::string& root,
                           const std::map<std::string, std::string>& files) const;
    // A package with a master skin of one entry and a "pulltab/config" skin.
    void WriteDefaultTheme(const std::string& theme) const;

    // Forgets every SDK singleton (the data store is written first).
    static void ReleaseSdk();

private:
    testsupport::ScratchFolder scratch_;
};

// The id text of an LMUniqueId value; "<none>" for any other value.
std::string UniqueIdText(const LMValue& value);

// The hand-written zip of files (stored, in this order), for archives our
// writer would not make: entries with unsafe names, a first entry that is a file.
std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
