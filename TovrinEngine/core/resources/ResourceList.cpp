/*
 * Reads a scene's resource list from a file and loads what it names, one entry after another. The
 * descriptors map the file's payload to the list objects; the passes then get each record from the
 * manager, load it on the calling thread and drop the reference, leaving it loaded but open to
 * eviction. For types other than shaders and templates the following entry is handed over as the
 * pending resource before the current one loads. Streaming readers are serviced between entries so
 * that a long pass does not starve them.
 */
#include "core/resources/ResourceList.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/files/FileReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"
#include "core/resources/ResourceManager.h"
#include "core/resources/StreamingFileReader.h"

#include <cstring>
#include <strings.h>

namespace {

// While this is null, template entries are passed over; while the adjuster below is null, shader
// names are used as they are.
ResourceList::TemplatePreloader gTemplatePreloader = nullptr;
ResourceList::ShaderNameAdjuster gShaderNameAdjuster = nullptr;

constexpr char kTemplatePrefix[] = "templates/";
// The array holds 11 bytes with its terminator, so the prefix length is 10.
constexpr size_t kTemplatePrefixLength = sizeof(kTemplatePrefix) - 1;

// "Templates/Door" reaches the preloader as "Door". Names without the prefix are skipped, and the
// preloader's answer is ignored, so a template it lacks does not stop the pass.
void PreloadTemplates(const DynArray<ResourceEntry>& entries)
{
    for (const ResourceEntry& entry : entries) {
        const char* name = entry.name_.c_str();
        if (strncasecmp(name, kTemplatePrefix, kTemplatePrefixLength) == 0 && gTemplatePreloader)
            gTemplatePreloader(name + kTemplatePrefixLength);
        StreamingFileReader::ServiceAll();
    }
}

}  // namespace

// --- descriptors ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(ResourceEntry, "ResourceEntry", ReflectionRoot)
{
    // These calls follow the field order of the stored element. The payload carries no signature,
    // so a changed order or type would not be caught by a signature check.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &ResourceEntry::name_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Parameter", &ResourceEntry::parameter_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Flags", &ResourceEntry::flags_));
}

TOVRIN_CLASS_DESCRIPTOR(ResourceList, "ResourceList", ReflectionRoot)
{
    // The same holds for the nine lists: their order here is their order in the file, including
    // those that are never preloaded.
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Textures", &ResourceList::textures_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Shaders", &ResourceList::shaders_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Templates", &ResourceList::templates_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Fonts", &ResourceList::fonts_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Sounds", &ResourceList::sounds_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("StreamableSounds", &ResourceList::streamableSounds_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Animations", &ResourceList::animations_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Voices", &ResourceList::voices_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Videos", &ResourceList::videos_));
}

void ResourceList::SetTemplatePreloader(TemplatePreloader preloader)
{
    gTemplatePreloader = preloader;
}

void ResourceList::SetShaderNameAdjuster(ShaderNameAdjuster adjuster)
{
    gShaderNameAdjuster = adjuster;
}

// --- preloading ----------------------------------------------------------------------------------

void PreloadType(int type, const DynArray<ResourceEntry>& entries)
{
    ResourceManager& manager = gResourceManager;
    if (type == RESOURCE_TEMPLATE) {
        PreloadTemplates(entries);
        return;
    }
    if (type == RESOURCE_SHADER) {
        for (const ResourceEntry& entry : entries) {
            char name[Resource::kMaxNameCharacters + 1];
            // The adjuster rewrites the name in place, so it gets a copy. strncpy adds no
            // terminator when the source fills the space, hence the line after it.
            std::strncpy(name, entry.name_.c_str(), sizeof(name) - 1);
            name[sizeof(name) - 1] = 0;
            if (gShaderNameAdjuster)
                gShaderNameAdjuster(name, sizeof(name));
            // An empty name yields no record and the entry is skipped. The reference taken here
            // keeps the record from eviction until its load is over.
            if (Resource* record = manager.GetResource(RESOURCE_SHADER, name, entry.parameter_, true, entry.flags_)) {
                record->Load(RESOURCELOAD_NOW);
                record->Release();
            }
            StreamingFileReader::ServiceAll();
        }
        return;
    }
    for (int i = 0; i < entries.Count(); ++i) {
        const ResourceEntry& entry = entries[i];
        Resource* record = manager.GetResource(type, entry.name_.c_str(), entry.parameter_, true, entry.flags_);
        if (record) {
            // The next entry's file is announced while this one loads.
            if (i + 1 < entries.Count()) {
                // With entries A, B, C: B is pending while A loads, C while B loads, and C itself
                // loads with no successor. If A was loaded already and nothing consumed B, the
                // next round replaces B with C and releases B.
                const ResourceEntry& next = entries[i + 1];
                if (Resource* pending =
                        manager.GetResource(type, next.name_.c_str(), next.parameter_, true, next.flags_)) {
                    manager.SetPendingResource(pending);
                    // SetPendingResource holds its own reference, so the one from GetResource is
                    // given back.
                    pending->Release();
                }
            }
            record->Load(RESOURCELOAD_NOW);
            record->Release();
        }
        StreamingFileReader::ServiceAll();
    }
}

void PreloadResources(const ResourceList& list)
{
    const Time start = Time::Now();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "PreloadResources begin");
    PreloadType(RESOURCE_SHADER, list.shaders_);
    PreloadType(RESOURCE_TEXTURE, list.textures_);
    PreloadType(RESOURCE_ANIMATION, list.animations_);
    PreloadType(RESOURCE_SOUND, list.sounds_);
    PreloadTemplates(list.templates_);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "PreloadResources end. Time: %f",
                    double((Time::Now() - start).ToSeconds()));
}

void PreloadResourceListFile(const char* path)
{
    {
        FileReader reader(path, nullptr, nullptr);
        // Without an open file no list is built, and both that case and a rejected payload end in
        // the same error message.
        ResourceList* list = reader.IsOpen() ? new ResourceList() : nullptr;
        if (list && SolidDeserializeFromFileReader(*list, reader, SERIALIZEFLAG_NO_LOAD_SCOPE))
            PreloadResources(*list);
        else
            gConsole.PrintErrorf(CHANNEL_DATA, "Cannot preload resource list from %s", path);
        delete list;
    }
    // Without this, a record still pending after the last load would keep its reference and could
    // not be evicted.
    gResourceManager.SetPendingResource(nullptr);
}
