#pragma once
// Resource preload lists: the ".ResList" file stored next to a scene (in
// "scenes", named like the scene) names every resource the scene needs. The
// resource thread loads them in one pass before the scene is read, in a fixed
// order (shaders, textures, animations, sounds, templates), and while each
// resource loads the next one of the same list is already announced for
// preheating, so the file-reader thread always has the next file's first
// reads queued.
//
// The file is a ResourceList in the solid form, read without a load scope:
//
//   u32 payload size, then the payload: the nine lists below in order, each
//   a u32 element count followed by its elements; an element is its "Name"
//   (byte 0 for the empty name, else byte 1, the characters and a 0), then
//   "Parameter" and "Flags" as u32. No signature or CRC.
//
//   "Textures" (type 0), "Shaders" (type 1), "Templates" (by the template
//   registry), "Fonts", "Sounds" (type 4), "StreamableSounds",
//   "Animations" (type 5), "Voices", "Videos"
//
// "Fonts", "StreamableSounds", "Voices" and "Videos" are carried but never
// preloaded. Template entries count only with the prefix "templates/" (any
// letter case); the rest of the name is the template's.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstddef>
#include <cstdint>

class ClassDescriptor;

class ResourceEntry : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ResourceEntry)

    NameString name_;         // as the resource manager knows it
    uint32_t parameter_ = 0;  // the creation parameter
    uint32_t flags_ = 0;      // ORed into the record's flags
};

class ResourceList : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ResourceList)

    DynArray<ResourceEntry> textures_;
    DynArray<ResourceEntry> shaders_;
    DynArray<ResourceEntry> templates_;
    DynArray<ResourceEntry> fonts_;
    DynArray<ResourceEntry> sounds_;
    DynArray<ResourceEntry> streamableSounds_;
    DynArray<ResourceEntry> animations_;
    DynArray<ResourceEntry> voices_;
    DynArray<ResourceEntry> videos_;

    // --- services of other subsystems (set at start-up) ----------------------------------
    // Acquires the template of that name from the template registry, loading
    // it at once, and releases it again; false when the registry has none.
    using TemplatePreloader = bool (*)(const char* templateName);
    static void SetTemplatePreloader(TemplatePreloader preloader);
    // The shader manager's rewrite of a shader entry's option bits, in place.
    using ShaderNameAdjuster = void (*)(char* name, size_t size);
    static void SetShaderNameAdjuster(ShaderNameAdjuster adjuster);
};

// Reads the list at the virtual path and preloads it (resource thread; the
// handler of ResourceManager::PreloadList). Logs "Cannot preload resource
// list from %s" when the file cannot be read. A pending resource left over
// is released either way.
void PreloadResourceListFile(const char* path);

// The whole pass over one list, with the "PreloadResources begin" and
// "PreloadResources end. Time: %f" lines (resource thread).
void PreloadResources(const ResourceList& list);
// One list as resources of one type.
void PreloadType(int type, const DynArray<ResourceEntry>& entries);
