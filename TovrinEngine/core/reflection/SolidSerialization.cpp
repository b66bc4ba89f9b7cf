#include "core/reflection/SolidSerialization.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/ids/Crc32.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/RTTIPropertiesBase.h"

namespace {

// A heap block freed on scope exit.
struct Block {
    uint8_t* data = nullptr;
    ~Block() { MemoryFree(data); }
};

const char* ClassNameOf(const RTTIPropertiesBase& object)
{
    const char* name = object.GetClassDescriptor()->GetName();
    return name ? name : "";
}

// Reads the header and payload of one solid object and checks them. On
// success payload holds size bytes (null when size is 0).
bool ReadSolidPayload(const RTTIPropertiesBase& object, FileReader& reader, uint32_t flags, Block& payload,
                      uint32_t& size)
{
    if (!reader.ReadValue(size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidDeserializeFromFileReader - %s: no size", ClassNameOf(object));
        return false;
    }
    if (size == 0)
        return true;
    const bool checked = (flags & SERIALIZEFLAG_CHECKED) != 0;
    const uint64_t needed = uint64_t(size) + (checked ? 8 : 0);
    if (needed > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "SolidDeserializeFromFileReader - %s: payload of %u bytes is cut at %u bytes",
                             ClassNameOf(object), size, reader.GetRemaining() - (checked ? 8 : 0));
        return false;
    }
    uint32_t signature = 0;
    uint32_t crc = 0;
    if (checked && (!reader.ReadValue(signature) || !reader.ReadValue(crc)))
        return false;
    payload.data = static_cast<uint8_t*>(MemoryTryAllocate(size));
    if (!payload.data) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidDeserializeFromFileReader - %s: no memory for %u bytes",
                             ClassNameOf(object), size);
        return false;
    }
    if (!reader.Read(payload.data, size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidDeserializeFromFileReader - %s: payload of %u bytes could not be read",
                             ClassNameOf(object), size);
        return false;
    }
    if (!checked)
        return true;
    if (signature != object.GetClassDescriptor()->GetLayoutSignature(ToReflectedObject(&object))) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidDeserializeFromFileReader - magic check error!!!");
        return false;
    }
    if (EngineCrc32(payload.data, size) != crc) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidDeserializeFromFileReader - CRC check error!!!");
        return false;
    }
    return true;
}

// Reads a checked payload into the object. A payload that does not parse to
// exactly its size (only possible when it was not written by these classes)
// is rejected, and the object is put back as it was from a copy taken first.
bool ApplyPayload(RTTIPropertiesBase& object, const uint8_t* payload, uint32_t size, uint32_t flags)
{
    // The copy is read back, and readers ignore the swap flag: written
    // swapped it would restore byte-swapped values.
    const uint32_t backupFlags = flags & ~uint32_t(SERIALIZEFLAG_SWAP_BYTES);
    Block backup;
    const uint32_t backupSize = object.SerializeToBuffer(nullptr, backupFlags);
    if (backupSize) {
        backup.data = static_cast<uint8_t*>(MemoryAllocate(backupSize));
        object.SerializeToBuffer(backup.data, backupFlags);
    }
    BinaryReader reader(payload, size);
    if (object.DeserializeFromBuffer(reader, flags)) {
        if (reader.GetRemaining() == 0)
            return true;
        gConsole.PrintErrorf(
            CHANNEL_DATA,
            "SolidDeserializeFromFileReader - %s: payload of %u bytes holds %u bytes more than the class reads",
            ClassNameOf(object), size, reader.GetRemaining());
    }
    BinaryReader restore(backup.data, backupSize);
    object.DeserializeFromBuffer(restore, backupFlags);
    return false;
}

}  // namespace

bool SolidSerializeToFileWriter(const RTTIPropertiesBase& object, FileWriter& writer, uint32_t flags)
{
    const uint32_t size = object.SerializeToBuffer(nullptr, flags);
    if (!writer.WriteValue(size))
        return false;
    if (size == 0)
        return true;
    Block payload;
    payload.data = static_cast<uint8_t*>(MemoryTryAllocate(size));
    if (!payload.data) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SolidSerializeToFileWriter - %s: no memory for %u bytes",
                             ClassNameOf(object), size);
        return false;
    }
    object.SerializeToBuffer(payload.data, flags);
    if (flags & SERIALIZEFLAG_CHECKED) {
        const uint32_t signature = object.GetClassDescriptor()->GetLayoutSignature(ToReflectedObject(&object));
        const uint32_t crc = EngineCrc32(payload.data, size);
        if (!writer.WriteValue(signature) || !writer.WriteValue(crc))
            return false;
    }
    return writer.Write(payload.data, size);
}

bool SolidDeserializeFromFileReader(RTTIPropertiesBase& object, FileReader& reader, uint32_t flags)
{
    Block payload;
    uint32_t size = 0;
    if (!ReadSolidPayload(object, reader, flags, payload, size))
        return false;
    if (size == 0)
        return true;
    return ApplyPayload(object, payload.data, size, flags);
}

// --- files -----------------------------------------------------------------------

bool RTTIPropertiesBase::LoadFromFile(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    FileReader reader(name, extension, directory);
    if (!reader.IsOpen())
        return false;
    Block payload;
    uint32_t size = 0;
    if (!ReadSolidPayload(*this, reader, flags, payload, size)) {
        // The lines above say what is wrong; this one says with which file.
        gConsole.PrintErrorf(CHANNEL_DATA, "LoadFromFile - %s: %s%s%s%s%s is refused", ClassNameOf(*this),
                             directory ? directory : "", directory ? "/" : "", name ? name : "", extension ? "." : "",
                             extension ? extension : "");
        return false;
    }
    // The file is this one object: bytes after it mean it is not what we wrote.
    if (reader.GetRemaining() != 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "LoadFromFile - %s: file %s holds %u bytes after the object",
                             ClassNameOf(*this), name ? name : "", reader.GetRemaining());
        return false;
    }
    if (size == 0)
        return true;
    return ApplyPayload(*this, payload.data, size, flags);
}

bool RTTIPropertiesBase::SaveToFile(const char* name, const char* extension, const char* directory,
                                    uint32_t flags) const
{
    FileWriter writer(name, extension, directory);
    if (!writer.IsOpen())
        return false;
    // The file is replaced only when every byte was written.
    if (!SolidSerializeToFileWriter(*this, writer, flags)) {
        writer.Discard();
        return false;
    }
    return writer.Close();
}
