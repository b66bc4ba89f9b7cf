#pragma once
// A key-value store held in memory: the cloud of a process that has no
// device behind it (tools, tests, fuzz targets). Several engines sharing one
// instance see one another's values, as two devices share the cloud. It
// counts the values set and removed, and can be told to refuse values, as
// the platform's store does when it cannot keep one.
//
// Not synchronised: one thread at a time.

#include "core/cloud/CloudKeyValueStore.h"

#include <map>
#include <string>

class MemoryKeyValueStore final : public CloudKeyValueStore {
public:
    bool SetData(const char* key, const void* bytes, uint32_t size) override;
    void* CopyData(const char* key, uint32_t* size) override;
    void RemoveObject(const char* key) override;
    bool Synchronize() override { return true; }

    std::map<std::string, std::string> values;
    int sets = 0;
    int removals = 0;
    // SetData answers false and keeps nothing.
    bool refuse = false;
};
