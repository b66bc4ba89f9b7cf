/*
 * Rebuilds a scene from a byte buffer: Load brings the named file into memory and passes it to
 * Read, which runs one SceneLoad over it. Run takes the blocks in file order through a
 * SceneCursor, each starting where the one before ended, so the order of the calls is the file
 * format. Entities enter the manager while they are read, whereas sets, walk map, sequences and
 * cloud map wait until parsing has succeeded. A structural error goes through Refuse, which
 * destroys the created entities, while damaged properties inside a length-prefixed record cost a
 * warning and loading goes on.
 */
#include "scene/BinaryScene.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/LoadScope.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectionTypes.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/EntityTemplate.h"
#include "scene/SceneEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/WalkMap.h"

#include <cstring>

namespace {

// A 16-byte GUID and a 4-byte length, the size of a record without properties. It bounds a count
// before the loop starts: 1000 entities need at least 20000 remaining bytes.
constexpr uint32_t kEntityRecordMinimum = 16 + 4;
constexpr uint32_t kSetRecordMinimum = 4;
// Size, byte count and the world rectangle in front of the texels.
constexpr uint32_t kCloudMapHeaderBytes = 4 + 4 + 16;

// The parse position over the scene buffer; every take is checked against
// the bytes that remain.
class SceneCursor {
public:
    SceneCursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    uint32_t Position() const { return position_; }
    // Cannot wrap below zero, because position_ starts at 0 and moves forward by amounts checked
    // against this value.
    uint32_t Remaining() const { return size_ - position_; }
    const uint8_t* Current() const { return data_ + position_; }
    bool Skip(uint32_t n)
    {
        // Compares with what is left instead of testing position_ + n, a sum that could overflow
        // for a huge n taken from the file.
        if (n > Remaining())
            return false;
        position_ += n;
        return true;
    }
    bool ReadU32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        // Fields follow each other without padding, so the address may be unaligned; memcpy copes
        // with that where a pointer cast would not.
        std::memcpy(&value, Current(), 4);
        position_ += 4;
        return true;
    }
    bool ReadU8(uint8_t& value)
    {
        if (Remaining() < 1)
            return false;
        value = *Current();
        ++position_;
        return true;
    }
    bool ReadGUID(GUID& guid)
    {
        if (Remaining() < 16)
            return false;
        std::memcpy(guid.bytes, Current(), 16);
        position_ += 16;
        return true;
    }
    // Reads one object from the rest of the buffer and moves past what it took.
    bool ReadObject(RTTIPropertiesBase& object, uint32_t flags)
    {
        // The block's own end is found by reading it, so the cursor advances by what the reader
        // consumed. On failure the position stays at the start of the object, and that is the
        // offset Refuse reports.
        BinaryReader reader(Current(), Remaining());
        if (!object.DeserializeFromBuffer(reader, flags))
            return false;
        position_ += reader.GetPosition();
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
};

// What one read made, so that a refused file can be taken out again.
class SceneLoad {
public:
    SceneLoad(EntityManager& manager, const uint8_t* data, uint32_t size, uint32_t loadFlags, uint32_t flags,
              SceneSequenceReader* sequences, BinarySceneStats& stats)
        : manager_(manager), cursor_(data, size), size_(size), loadFlags_(loadFlags), flags_(flags),
          sequences_(sequences), stats_(stats)
    {
    }
    // Frees what was not handed over: after a refusal the sets and the walk map, after a success a
    // walk map that the load flags did not ask to install.
    ~SceneLoad()
    {
        EndScope();
        for (EntitySet* set : sets_)
            delete set;
        delete walkMap_;
    }

    bool Run();

private:
    // Logs the reason with the current position and undoes the entity creation. It returns false
    // so that a caller can end with a single return statement.
    bool Refuse(const char* what)
    {
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: scene refused: %s at byte %u of %u", what, cursor_.Position(),
                             size_);
        EndScope();
        // Last made first: an entity whose parent went before is already gone.
        for (int i = created_.Count() - 1; i >= 0; --i)
            if (Entity* entity = created_[i].Get())
                entity->Destroy();
        created_.Release();
        return false;
    }
    // Can be called repeatedly: the flag drops after the first call, so Run, Refuse and the
    // destructor may each call it without closing a scope twice.
    void EndScope()
    {
        if (scopeOpened_)
            EndLoadScope();
        scopeOpened_ = false;
    }
    bool ReadEntities();
    bool ReadSets();

    EntityManager& manager_;
    SceneCursor cursor_;
    uint32_t size_;
    // Chooses which optional blocks are read or installed; flags_ below is what the property
    // readers receive.
    uint32_t loadFlags_;
    uint32_t flags_;
    SceneSequenceReader* sequences_;
    BinarySceneStats& stats_;
    bool scopeOpened_ = false;
    // Safe pointers, since destroying or notifying one entity may take another with it; Get is
    // tested for null before each use.
    DynArray<SafePointer<Entity>> created_;
    DynArray<EntitySet*> sets_;
    WalkMap* walkMap_ = nullptr;
};

bool SceneLoad::ReadEntities()
{
    uint32_t count = 0;
    if (!cursor_.ReadU32(count))
        return Refuse("the entity count is cut");
    // The product needs 64 bits: a count of 214748365 times 20 is 4294967300, which would wrap to
    // 4 in 32 bits and pass the check.
    if (uint64_t(count) * kEntityRecordMinimum > cursor_.Remaining())
        return Refuse("the entity count exceeds the file");
    stats_.entityRecords = count;
    for (uint32_t index = 0; index < count; ++index) {
        GUID templateGuid;
        uint32_t length = 0;
        if (!cursor_.ReadGUID(templateGuid) || !cursor_.ReadU32(length))
            return Refuse("an entity record is cut");
        if (length > cursor_.Remaining())
            return Refuse("an entity record is longer than the file");
        const uint8_t* properties = cursor_.Current();
        // Moving on before the entity is made lets both skip paths below continue with the cursor
        // already at the next record.
        cursor_.Skip(length);

        EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByGUID(templateGuid, TEMPLATELOAD_CREATE);
        if (!entityTemplate) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "Unable to find template! Certain objects will be lost! Template GUID: %s",
                                 GUIDText(templateGuid).c_str());
            ++stats_.recordsSkipped;
            continue;
        }
        Entity* entity = manager_.CreateEntity(
            entityTemplate, nullptr, Matrix::ONE,
            ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION, nullptr);
        if (!entity) {
            ++stats_.recordsSkipped;
            continue;
        }
        if (length != 0) {
            // The record's length bounds the read; whatever it consumed, the
            // next record starts after it.
            BinaryReader reader(properties, length);
            // A failed read keeps the entity with whatever values it has by then, and it still
            // counts as created.
            if (!entity->DeserializeFromBuffer(reader, flags_))
                gConsole.PrintWarningf(CHANNEL_DATA,
                                       "BinaryScene: the properties of entity record %u (template %s) are damaged",
                                       index, GUIDText(templateGuid).c_str());
        }
        // Creation left the rendering context out; making it here, after the properties are read,
        // lets it start from the loaded values.
        entity->RecreateRenderingContext(false);
        created_.Add(SafePointer<Entity>(entity));
        ++stats_.entitiesCreated;
    }
    return true;
}

bool SceneLoad::ReadSets()
{
    uint32_t count = 0;
    if (!cursor_.ReadU32(count))
        return Refuse("the set count is cut");
    if (uint64_t(count) * kSetRecordMinimum > cursor_.Remaining())
        return Refuse("the set count exceeds the file");
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t length = 0;
        if (!cursor_.ReadU32(length))
            return Refuse("a set record is cut");
        if (length > cursor_.Remaining())
            return Refuse("a set record is longer than the file");
        auto* set = new EntitySet;
        // Listed before its properties are read, so the destructor owns the set if a later block
        // is refused. The manager does not know it yet.
        sets_.Add(set);
        if (length != 0) {
            BinaryReader reader(cursor_.Current(), length);
            if (!set->DeserializeFromBuffer(reader, flags_))
                gConsole.PrintWarningf(CHANNEL_DATA, "BinaryScene: the properties of set record %u are damaged", index);
        }
        // Advances by the stated length, not by what the reader consumed, so a damaged set does
        // not shift the records after it.
        cursor_.Skip(length);
    }
    return true;
}

bool SceneLoad::Run()
{
    auto* root = dynamic_cast<SceneEntity*>(manager_.GetRootEntity());
    // Nothing has been made or opened yet, so a plain return is enough here.
    if (!root) {
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: the entity manager's root is not a SceneEntity");
        return false;
    }
    // The length word is stepped over unused, as ReadObject finds the end of the root's properties
    // itself. The layers length is treated the same way.
    if (!cursor_.Skip(4))
        return Refuse("the root length is cut");
    // Opened before the first object is read so that references met from here on can wait for
    // their targets. When the call answers false, this load leaves the closing alone.
    scopeOpened_ = BeginLoadScope();
    if (!cursor_.ReadObject(*root, flags_ | SERIALIZEFLAG_OWN_CLASS_ONLY))
        return Refuse("the root properties are damaged");
    if (!ReadEntities())
        return false;
    // Every entity of the file exists: references among them resolve now,
    // before any entity hears that its properties were applied.
    EndScope();
    for (SafePointer<Entity>& holder : created_)
        if (Entity* entity = holder.Get())
            entity->OnPropertiesApplied();

    if (!ReadSets())
        return false;
    if (!cursor_.Skip(4))
        return Refuse("the layers length is cut");
    EntityLayerSystem* layers = manager_.GetLayerSystem();
    if (!layers)
        return Refuse("the entity manager has no layer system");
    if (!cursor_.ReadObject(*layers, flags_))
        return Refuse("the layer properties are damaged");

    uint8_t walkMapPresent = 0;
    if (!cursor_.ReadU8(walkMapPresent))
        return Refuse("the walk map byte is cut");
    if (walkMapPresent) {
        walkMap_ = new WalkMap;
        // Answers the number of bytes taken, with 0 meaning refusal; the half-read map is then
        // freed by the destructor.
        const uint32_t consumed = walkMap_->Read(cursor_.Current(), cursor_.Remaining(), true);
        if (consumed == 0)
            return Refuse("the walk map is refused");
        cursor_.Skip(consumed);
    }
    uint32_t sequenceLength = 0;
    if (!cursor_.ReadU32(sequenceLength))
        return Refuse("the sequence length is cut");
    // Without the sequences flag a non-empty block is neither read nor measured against the
    // remaining bytes.
    const bool readSequences = sequenceLength != 0 && (loadFlags_ & BINARYSCENELOAD_SEQUENCES);
    if (readSequences && sequenceLength > cursor_.Remaining())
        return Refuse("the sequence block is longer than the file");
    const uint8_t* sequenceData = cursor_.Current();

    // The cloud map: whatever follows the sequences, checked whole before
    // anything joins the scene. Sequences left unread leave it unread too.
    const uint8_t* cloudMap = nullptr;
    uint32_t cloudMapLength = 0;
    if (sequenceLength == 0 || readSequences) {
        cursor_.Skip(sequenceLength);
        if (cursor_.Remaining() != 0) {
            // Zeroed so that a tail shorter than the 24-byte header is refused: with both words 0,
            // either the texel count is 0 or it differs from header[1].
            uint32_t header[2] = {};
            if (cursor_.Remaining() >= kCloudMapHeaderBytes)
                std::memcpy(header, cursor_.Current(), sizeof(header));
            const uint64_t texels = SceneLightmaps::CloudMapBytes(header[0]);
            // The block must fill the rest exactly. For size 4 the mip chain is 16 + 4 + 1 = 21
            // texels, so header[1] must be 21 and 45 bytes must remain.
            if (texels == 0 || texels != header[1] || kCloudMapHeaderBytes + texels != cursor_.Remaining())
                return Refuse("the cloud map block is damaged");
            cloudMap = cursor_.Current();
            cloudMapLength = cursor_.Remaining();
        }
    }

    // The file is whole: what it holds joins the scene.
    for (EntitySet* set : sets_)
        manager_.AddEntitySet(set);
    stats_.sets = uint32_t(sets_.Count());
    // Ownership has passed to the manager; emptying the list keeps the destructor from deleting
    // the sets.
    sets_.Release();
    // Tells whether the file held a map, even when the flags leave it uninstalled.
    stats_.walkMap = walkMap_ != nullptr;
    if (loadFlags_ & BINARYSCENELOAD_WALKMAP) {
        // With the flag set, a file without a map installs null, replacing the manager's current
        // one. The delete function goes along only with a real map.
        manager_.SetWalkMap(walkMap_, walkMap_ ? &WalkMap::Delete : nullptr);
        walkMap_ = nullptr;
    }
    // From here on failures are logged or show in the stats, but the load still answers true
    // because the entities and sets are already in place.
    if (readSequences) {
        if (!sequences_) {
            gConsole.PrintWarningf(CHANNEL_DATA,
                                   "BinaryScene: no sequence system takes the scene's %u bytes of sequences",
                                   sequenceLength);
        } else if (sequences_->ReadSceneSequences(sequenceData, sequenceLength)) {
            stats_.sequences = true;
        } else {
            gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: the scene's sequences could not be read");
        }
    }
    if (cloudMap) {
        FileReader reader(new MemoryInputStream(cloudMap, cloudMapLength));
        stats_.cloudMap = gSceneLightmaps.LoadCloudMap(reader);
    } else if (loadFlags_ & BINARYSCENELOAD_SEQUENCES) {
        // A whole scene without clouds: the last scene's must not stay.
        gSceneLightmaps.ClearCloudMap();
    }
    return true;
}

}  // namespace

namespace BinaryScene {

bool Read(EntityManager& manager, const uint8_t* data, uint32_t size, uint32_t loadFlags, uint32_t deserializationFlags,
          SceneSequenceReader* sequences, BinarySceneStats* stats)
{
    BinarySceneStats local;
    BinarySceneStats& out = stats ? *stats : local;
    // Reset before any check, so a caller reusing one stats object does not see figures from an
    // earlier read. After a refusal it holds the counts reached so far.
    out = BinarySceneStats();
    if (!data) {
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: no scene data");
        return false;
    }
    SceneLoad load(manager, data, size, loadFlags, deserializationFlags, sequences, out);
    return load.Run();
}

bool Load(EntityManager& manager, const char* sceneName, const char* mount, uint32_t loadFlags,
          uint32_t deserializationFlags, SceneSequenceReader* sequences, BinarySceneStats* stats)
{
    // Null names become empty strings, since they also go into the %s of the messages below.
    const char* name = sceneName ? sceneName : "";
    const char* directory = mount ? mount : "";
    FileReader reader(name, kExtension, directory);
    if (!reader.IsOpen()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to open file for reading (%s/%s)", directory, name);
        return false;
    }
    const uint32_t size = reader.GetSize();
    if (size == 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: %s/%s is empty", directory, name);
        return false;
    }
    auto* buffer = static_cast<uint8_t*>(MemoryTryAllocate(size));
    if (!buffer) {
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: no memory for the %u bytes of %s/%s", size, directory, name);
        return false;
    }
    bool loaded = false;
    if (!reader.Read(buffer, size))
        gConsole.PrintErrorf(CHANNEL_DATA, "BinaryScene: %s/%s could not be read", directory, name);
    else
        loaded = Read(manager, buffer, size, loadFlags, deserializationFlags, sequences, stats);
    // Freed on success and failure alike, and only after Read has returned, because the cursor and
    // the block pointers refer into this buffer.
    MemoryFree(buffer);
    return loaded;
}

}  // namespace BinaryScene
