#include "render/shaders/ShaderDefinitionFile.h"

#include "render/shaders/ShaderDefinitions.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/text/TextUtils.h"

#include <algorithm>

namespace {

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kRecordHeaderBytes = 4;

void DeleteFamilies(DynArray<ShaderFamily*>& families)
{
    for (ShaderFamily* family : families)
        delete family;
    families.Release();
}

bool IsSorted(const ShaderFamily& family)
{
    for (int i = 1; i < family.GetOptionCount(); ++i)
        if (CompareNoCase(family.GetOption(i - 1).GetName(), family.GetOption(i).GetName()) >= 0)
            return false;
    return true;
}

}  // namespace

bool ReadShaderDefinitions(FileReader& reader, uint64_t& stamp, DynArray<ShaderFamily*>& families)
{
    if (reader.GetRemaining() < kHeaderBytes) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES,
                             "Shaders.DefBin: the file holds %u bytes, fewer than its %u-byte header",
                             reader.GetRemaining(), kHeaderBytes);
        return false;
    }
    uint32_t magic = 0;
    uint64_t fileStamp = 0;
    uint32_t count = 0;
    if (!reader.ReadValue(magic))
        return false;
    if (magic != kShaderDefinitionMagic) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin magic mismatch");
        return false;
    }
    if (!reader.ReadValue(fileStamp) || !reader.ReadValue(count))
        return false;
    if (uint64_t(count) * kRecordHeaderBytes > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: %u families cannot fit the %u bytes left", count,
                             reader.GetRemaining());
        return false;
    }

    DynArray<ShaderFamily*> loaded;
    DynArray<uint8_t> payload;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        if (!reader.ReadValue(size) || size > reader.GetRemaining()) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: family record %u is truncated", i);
            DeleteFamilies(loaded);
            return false;
        }
        payload.Resize(int(size));
        if (size && !reader.Read(payload.Data(), size)) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: family record %u is truncated", i);
            DeleteFamilies(loaded);
            return false;
        }
        ShaderFamily* family = new ShaderFamily();
        BinaryReader bytes(payload.Data(), size);
        if (!family->DeserializeFromBuffer(bytes, SERIALIZEFLAG_NO_LOAD_SCOPE) || bytes.GetRemaining() != 0) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: family record %u does not parse to its %u bytes",
                                 i, size);
            delete family;
            DeleteFamilies(loaded);
            return false;
        }
        if (loaded.Count() > 0 && CompareNoCase(loaded[loaded.Count() - 1]->GetName(), family->GetName()) >= 0) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: family %s is out of order", family->GetName());
            delete family;
            DeleteFamilies(loaded);
            return false;
        }
        if (!IsSorted(*family)) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "Shaders.DefBin: the options of family %s are out of order",
                                 family->GetName());
            delete family;
            DeleteFamilies(loaded);
            return false;
        }
        loaded.Add(family);
    }

    stamp = fileStamp;
    for (ShaderFamily* family : loaded)
        families.Add(family);
    return true;
}

bool WriteShaderDefinitions(FileWriter& writer, uint64_t stamp, const DynArray<ShaderFamily*>& families)
{
    const uint32_t count = uint32_t(families.Count());
    bool ok = writer.WriteValue(kShaderDefinitionMagic) && writer.WriteValue(stamp) && writer.WriteValue(count);
    DynArray<uint8_t> payload;
    for (const ShaderFamily* family : families) {
        const uint32_t size = family->SerializeToBuffer(nullptr, 0);
        payload.Resize(int(size));
        family->SerializeToBuffer(payload.Data(), 0);
        ok = ok && writer.WriteValue(size) && writer.Write(payload.Data(), size);
    }
    return ok;
}

void SortShaderDefinitions(DynArray<ShaderFamily*>& families)
{
    auto byName = [](const char* a, const char* b) { return CompareNoCase(a, b) < 0; };
    std::stable_sort(families.begin(), families.end(),
                     [&](const ShaderFamily* a, const ShaderFamily* b) { return byName(a->GetName(), b->GetName()); });
    for (ShaderFamily* family : families) {
        DynArray<ShaderOption>& options = family->EditOptions();
        std::stable_sort(options.begin(), options.end(), [&](const ShaderOption& a, const ShaderOption& b) {
            return byName(a.GetName(), b.GetName());
        });
    }
}

uint64_t ComputeShaderDefinitionStamp(const DynArray<ShaderFamily*>& families)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    DynArray<uint8_t> payload;
    for (const ShaderFamily* family : families) {
        const uint32_t size = family->SerializeToBuffer(nullptr, 0);
        payload.Resize(int(size));
        family->SerializeToBuffer(payload.Data(), 0);
        for (uint8_t byte : payload) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}
