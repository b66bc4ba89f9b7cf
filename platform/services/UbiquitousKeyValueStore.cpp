/*
 * Keeps the values in a map in memory and mirrors each change to one file per key. Open fills the
 * map from the folder; after that, reads are answered from the map alone. Every later store or
 * removal goes through StoreLocked or RemoveLocked, which touch the file first and the map second,
 * so a failed file operation leaves the old value in place. Synchronize and the ApplyExternal
 * methods release the lock before they call Notify, because Notify takes the same non-recursive
 * mutex.
 */
#include "platform/services/UbiquitousKeyValueStore.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// The dot belongs to the suffix, so cutting the suffix off a file name leaves bare hex digits.
constexpr const char* kValueSuffix = ".value";
constexpr const char* kRemovedSuffix = ".removed";

bool EndsWith(const std::string& text, const char* suffix)
{
    // The comparison is strict: a name that is nothing but the suffix does not match.
    const size_t length = std::strlen(suffix);
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// A folder that cannot be opened gives the same empty list as an empty one. The names come in
// readdir's order, which is unspecified.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return names;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(directory);
    return names;
}

// The key of a "<hex>.<suffix>" file name; false for other names.
bool KeyOfFile(const std::string& name, const char* suffix, std::string& key)
{
    // The suffix test must come first, as it keeps the subtraction from wrapping. "6b.value" has 8
    // characters, less 6 for the suffix, which leaves "6b", the key "k".
    return EndsWith(name, suffix) && ServiceFiles::FromHex(name.substr(0, name.size() - std::strlen(suffix)), key) &&
           !key.empty();
}

}  // namespace

// Reads no values yet: until Open succeeds, persistent_ is false and changes stay in memory.
UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::string folder)
    : folder_(folder.empty() ? DeviceFolder::SubFolder("KeyValueStore") : std::move(folder))
{
}

bool UbiquitousKeyValueStore::Open()
{
    std::lock_guard<std::mutex> guard(lock_);
    persistent_ = ServiceFiles::MakeFolder(folder_, 0700) && ServiceFiles::MakeFolder(folder_ + "/Incoming", 0700);
    if (!persistent_) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UbiquitousKeyValueStore: cannot make %s; values stay in memory",
                             folder_.c_str());
        return false;
    }
    // Reached only once both folders exist, so a failed Open keeps the values already in memory,
    // while a successful one replaces them with what is on disk.
    values_.clear();
    for (const std::string& name : ListFolder(folder_)) {
        std::string key;
        std::string bytes;
        // The listing also contains the "Incoming" folder, which is passed over because its name
        // lacks the suffix.
        if (KeyOfFile(name, kValueSuffix, key) &&
            ServiceFiles::ReadWholeFile(folder_ + "/" + name, bytes, kMaxValueBytes))
            values_[key] = bytes;
    }
    return true;
}

void UbiquitousKeyValueStore::SetExternalChangeHandler(ExternalChangeHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A Notify that has already copied the previous handler still calls that one.
    handler_ = std::move(handler);
}

std::string UbiquitousKeyValueStore::ValuePath(const std::string& key) const
{
    // Hex digits keep any key a single flat file name: a slash in a key cannot turn into a
    // subfolder.
    return folder_ + "/" + ServiceFiles::ToHex(key) + kValueSuffix;
}

bool UbiquitousKeyValueStore::StoreLocked(const std::string& key, const std::string& bytes)
{
    if (persistent_ && !ServiceFiles::WriteFileAtomically(ValuePath(key), bytes, 0600)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UbiquitousKeyValueStore: cannot write the value of [%s]", key.c_str());
        return false;
    }
    values_[key] = bytes;
    return true;
}

// Removing a key that is not held counts as success. When RemoveFile fails, access tells a file
// that is still there from one that never existed.
bool UbiquitousKeyValueStore::RemoveLocked(const std::string& key)
{
    // A value file that stays would bring the value back at the next Open.
    if (persistent_ && !ServiceFiles::RemoveFile(ValuePath(key)) && access(ValuePath(key).c_str(), F_OK) == 0)
        return false;
    values_.erase(key);
    return true;
}

bool UbiquitousKeyValueStore::SetData(const char* key, const void* bytes, uint32_t size)
{
    // Null bytes are accepted with size 0, which stores an empty value; that is different from
    // having no value.
    if (!key || !*key || (size && !bytes))
        return false;
    Record("KeyValueStore.Set(" + std::string(key) + "," + std::to_string(size) + ")");
    // Exactly kMaxValueBytes is still accepted. Open reads with the same limit, so whatever passes
    // here can be loaded again.
    if (size > kMaxValueBytes) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UbiquitousKeyValueStore: %u bytes for [%s] exceed the %u a key may hold",
                             size, key, kMaxValueBytes);
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    return StoreLocked(key, std::string(static_cast<const char*>(bytes), size));
}

// Null stands for a bad argument, a missing key or a failed allocation, and in each case *size is
// left untouched.
void* UbiquitousKeyValueStore::CopyData(const char* key, uint32_t* size)
{
    if (!key || !size)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return nullptr;
    // At least one byte is requested so that an empty value still returns a real block, which the
    // caller can tell from a missing key. The caller owns the block.
    void* copy = MemoryTryAllocate(found->second.size() ? found->second.size() : 1);
    if (!copy)
        return nullptr;
    std::memcpy(copy, found->second.data(), found->second.size());
    *size = uint32_t(found->second.size());
    return copy;
}

void UbiquitousKeyValueStore::RemoveObject(const char* key)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    RemoveLocked(key);
}

bool UbiquitousKeyValueStore::Synchronize()
{
    Record("KeyValueStore.Synchronize");
    std::vector<std::string> changed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++synchronizeCount_;
        if (persistent_) {
            const std::string incoming = folder_ + "/Incoming";
            for (const std::string& name : ListFolder(incoming)) {
                const std::string path = incoming + "/" + name;
                std::string key;
                std::string bytes;
                if (KeyOfFile(name, kValueSuffix, key)) {
                    // A refused file falls through to the RemoveFile below, so it is dropped and
                    // not tried again, unlike the cases that continue.
                    if (!ServiceFiles::ReadWholeFile(path, bytes, kMaxValueBytes)) {
                        gConsole.PrintErrorf(CHANNEL_ENGINE, "UbiquitousKeyValueStore: incoming value %s refused",
                                             name.c_str());
                    } else if (StoreLocked(key, bytes)) {
                        changed.push_back(key);
                    } else {
                        // Not stored here yet: the change stays incoming until a later
                        // synchronisation stores it.
                        gConsole.PrintErrorf(CHANNEL_ENGINE,
                                             "UbiquitousKeyValueStore: incoming value %s kept for later", name.c_str());
                        continue;
                    }
                } else if (KeyOfFile(name, kRemovedSuffix, key)) {
                    // Succeeds for a key this store never held, and the key is then still reported
                    // as changed.
                    if (!RemoveLocked(key)) {
                        gConsole.PrintErrorf(CHANNEL_ENGINE,
                                             "UbiquitousKeyValueStore: incoming removal %s kept for later",
                                             name.c_str());
                        continue;
                    }
                    changed.push_back(key);
                } else {
                    continue;  // not ours: left alone
                }
                // Deleted only after the change has been applied. If the process ends in between,
                // the next Synchronize applies the same file again with the same result.
                ServiceFiles::RemoveFile(path);
            }
        }
    }
    if (!changed.empty())
        Notify(changed);
    return true;
}

void UbiquitousKeyValueStore::ApplyExternalChange(const std::string& key, const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A rejected or unstored value returns here, so the handler hears only of values that were
        // really taken in.
        if (key.empty() || bytes.size() > kMaxValueBytes || !StoreLocked(key, bytes))
            return;
    }
    Notify({key});
}

void UbiquitousKeyValueStore::ApplyExternalRemoval(const std::string& key)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        RemoveLocked(key);
    }
    Notify({key});
}

// Must be called without the lock. The handler is copied under it and run outside it, so it may
// call back into the store, for instance CopyData, without deadlocking.
void UbiquitousKeyValueStore::Notify(const std::vector<std::string>& keys)
{
    ExternalChangeHandler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = handler_;
    }
    std::string list;
    for (const std::string& key : keys)
        list += (list.empty() ? "" : ",") + key;
    // Keys "a" and "b" are recorded as "KeyValueStore.ExternalChange(a,b)", whether or not a
    // handler is set.
    Record("KeyValueStore.ExternalChange(" + list + ")");
    if (handler)
        handler(keys);
}

bool UbiquitousKeyValueStore::GetValue(const std::string& key, std::string& bytes) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return false;
    bytes = found->second;
    return true;
}

std::vector<std::string> UbiquitousKeyValueStore::Keys() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> keys;
    // The map is ordered, so the keys come out sorted.
    for (const auto& entry : values_)
        keys.push_back(entry.first);
    return keys;
}

int UbiquitousKeyValueStore::GetSynchronizeCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return synchronizeCount_;
}

void UbiquitousKeyValueStore::Record(const std::string& call)
{
    if (log_)
        log_->Record(call);
}
