#pragma once
// What the application bundle says about itself: its identifier and its two
// version texts, as the information dictionary's "CFBundleIdentifier",
// "CFBundleShortVersionString" and "CFBundleVersion" give them. There is no
// bundle file on this platform: the launch fills the main bundle from its
// settings file ("Publisher application id", "Publisher version"); a tool or
// a test fills what it needs. An empty text counts as a missing key.
//
// Main thread.

#include <optional>
#include <string>

struct BundleInfo {
    static constexpr const char* kIdentifierKey = "CFBundleIdentifier";
    static constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* kVersionKey = "CFBundleVersion";

    std::string identifier;
    std::string shortVersion;
    std::string version;

    // The main bundle's description (empty until filled).
    static BundleInfo& Main();
    // Back to empty.
    static void Reset();

    // The value of one of the three keys; nothing for an empty value or another key.
    std::optional<std::string> ObjectForInfoDictionaryKey(const std::string& key) const;
};
