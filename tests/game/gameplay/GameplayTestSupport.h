#pragma once
// Helpers for the gameplay tests: configuration objects built from cook
// sources (JSON text in the content cooker's shape) and read back through
// their own payload, so their after-load hooks run as after a file load; the
// solid file form of an object; and a scratch data folder mounted as the
// game's "common", "scenes" and "sounds" mounts.

#include "engine/core/files/TestSupport.h"

#include "core/reflection/RTTIPropertiesBase.h"

#include <memory>
#include <string>
#include <vector>

namespace gameplaytest {

// The payload of a cook source { "class": ..., "properties": {...} }
// (the text may leave out "form"); empty with a test failure when it does
// not cook.
std::vector<uint8_t> CookPayload(const std::string& sourceText);

// A T read from the cooked payload of a source, as a loaded file would be.
template <class T>
std::unique_ptr<T> Cook(const std::string& sourceText)
{
    auto object = std::make_unique<T>();
    const std::vector<uint8_t> payload = CookPayload(sourceText);
    if (!payload.empty())
        object->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0);
    return object;
}

// The file form of the gameplay configurations: u32 payload size, payload.
std::string SolidFile(const std::vector<uint8_t>& payload);
std::string SolidFileOf(const RTTIPropertiesBase& object);

// A scratch folder whose "common", "scenes" and "sounds" subfolders are
// mounted as the mounts of those names (everything else unmounted) for the fixture's life.
class ScratchDataMounts {
public:
    ScratchDataMounts();
    ~ScratchDataMounts();

    // Writes bytes under the folder ("common/iPhoneUnitsConfig.bin").
    void Write(const std::string& relative, const std::string& bytes);
    void Remove(const std::string& relative);
    const std::string& Path() const { return scratch_.Path(); }

private:
    testsupport::ScratchFolder scratch_;
};

// Minimal sources of the three required configurations: two tower types,
// two unit kinds and their damage rows (the names the tests rely on are in
// the .cpp next to the text).
extern const char* const kSmallTowersSource;
extern const char* const kSmallUnitsSource;
extern const char* const kSmallDamageSource;

}  // namespace gameplaytest
