#pragma once
// User defaults (preferences) on this platform: one settings file per domain,
// "<device folder>/Preferences/<domain>.json", holding a JSON object of
// strings, numbers and string lists. Changes stay in memory until
// Synchronize writes the file (atomically, owner-only). Plain preferences
// are no place for secrets: tokens and keys go to the Keychain.
//
// Any thread (one lock).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PlatformCallLog;

class UserDefaults {
public:
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

    // Empty folder: "<device folder>/Preferences". Reads the domain's file
    // (a missing or malformed file gives empty defaults; malformed is logged).
    explicit UserDefaults(std::string domain = "Tessary", std::string folder = std::string());
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    const std::string& GetPath() const { return path_; }

    void SetString(const std::string& key, const std::string& value);
    bool GetString(const std::string& key, std::string& value) const;
    void SetNumber(const std::string& key, double value);
    bool GetNumber(const std::string& key, double& value) const;
    void SetStringArray(const std::string& key, const std::vector<std::string>& values);
    bool GetStringArray(const std::string& key, std::vector<std::string>& values) const;
    bool Has(const std::string& key) const;
    void Remove(const std::string& key);
    // Writes the file; false when it cannot be written.
    bool Synchronize();
    // Reads the file again, dropping unsynchronised changes.
    void Reload();

private:
    struct Values;
    void Record(const std::string& call) const;

    std::string path_;
    mutable std::mutex lock_;
    std::unique_ptr<Values> values_;
    PlatformCallLog* log_ = nullptr;
};
