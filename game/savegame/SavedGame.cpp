/*
 * Keeps one save as a byte buffer, mirrored in a checked local file and a cloud key, each with a
 * counting stamp beside it. Store sends new bytes to both places under the next stamp. Load reads
 * both back, tests their headers, lets the stamps decide and copies the winner into the buffer,
 * which ReadHeader parses on request. Load has to run before the first Store of a session, because
 * it raises the stamp to the newest one found; otherwise counting restarts at 1 and an older copy
 * could win. The expected version must be set before anything is read.
 */
#include "game/savegame/SavedGame.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxSceneName = 1023;

// Moves offset only on success. The subtraction is unsigned and would wrap for an offset past the
// end, which the second test catches. The value is copied with memcpy because it may be unaligned:
// after a scene name of 5 bytes the next number starts at offset 17.
bool ReadU32(const uint8_t* data, uint32_t size, uint32_t& offset, uint32_t& value)
{
    if (size - offset < 4 || offset > size)
        return false;
    std::memcpy(&value, data + offset, 4);
    offset += 4;
    return true;
}

// The whole CRC-checked file into bytes; empty when it is missing or fails its check.
void ReadWholeFile(const char* name, DynArray<uint8_t>& bytes)
{
    bytes.Clear();
    FileReader reader(name, SavedGame::kExtension, SavedGame::kDirectory, FILEFLAG_CRC);
    const uint32_t size = reader.IsOpen() ? reader.GetSize() : 0;
    if (size == 0)
        return;
    bytes.Resize(int(size));
    // A failed read leaves no partial bytes, so callers need to test only for an empty array.
    if (!reader.Read(bytes.Data(), size))
        bytes.Clear();
}

uint64_t ReadLocalStamp()
{
    DynArray<uint8_t> bytes;
    ReadWholeFile(SavedGame::kStampName, bytes);
    // 0 stands for a missing stamp or one of the wrong size. Store increments before it writes, so
    // a counted stamp starts at 1 and beats it.
    uint64_t stamp = 0;
    if (bytes.Count() == int(sizeof(stamp)))
        std::memcpy(&stamp, bytes.Data(), sizeof(stamp));
    return stamp;
}

uint64_t ReadCloudStamp()
{
    void* data = nullptr;
    uint32_t size = 0;
    uint64_t stamp = 0;
    if (GetDataForKey(SavedGame::kCloudStampKey, &data, &size, false) && data && size == sizeof(stamp))
        std::memcpy(&stamp, data, sizeof(stamp));
    // The buffer filled in by GetDataForKey belongs to this function, so it is released on every
    // path, also when its size was wrong.
    MemoryFree(data);
    return stamp;
}

void ReadCloudCopy(DynArray<uint8_t>& bytes)
{
    bytes.Clear();
    void* data = nullptr;
    uint32_t size = 0;
    if (GetDataForKey(SavedGame::kCloudKey, &data, &size, true) && data && size > 0) {
        // Copied out because the cloud's buffer is freed below.
        bytes.Resize(int(size));
        std::memcpy(bytes.Data(), data, size);
    }
    MemoryFree(data);
}

bool WriteWholeFile(const char* name, const void* bytes, uint32_t size)
{
    FileWriter writer(name, SavedGame::kExtension, SavedGame::kDirectory, FILEFLAG_CRC);
    if (!writer.IsOpen() || !writer.Write(bytes, size)) {
        writer.Discard();
        return false;
    }
    // The write counts as done only when Close succeeds too.
    return writer.Close();
}

}  // namespace

bool ParseSavedGameHeader(const uint8_t* data, uint32_t size, uint32_t expectedVersion, SavedGameHeader& out,
                          const char** reason)
{
    const char* unused = nullptr;
    // Binds to the caller's pointer or to a local dummy, so the failure branches can assign
    // without testing for null. It is left untouched on success.
    const char*& why = reason ? *reason : unused;
    uint32_t offset = 0;
    SavedGameHeader header;
    if (!data || !ReadU32(data, size, offset, header.version) || !ReadU32(data, size, offset, header.mode)) {
        why = "cut short in its header";
        return false;
    }
    if (header.version != expectedVersion) {
        why = "written by another version";
        return false;
    }
    if (header.mode > SAVEDGAME_CHECKPOINT) {
        why = "of an unknown kind";
        return false;
    }
    // A save of mode 0 ends after its two numbers: the session fields stay 0 and blocksOffset is
    // 8.
    if (header.mode != SAVEDGAME_NONE) {
        uint32_t length = 0;
        // The length is compared with the bytes left instead of being added to offset, so a huge
        // value such as 0xFFFFFFFF cannot wrap around and pass.
        if (!ReadU32(data, size, offset, length) || length > kMaxSceneName || length > size - offset) {
            why = "holding no scene name that reads";
            return false;
        }
        header.scene.Set(reinterpret_cast<const char*>(data + offset), length);
        offset += length;
        // Points at the size field, not at the payload. With a scene name of 5 bytes and a session
        // of 100, sessionOffset is 17, sessionBytes 104 and blocksOffset 121.
        header.sessionOffset = offset;
        uint32_t sessionSize = 0;
        if (!ReadU32(data, size, offset, sessionSize) || sessionSize > size - offset) {
            why = "cut short in its session";
            return false;
        }
        header.sessionBytes = 4 + sessionSize;
        offset += sessionSize;
        // Only the presence of at least one byte is tested; the blocks themselves are not parsed
        // here.
        if (header.mode == SAVEDGAME_CHECKPOINT && offset == size) {
            why = "cut short before its checkpoint";
            return false;
        }
    }
    header.blocksOffset = offset;
    // Assigned only after every test has passed, so a failed parse leaves the caller's header as
    // it was.
    out = header;
    return true;
}

uint32_t LevelNumberToSave(uint32_t chain, uint32_t levelNumber, uint32_t levelsInChain, uint32_t unlockedInTrials)
{
    if (chain > 3)
        chain = 0;
    if (chain == 1) {
        if (unlockedInTrials == 0 || unlockedInTrials == 0xFFFFFFFFu)
            return 0;
        // With level 7 asked for and 4 unlocked the result is 4, which must still lie within the
        // chain: if that has only 3 levels, the answer is 0.
        if (unlockedInTrials < levelNumber)
            levelNumber = unlockedInTrials;
    }
    return levelNumber == 0 || levelNumber > levelsInChain ? 0 : levelNumber;
}

SavedGameSource ChooseSavedGameCopy(const SavedGameCopy& local, const SavedGameCopy& cloud)
{
    const bool localUsable = local.present && local.readable;
    const bool cloudUsable = cloud.present && cloud.readable;
    // An unreadable copy loses whatever its stamp: a damaged cloud copy at 9 gives way to a good
    // local one at 5. With both readable at 5 the cloud is taken.
    if (cloudUsable && (!localUsable || cloud.stamp >= local.stamp))
        return SAVEDGAME_FROM_CLOUD;
    return localUsable ? SAVEDGAME_FROM_LOCAL : SAVEDGAME_FROM_NOTHING;
}

bool SavedGame::IsReadable(const DynArray<uint8_t>& bytes, const char** reason) const
{
    SavedGameHeader header;
    return ParseSavedGameHeader(bytes.Data(), uint32_t(bytes.Count()), version_, header, reason);
}

bool SavedGame::Store(const void* bytes, uint32_t size)
{
    // The bytes must not point into this buffer, since resizing may move its storage while they
    // are still needed for the copy, the file and the cloud.
    buffer_.Resize(int(size));
    if (size > 0)
        std::memcpy(buffer_.Data(), bytes, size);
    // Advances even if the writes below fail, so no number is used for two different saves.
    ++stamp_;
    // The save goes before its stamp. If only the stamp fails, the new save is found under the
    // older stamp; if the save fails, the stamp file is not touched.
    const bool written = WriteWholeFile(kName, bytes, size) && WriteWholeFile(kStampName, &stamp_, sizeof(stamp_));
    if (!written)
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SavedGame: the saved game could not be written");
    // Tried even when the local write failed, and its own failure does not change the result. If
    // the cloud refuses the save, the stamp is not sent, so the old copy there is not marked as
    // new.
    if (IsCloudEnabled()) {
        // The stamp goes last: a copy without its stamp reads as the oldest.
        if (!SetDataForKey(kCloudKey, bytes, size, true) ||
            !SetDataForKey(kCloudStampKey, &stamp_, sizeof(stamp_), false))
            gConsole.PrintWarningf(CHANNEL_SCRIPT, "SavedGame: the cloud did not take the saved game");
    }
    source_ = SAVEDGAME_FROM_LOCAL;
    return written;
}

SavedGameSource SavedGame::Load()
{
    DynArray<uint8_t> local;
    DynArray<uint8_t> cloud;
    ReadWholeFile(kName, local);
    SavedGameCopy localCopy;
    SavedGameCopy cloudCopy;
    const char* reason = nullptr;
    // A file that is there but reads empty failed its CRC check (or was cut).
    localCopy.present = local.Count() > 0 || FileSystem::FileExists(kName, kExtension, kDirectory);
    // Read before the save is known to be readable, because a damaged copy's stamp still counts in
    // the maximum below. With a damaged local save at 8 and a good cloud save at 6, the cloud's is
    // loaded and the next Store writes 9.
    localCopy.stamp = localCopy.present ? ReadLocalStamp() : 0;
    if (local.Count() == 0)
        reason = "its file does not pass its check";
    // The assignment inside the condition records readability while testing it. For an empty file
    // IsReadable is not called, so the reason set above is the one logged.
    if (localCopy.present && !(localCopy.readable = local.Count() > 0 && IsReadable(local, &reason)))
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SavedGame: the local save is damaged (%s); it is not continued", reason);
    if (IsCloudEnabled()) {
        ReadCloudCopy(cloud);
        cloudCopy.present = cloud.Count() > 0;
        cloudCopy.stamp = cloudCopy.present ? ReadCloudStamp() : 0;
        if (cloudCopy.present && !(cloudCopy.readable = IsReadable(cloud, &reason)))
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "SavedGame: the cloud's save is damaged (%s); it is not continued",
                                 reason);
    }
    // Later saves count on from the newest stamp seen anywhere.
    stamp_ = localCopy.stamp > cloudCopy.stamp ? localCopy.stamp : cloudCopy.stamp;
    // After a Store that reached both places the stamps are equal, so the cloud is chosen although
    // both hold the same bytes.
    source_ = ChooseSavedGameCopy(localCopy, cloudCopy);
    buffer_.Clear();
    const DynArray<uint8_t>* chosen = source_ == SAVEDGAME_FROM_CLOUD   ? &cloud
                                      : source_ == SAVEDGAME_FROM_LOCAL ? &local
                                                                        : nullptr;
    // With no usable copy the buffer stays empty, and ReadHeader then answers false.
    if (chosen) {
        buffer_.Resize(chosen->Count());
        std::memcpy(buffer_.Data(), chosen->Data(), size_t(chosen->Count()));
    }
    if (source_ == SAVEDGAME_FROM_CLOUD && localCopy.readable && cloudCopy.stamp > localCopy.stamp)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_SCRIPT,
                        "SavedGame: the cloud's save (stamp %llu) is newer than this device's (%llu)",
                        static_cast<unsigned long long>(cloudCopy.stamp),
                        static_cast<unsigned long long>(localCopy.stamp));
    return source_;
}

bool SavedGame::ReadHeader(SavedGameHeader& out) const
{
    // Parsed anew on each call against the current version, so changing the version after Load can
    // make the same buffer unreadable.
    return buffer_.Count() > 0 &&
           ParseSavedGameHeader(buffer_.Data(), uint32_t(buffer_.Count()), version_, out, nullptr);
}
