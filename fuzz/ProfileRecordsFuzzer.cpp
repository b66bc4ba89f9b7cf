// The gamer profile's section payloads (what iPhoneGamerProfile reads from
// a section file once the file pair's checks passed): the first byte picks
// the record (0 progress, 1 results, 2 stats, 3 achievements), the rest is
// its payload.
//
// Oracles: an accepted payload writes back to bytes that read again and
// write to the same bytes; loaded achievements take every increment and
// value without harm (whatever their lists hold).

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/profile/ProfileClasses.h"
#include "game/profile/iPhoneGamerProfile.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<RTTIPropertiesBase> MakeRecord(uint8_t kind)
{
    switch (kind % 4) {
    case 0: return std::make_unique<iPhoneTessaryGamerProfileProgressData>();
    case 1: return std::make_unique<VKTGamerProfileResultsData>();
    case 2: return std::make_unique<VKTGamerProfileStatsData>();
    default: return std::make_unique<TessaryAchievementsManager>();
    }
}

std::string Written(const RTTIPropertiesBase& record)
{
    std::string bytes(record.SerializeToBuffer(nullptr, 0), '\0');
    record.SerializeToBuffer(reinterpret_cast<uint8_t*>(bytes.data()), 0);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterProfileClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::unique_ptr<RTTIPropertiesBase> record = MakeRecord(data[0]);
    if (!record->DeserializeFromMemory(data + 1, uint32_t(size - 1), 0))
        return 0;
    const std::string written = Written(*record);
    std::unique_ptr<RTTIPropertiesBase> again = MakeRecord(data[0]);
    FUZZ_CHECK(again->DeserializeFromMemory(written.data(), uint32_t(written.size()), 0));
    FUZZ_CHECK(Written(*again) == written);
    if (auto* achievements = dynamic_cast<TessaryAchievementsManager*>(again.get())) {
        achievements->SetReporter([](const char*, float percent, bool) { FUZZ_CHECK(percent == percent); });
        achievements->SetLevelQuery([](uint32_t& chain, uint32_t& level) {
            chain = 0;
            level = 2;
        });
        achievements->OnMissionStart();
        for (uint32_t a = 0; a <= TessaryAchievementsManager::kAchievementCount; ++a) {
            achievements->MarkAchievementAsFailed(a, false);
            achievements->IncrementComponent(a, a);
            achievements->SetComponentValue(a, a + 1, 3, false);
        }
    }
    return 0;
}
