#pragma once
// The one saved game: the state of the level being played, written when a
// level starts, at its checkpoints and on a restart, and read to continue
// the level after the game was closed. This class keeps the container: the
// save buffer (the last save written or loaded), the file "SavedGame.bin"
// under "project" in the CRC-checked form, and the copy in the cloud
// key-value store under the key "SavedGame". The blocks of the level's
// state are written and read by their owners (GameApplication).
//
// Save, little-endian:
//
//   u32 version       layout signature of the game session's class
//   u32 mode          0 nothing saved, 1 level start, 2 checkpoint
//   mode 1 and 2:     scene name (u32 length, the bytes, at most 1023),
//                     the session in the solid form (u32 size, payload)
//   mode 2:           the checkpoint blocks, in their owners' order
//
// Which copy is loaded: each save carries a stamp, one more than the
// newest stamp seen, kept beside the save (the file "SavedGameStamp.bin",
// CRC-checked, and the cloud key "SavedGameStamp", both a u64), so the save
// itself keeps its layout. The copy with the larger stamp wins (the cloud
// on a tie); a copy whose header does not read (cut, another version, a
// length beyond its bytes) is refused with a line and the other one is
// taken, so a stale or damaged cloud copy never replaces a good local save.
// Nothing at all usable reads as "nothing saved".
//
// Application thread.

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstdint>

enum SavedGameMode : uint32_t {
    SAVEDGAME_NONE = 0,
    SAVEDGAME_LEVEL_START = 1,
    SAVEDGAME_CHECKPOINT = 2,
};

// The header of a save, as ParseSavedGameHeader finds it.
struct SavedGameHeader {
    uint32_t version = 0;
    uint32_t mode = SAVEDGAME_NONE;
    NameString scene;
    // Offset of the session's solid form (its u32 size first) and the size
    // of the whole form; then where the checkpoint blocks begin.
    uint32_t sessionOffset = 0;
    uint32_t sessionBytes = 0;
    uint32_t blocksOffset = 0;
};

// Reads the header of a save of size bytes. False, with the reason (a
// static text), when the bytes are cut, the version is not the expected
// one, the mode is unknown, the scene name is longer than 1023 bytes or
// the session's size runs past the end. A mode 0 save reads as true.
bool ParseSavedGameHeader(const uint8_t* data, uint32_t size, uint32_t expectedVersion, SavedGameHeader& out,
                          const char** reason);

// The level number a level-start save names (its scene is that level's):
// the session's level of the chain (chains above 3 count as 0), in the
// trials' chain 1 no further than the player has unlocked there
// (unlockedInTrials: the profile's last unlocked level of chain 1,
// 0xFFFFFFFF for none). 0, nothing to save, when the chain holds no such
// level: past its end, level 0, or a trial chain with nothing unlocked.
uint32_t LevelNumberToSave(uint32_t chain, uint32_t levelNumber, uint32_t levelsInChain, uint32_t unlockedInTrials);

// One copy of the save as found (the local file or the cloud's).
struct SavedGameCopy {
    bool present = false;   // some bytes were found
    bool readable = false;  // its header reads
    uint64_t stamp = 0;
};
enum SavedGameSource : int {
    SAVEDGAME_FROM_NOTHING = 0,
    SAVEDGAME_FROM_LOCAL = 1,
    SAVEDGAME_FROM_CLOUD = 2,
};
// The copy to load: the readable one with the larger stamp, the cloud on a tie.
SavedGameSource ChooseSavedGameCopy(const SavedGameCopy& local, const SavedGameCopy& cloud);

class SavedGame {
public:
    static constexpr const char* kName = "SavedGame";
    static constexpr const char* kExtension = "bin";
    static constexpr const char* kDirectory = "project";
    static constexpr const char* kStampName = "SavedGameStamp";
    static constexpr const char* kCloudKey = "SavedGame";
    static constexpr const char* kCloudStampKey = "SavedGameStamp";

    // version: the layout signature a save must carry to be read.
    explicit SavedGame(uint32_t version = 0) : version_(version) {}
    void SetVersion(uint32_t version) { version_ = version; }
    uint32_t GetVersion() const { return version_; }

    // The bytes become the save buffer, the file and, with the cloud on,
    // the cloud's copy, under the next stamp. False (logged) when the file
    // could not be written; the buffer holds the bytes all the same.
    bool Store(const void* bytes, uint32_t size);
    // Refills the buffer from the copy ChooseSavedGameCopy takes; a damaged
    // copy is logged ("SavedGame: the local save is damaged (...)") and
    // left out. Answers where the buffer came from.
    SavedGameSource Load();
    // The buffer's header; false when the buffer is empty or does not read.
    bool ReadHeader(SavedGameHeader& out) const;

    const DynArray<uint8_t>& GetBuffer() const { return buffer_; }
    uint64_t GetStamp() const { return stamp_; }
    SavedGameSource GetSource() const { return source_; }

private:
    bool IsReadable(const DynArray<uint8_t>& bytes, const char** reason) const;

    uint32_t version_;
    DynArray<uint8_t> buffer_;
    uint64_t stamp_ = 0;
    SavedGameSource source_ = SAVEDGAME_FROM_NOTHING;
};
