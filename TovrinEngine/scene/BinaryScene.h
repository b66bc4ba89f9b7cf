#pragma once
// Binary scenes: "<scene>.BinaryScene" in the mount "scenes". A scene file
// holds property values only - the root's, every entity's (by the GUID of the
// template it is made from), the sets', the layers' - plus an optional walk
// map and the scene's sequences; loading rebuilds the entities through their
// templates. Little-endian, unaligned, blocks back to back:
//
// | order | field              | type                        | meaning                                   |
// |-------|--------------------|-----------------------------|-------------------------------------------|
// | 1     | root length        | u32                         | byte length of field 2 (not relied on)    |
// | 2     | root properties    | property block              | the SceneEntity's own properties (flag 8) |
// | 3     | entity count       | u32                         |                                           |
// | 4     | entity records     | count x entity record       |                                           |
// | 5     | set count          | u32                         |                                           |
// | 6     | set records        | count x set record          |                                           |
// | 7     | layers length      | u32                         | byte length of field 8 (not relied on)    |
// | 8     | layer properties   | property block              | the EntityLayerSystem                     |
// | 9     | walk map present   | u8                          | 0 none, else a walk map record follows    |
// | 10    | walk map           | WalkMap record (WalkMap.h)  | only when field 9 is not 0                |
// | 11    | sequence length    | u32                         | 0: no sequences                           |
// | 12    | sequence data      | property block, length bytes| the SequenceSystem's properties           |
// | 13    | cloud map          | cloud map block, optional   | the rest of the file, when anything is    |
// |       |                    |                             | left after field 12                       |
// Entity record: template GUID (16 bytes), u32 properties length L, L bytes
// of the entity's properties. Set record: u32 length L, L bytes of an
// EntitySet's properties ("Name", "Color", "GUID", "Entities"). Cloud map
// block (SceneLightmaps::LoadCloudMap): u32 size N (a power of two), u32
// byte count B, four floats of the world rectangle it lies over (x min,
// z min, x max, z max), then B = N² + (N/2)² + ... + 1 luminance texels,
// every mip level from N x N down to 1 x 1; a file without it ends after
// field 12, and its scene has no cloud map.
//
// Reading. Every block is read through a reader bounded by the bytes that
// remain (or by its record's length), so nothing outside the buffer is ever
// touched. Entity references of the entities resolve together once every
// entity of the file exists, then each entity's OnPropertiesApplied runs. A
// record whose template is unknown is logged and skipped by its length. A
// file that is cut or inconsistent (counts that cannot fit, a record longer
// than what remains, a walk map with a wrong magic, version or size, a
// cloud map whose size is no power of two or whose byte count is not its mip
// chain's or not the rest of the file) is refused: the entities and sets
// this read made are removed again and the walk map, sequences and cloud map
// are left alone. A scene read whole hands its cloud map to gSceneLightmaps
// (every read, whatever the load flags; but a sequence block the flags leave
// unread leaves the cloud map behind it unread too).
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"

#include <cstdint>

class EntityLayerSystem;
class EntityManager;
class EntitySet;
class RTTIPropertiesBase;
class WalkMap;

enum BinarySceneLoadFlag : uint32_t {
    BINARYSCENELOAD_WALKMAP = 1,    // install the file's walk map (or none) in the manager
    BINARYSCENELOAD_SEQUENCES = 2,  // hand the sequence block to the sequence system
};

// Receives a scene's sequence block (the sequence system's properties).
class SceneSequenceReader {
public:
    virtual ~SceneSequenceReader() = default;
    // False when the block could not be read.
    virtual bool ReadSceneSequences(const uint8_t* data, uint32_t size) = 0;
};

struct BinarySceneStats {
    uint32_t entityRecords = 0;  // records in the file
    uint32_t entitiesCreated = 0;
    uint32_t recordsSkipped = 0;  // unknown template or refused creation
    uint32_t sets = 0;
    bool walkMap = false;
    bool sequences = false;  // a sequence block was handed over
    bool cloudMap = false;   // a cloud map was handed to gSceneLightmaps
};

namespace BinaryScene {

constexpr const char* kExtension = "BinaryScene";

// EntityManager::LoadBinaryScene: reads "<sceneName>.BinaryScene" from the
// mount in one read and parses it. False (logged) when the file cannot be
// opened ("Unable to open file for reading (%s/%s)"), is empty or is refused.
bool Load(EntityManager& manager, const char* sceneName, const char* mount, uint32_t loadFlags,
          uint32_t deserializationFlags, SceneSequenceReader* sequences, BinarySceneStats* stats = nullptr);
// EntityManager::ReadBinaryScene: parses a scene held in memory into the
// manager's current scene (its root must be a SceneEntity).
bool Read(EntityManager& manager, const uint8_t* data, uint32_t size, uint32_t loadFlags, uint32_t deserializationFlags,
          SceneSequenceReader* sequences, BinarySceneStats* stats = nullptr);

}  // namespace BinaryScene

// Writes a scene file in order: root, entities, sets, layers, walk map,
// sequences, cloud map (each Write call appends its field or record).
class BinarySceneWriter {
public:
    // Length word and the root's own properties (flag 8 added).
    void WriteRoot(const RTTIPropertiesBase& root, uint32_t flags = 0);
    void WriteEntityCount(uint32_t count) { WriteU32(count); }
    // A record of the template GUID and the entity's properties (none: length 0).
    void WriteEntity(const GUID& templateGuid, const RTTIPropertiesBase* entity, uint32_t flags = 0);
    // A record with the given property bytes as they are.
    void WriteEntityRecord(const GUID& templateGuid, const uint8_t* properties, uint32_t length);
    void WriteSetCount(uint32_t count) { WriteU32(count); }
    void WriteSet(const EntitySet& set, uint32_t flags = 0);
    void WriteLayers(const EntityLayerSystem& layers, uint32_t flags = 0);
    // The presence byte and, with a map, its record.
    void WriteWalkMap(const WalkMap* walkMap);
    // The length word and the block (length 0: none).
    void WriteSequences(const uint8_t* data, uint32_t length);
    // The cloud map block, last: a size N, its rectangle (x min, z min,
    // x max, z max) and the N² + (N/2)² + ... + 1 texels of its mip chain.
    // False (nothing written) when N is not a power of two up to
    // SceneLightmaps::kMaxCloudMapSize.
    bool WriteCloudMap(uint32_t size, const float rectangle[4], const uint8_t* texels);

    // Raw pieces, for files made by hand.
    void WriteU32(uint32_t value);
    void WriteU8(uint8_t value);
    void WriteBytes(const void* bytes, uint32_t size);
    uint32_t WriteObject(const RTTIPropertiesBase& object, uint32_t flags);

    const DynArray<uint8_t>& GetBytes() const { return bytes_; }
    uint32_t GetSize() const { return uint32_t(bytes_.Count()); }

private:
    DynArray<uint8_t> bytes_;
};
