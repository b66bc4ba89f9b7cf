// The binary scene writer (BinaryScene.h), apart from the reader: a program
// that only writes scenes (the scene cooker) links none of the loading, the
// entity manager or the renderer's cloud map through it.

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectionTypes.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/BinaryScene.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntitySet.h"
#include "scene/WalkMap.h"

#include <cstring>

// Copies the value's four bytes as they lie in memory, so the stream has the byte order of the
// machine that writes it: on a little-endian one, 1 becomes 01 00 00 00.
void BinarySceneWriter::WriteU32(uint32_t value)
{
    WriteBytes(&value, 4);
}

void BinarySceneWriter::WriteU8(uint8_t value)
{
    WriteBytes(&value, 1);
}

// The old count is taken before Resize and Data() is asked for after it, because growing the array
// can move its storage. With size 0 the copy is skipped, so bytes may then be null.
void BinarySceneWriter::WriteBytes(const void* bytes, uint32_t size)
{
    const int at = bytes_.Count();
    bytes_.Resize(at + int(size));
    if (size)
        std::memcpy(bytes_.Data() + at, bytes, size);
}

// Two passes: a null buffer asks for the size, the second call fills the room made for it. No
// length is stored here; callers that need one write it first.
uint32_t BinarySceneWriter::WriteObject(const RTTIPropertiesBase& object, uint32_t flags)
{
    const uint32_t size = object.SerializeToBuffer(nullptr, flags);
    const int at = bytes_.Count();
    bytes_.Resize(at + int(size));
    if (size)
        object.SerializeToBuffer(bytes_.Data() + at, flags);
    return size;
}

// The own-class flag has to be in force for both the length and the data, otherwise the prefix
// would not match the bytes after it.
void BinarySceneWriter::WriteRoot(const RTTIPropertiesBase& root, uint32_t flags)
{
    flags |= SERIALIZEFLAG_OWN_CLASS_ONLY;
    WriteU32(root.SerializeToBuffer(nullptr, flags));
    WriteObject(root, flags);
}

// Layout: 16 bytes GUID, 4 bytes length, then the properties. A null entity still gives a record,
// 20 bytes long with length 0.
void BinarySceneWriter::WriteEntity(const GUID& templateGuid, const RTTIPropertiesBase* entity, uint32_t flags)
{
    WriteBytes(templateGuid.bytes, 16);
    WriteU32(entity ? entity->SerializeToBuffer(nullptr, flags) : 0);
    if (entity)
        WriteObject(*entity, flags);
}

// Same layout as WriteEntity, for properties that are already serialized: 10 property bytes give a
// record of 30.
void BinarySceneWriter::WriteEntityRecord(const GUID& templateGuid, const uint8_t* properties, uint32_t length)
{
    WriteBytes(templateGuid.bytes, 16);
    WriteU32(length);
    WriteBytes(properties, length);
}

void BinarySceneWriter::WriteSet(const EntitySet& set, uint32_t flags)
{
    WriteU32(set.SerializeToBuffer(nullptr, flags));
    WriteObject(set, flags);
}

void BinarySceneWriter::WriteLayers(const EntityLayerSystem& layers, uint32_t flags)
{
    WriteU32(layers.SerializeToBuffer(nullptr, flags));
    WriteObject(layers, flags);
}

// One presence byte comes first; without a walk map it is 0 and nothing follows. The map's own
// data has no length prefix.
void BinarySceneWriter::WriteWalkMap(const WalkMap* walkMap)
{
    WriteU8(walkMap ? 1 : 0);
    if (!walkMap)
        return;
    const uint32_t size = walkMap->Write(nullptr);
    const int at = bytes_.Count();
    bytes_.Resize(at + int(size));
    walkMap->Write(bytes_.Data() + at);
}

// Null data is stored as length 0 whatever length was passed, so the prefix agrees with the bytes
// that follow.
void BinarySceneWriter::WriteSequences(const uint8_t* data, uint32_t length)
{
    WriteU32(data ? length : 0);
    if (data && length)
        WriteBytes(data, length);
}

// The map is built in a memory stream first, so a failure leaves bytes_ as it was.
bool BinarySceneWriter::WriteCloudMap(uint32_t size, const float rectangle[4], const uint8_t* texels)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    if (!SceneLightmaps::WriteCloudMap(writer, size, rectangle, texels))
        return false;
    WriteBytes(stream->GetData(), stream->GetLength());
    return true;
}
