/*
 * Writes one of three kinds of save and reads it back, with content computed only from the kind
 * and the variant number. PerformSave stores what ExpectedContent describes, so another process
 * can tell which variant LoadSaved found without sharing any data with the writer. The saved game
 * and the profile go through a temporary "project" mount, while settings use the folder path
 * directly. The profile also needs the resource manager running and its queued store finished
 * before the manager stops.
 */
#include "SaveScenarios.h"

#include "core/base/Memory.h"
#include "core/config/GameConfig.h"
#include "core/config/Languages.h"
#include "core/config/UserSettings.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kSavedGameName = "SavedGame";
constexpr const char* kSavedGameExtension = "bin";
constexpr const char* kProfileName = "Player";
constexpr const char* kSectionFile = "progress";
constexpr uint32_t kSectionIdentity = 0x52454C31u;
constexpr uint32_t kSectionFormat = 7;

// Bytes of a variant: long enough that the file is written in several
// pieces (the host streams buffer 4 KB), different in every byte.
std::string VariantBytes(int variant, size_t length)
{
    std::string bytes(length, '\0');
    uint32_t state = 0x9E3779B9u * uint32_t(variant);
    // Each step wraps modulo 2^32, which unsigned arithmetic allows. The top byte is taken because
    // the low bits of such a generator repeat after short periods.
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return bytes;
}

void FillSettings(GameConfig& settings, int variant)
{
    settings.SetTextLanguage(variant == 1 ? LANGUAGE_GERMAN : LANGUAGE_FRENCH);
    settings.SetMusicVolume(variant == 1 ? 0.25f : 0.75f);
    settings.SetCloudEnabled(variant != 1);
    // Variant 1 binds keys 1 to 40 and variant 2 the even keys 2 to 80, so both the keys and their
    // texts differ.
    for (uint32_t key = 1; key <= 40; ++key)
        settings.SetKeyBind(key * uint32_t(variant), variant == 1 ? "first binding" : "second binding, longer");
    settings.SetControlPrimary(0, 3, uint32_t(variant));
}

std::string SettingsPayload(const GameConfig& settings)
{
    // The call with a null buffer only gives the size, and the second call fills the string. The
    // settings must not change between the two.
    std::string bytes(settings.SerializeToBuffer(nullptr, 0), '\0');
    settings.SerializeToBuffer(reinterpret_cast<uint8_t*>(bytes.data()), 0);
    return bytes;
}

// A profile section whose payload is raw bytes. Load and Store share stamp_, so Load has to come
// first for Store to continue from the newest copy. The destructor waits for stores because
// QueueStore was given the address of stamp_.
class ScenarioSection : public GamerProfile {
public:
    ~ScenarioSection() override { WaitForStores(); }
    bool Store(const std::string& payload)
    {
        // The block is handed over to QueueStore and not freed here, whereas Load copies the block
        // it receives and frees it itself.
        void* block = MemoryAllocate(payload.size());
        std::memcpy(block, payload.data(), payload.size());
        return QueueStore(kSectionFile, kSectionIdentity, kSectionFormat, block, uint32_t(payload.size()), &stamp_);
    }
    std::optional<std::string> Load()
    {
        void* data = nullptr;
        uint32_t length = 0;
        if (!LoadNewest(kSectionFile, kSectionIdentity, kSectionFormat, &data, &length, &stamp_))
            return std::nullopt;
        std::string payload(static_cast<const char*>(data), length);
        MemoryFree(data);
        return payload;
    }

protected:
    void Setup() override {}
    void Retrieve() override {}

private:
    uint32_t stamp_ = 0;
};

// The folder as "project" for the life of the object.
class ProjectMount {
public:
    explicit ProjectMount(const std::string& folder)
    {
        // Earlier mounts are dropped first, so "project" can only mean this folder. The destructor
        // also unmounts everything, not just this mount.
        FileSystem::UnmountAll();
        mounted_ = FileSystem::MountDirectory("project", folder.c_str());
    }
    ~ProjectMount() { FileSystem::UnmountAll(); }
    bool IsMounted() const { return mounted_; }

private:
    bool mounted_ = false;
};

}  // namespace

const char* SaveKindName(SaveKind kind)
{
    switch (kind) {
    case SaveKind::SETTINGS: return "settings";
    case SaveKind::SAVED_GAME: return "savedgame";
    case SaveKind::PROFILE: return "profile";
    }
    return "";
}

std::optional<SaveKind> SaveKindFromName(const char* name)
{
    // Searching through SaveKindName keeps the names in one place. The name must not be null, and
    // an unknown one gives nullopt.
    for (SaveKind kind : {SaveKind::SETTINGS, SaveKind::SAVED_GAME, SaveKind::PROFILE})
        if (std::strcmp(name, SaveKindName(kind)) == 0)
            return kind;
    return std::nullopt;
}

std::string ExpectedContent(SaveKind kind, int variant)
{
    switch (kind) {
    case SaveKind::SETTINGS: {
        GameConfig settings;
        FillSettings(settings, variant);
        return SettingsPayload(settings);
    }
    // Variant 1 is 10000 bytes and variant 2 is 11000, so even the length tells them apart.
    case SaveKind::SAVED_GAME: return VariantBytes(variant, 9000 + 1000 * size_t(variant));
    // The added 10 gives seeds 11 and 12, so profile bytes differ from saved game bytes. The
    // lengths are 5700 and 6400.
    case SaveKind::PROFILE: return VariantBytes(variant + 10, 5000 + 700 * size_t(variant));
    }
    return {};
}

bool PerformSave(SaveKind kind, const std::string& folder, int variant)
{
    const std::string content = ExpectedContent(kind, variant);
    switch (kind) {
    case SaveKind::SETTINGS: {
        GameConfig settings;
        FillSettings(settings, variant);
        return SaveUserSettings(settings, folder.c_str());
    }
    case SaveKind::SAVED_GAME: {
        ProjectMount mount(folder);
        FileWriter writer(FileSystem::OpenOutputStream(kSavedGameName, kSavedGameExtension, "project", FILEFLAG_CRC));
        if (!writer.IsOpen() || !writer.Write(content.data(), uint32_t(content.size()))) {
            writer.Discard();
            return false;
        }
        // The result of Close decides success, since a completed Write alone does not finish the
        // save.
        return writer.Close();
    }
    case SaveKind::PROFILE: {
        ProjectMount mount(folder);
        if (!mount.IsMounted() || !gResourceManager.Start(true))
            return false;
        bool queued = false;
        {
            ScenarioSection section;
            section.Initialize(kProfileName);
            (void)section.Load();  // the stamp of the newest copy: the store takes the next
            queued = section.Store(content);
            GamerProfile::WaitForStores();
        }
        gResourceManager.Stop();
        // True means only that the store was queued. A write that fails later inside the job does
        // not show here.
        return queued;
    }
    }
    return false;
}

std::optional<std::string> LoadSaved(SaveKind kind, const std::string& folder)
{
    switch (kind) {
    case SaveKind::SETTINGS: {
        GameConfig settings;
        if (!LoadUserSettings(settings, folder.c_str()))
            return std::nullopt;
        // The loaded settings are serialized again, which gives the same form as ExpectedContent
        // whatever the file layout is.
        return SettingsPayload(settings);
    }
    case SaveKind::SAVED_GAME: {
        ProjectMount mount(folder);
        FileReader reader(kSavedGameName, kSavedGameExtension, "project", FILEFLAG_CRC);
        if (!reader.IsOpen())
            return std::nullopt;
        std::string bytes(reader.GetSize(), '\0');
        // An empty file that opens loads as an empty string, not as nullopt. A failed read gives
        // nullopt.
        if (!bytes.empty() && !reader.Read(bytes.data(), uint32_t(bytes.size())))
            return std::nullopt;
        return bytes;
    }
    case SaveKind::PROFILE: {
        ProjectMount mount(folder);
        // Declared after the mount, so it is destroyed while the folder is still mounted.
        ScenarioSection section;
        section.Initialize(kProfileName);
        return section.Load();
    }
    }
    return std::nullopt;
}
