#pragma once
// The iCloud key-value store on this platform: one folder under the device
// folder, each key's value in a file of its own (named by the key's bytes in
// hexadecimal, owner-only), written through on every change.
//
// "Another device" changes the store by dropping files into the folder's
// "Incoming" subfolder ("<hex key>.value" with the new value, "<hex
// key>.removed" to remove it): Synchronize takes them in and tells the
// external-change handler which keys changed, as the platform's
// notification would. Tests do the same in one call with ApplyExternalChange.
//
// Any thread: one lock guards the values; the handler runs on the calling
// thread, outside the lock.

#include "core/cloud/CloudKeyValueStore.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class PlatformCallLog;

class UbiquitousKeyValueStore final : public CloudKeyValueStore {
public:
    // The platform keeps at most this much per key.
    static constexpr uint32_t kMaxValueBytes = 1024 * 1024;

    using ExternalChangeHandler = std::function<void(const std::vector<std::string>& keys)>;

    // Empty folder: "<device folder>/KeyValueStore".
    explicit UbiquitousKeyValueStore(std::string folder = std::string());

    // Makes the folder (owner-only) and reads the stored values. False when
    // the folder cannot be made; the store then keeps values in memory only.
    bool Open();
    const std::string& GetFolder() const { return folder_; }
    void SetExternalChangeHandler(ExternalChangeHandler handler);
    void SetCallLog(PlatformCallLog* log) { log_ = log; }

    // --- CloudKeyValueStore --------------------------------------------------------------
    bool SetData(const char* key, const void* bytes, uint32_t size) override;
    void* CopyData(const char* key, uint32_t* size) override;
    void RemoveObject(const char* key) override;
    // Takes in what other devices dropped into "Incoming"; the handler hears
    // of the changed keys. Always true here.
    bool Synchronize() override;

    // --- another device (tests, tools) ------------------------------------------------------
    // Stores the value (or removes the key) as if it came from another
    // device, and tells the handler.
    void ApplyExternalChange(const std::string& key, const std::string& bytes);
    void ApplyExternalRemoval(const std::string& key);

    // --- inspection ---------------------------------------------------------------------------
    bool GetValue(const std::string& key, std::string& bytes) const;
    std::vector<std::string> Keys() const;
    int GetSynchronizeCount() const;

private:
    std::string ValuePath(const std::string& key) const;
    // Under the lock.
    bool StoreLocked(const std::string& key, const std::string& bytes);
    // False when the value's file could not be removed (the value stays).
    bool RemoveLocked(const std::string& key);
    void Notify(const std::vector<std::string>& keys);
    void Record(const std::string& call);

    std::string folder_;
    bool persistent_ = false;
    mutable std::mutex lock_;
    std::map<std::string, std::string> values_;
    ExternalChangeHandler handler_;
    int synchronizeCount_ = 0;
    PlatformCallLog* log_ = nullptr;
};
