#pragma once
// EntityTemplateStub: the registry's entry for one template file (its file
// name, GUID and type) and the template it creates on first use. Stubs sit
// in a TemplateFolder tree (sorted by file name) and in the registry's GUID
// array. The stored form is the reflected payload of "File name", "GUID" and
// "Type" (TemplateRegistry.h shows the file around it).
//
// A stub holds one reference on its template while it has one; the registry
// lets go of it only when no entity uses the template any more.

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class EntityTemplate;
class EntityTemplateStub;

// One folder of the template tree.
struct TemplateFolder {
    OwnedText name;  // null for the root read from "TemplateInfo.Bin"
    TemplateFolder* parent = nullptr;
    DynArray<TemplateFolder*> children;   // sorted by name, case-insensitively
    DynArray<EntityTemplateStub*> stubs;  // sorted by "File name", case-insensitively

    TemplateFolder() = default;
    TemplateFolder(const TemplateFolder&) = delete;
    TemplateFolder& operator=(const TemplateFolder&) = delete;
    // Deletes the child folders and the stubs.
    ~TemplateFolder();
    // Insert keeping the order (after equal names).
    void AddChild(TemplateFolder* child);
    void AddStub(EntityTemplateStub* stub);
    // Case-insensitive binary searches; null when absent.
    TemplateFolder* FindChild(const char* folderName, size_t length) const;
    EntityTemplateStub* FindStub(const char* fileName) const;
};

enum TemplateStubFlag : uint8_t {
    TEMPLATESTUB_OPTIMIZED = 1,   // made for an optimised template
    TEMPLATESTUB_REGISTERED = 2,  // in the registry's GUID array
};

// How a lookup treats a template that does not exist yet.
enum TemplateLoadMode : uint32_t {
    TEMPLATELOAD_FIND = 0,    // answer only a template that already exists
    TEMPLATELOAD_CREATE = 1,  // create and load it, waiting until it is loaded
};

class EntityTemplateStub : public RTTIPropertiesBase {
public:
    EntityTemplateStub() = default;
    // Detaches the template (releases the stub's reference), leaves the
    // registry's GUID array.
    ~EntityTemplateStub() override;
    EntityTemplateStub(const EntityTemplateStub&) = delete;
    EntityTemplateStub& operator=(const EntityTemplateStub&) = delete;

    TOVRIN_REFLECTED_CLASS(EntityTemplateStub)

    // Folder path ("a/b/", "/" without a folder) then the file name; false
    // when it does not fit.
    bool GetFullPath(char* buffer, uint32_t size) const;
    // The template's resource name: the full path, below the "templates"
    // mount when the tree's root has no name of its own.
    bool GetResourcePath(char* buffer, uint32_t size) const;
    // Copies the template's GUID and type into the stub.
    void RefreshFromTemplate();
    // Source template files are not read by the game: always false.
    bool ReadTemplateFile(const char* path);
    // The optimised template #index ("#optimizedtemplate%03d"), created by
    // the class of the entity type parameter. Null when it cannot be made.
    EntityTemplate* CreateOptimizedTemplate(uint32_t index, uint32_t parameter);
    // The template; with create, made and loaded first when missing.
    EntityTemplate* GetTemplate(bool create);
    // The template with one reference added for the caller (null when it
    // cannot be made); the caller releases it with ReleaseReference.
    EntityTemplate* AcquireTemplate(uint32_t loadMode);
    // Drops the template: its stub link, its referrers and the stub's reference.
    void DetachTemplate();
    // The template is being deleted: the stub only forgets it.
    void ForgetTemplate(const EntityTemplate* entityTemplate);
    EntityTemplate* GetLoadedTemplateOrNull() const { return template_; }

    TemplateFolder* GetFolder() const { return folder_; }
    void SetFolder(TemplateFolder* folder) { folder_ = folder; }
    const char* GetFileName() const { return fileName_.Get(); }
    void SetFileName(const char* name) { fileName_.Set(name); }
    const GUID& GetGUID() const { return guid_; }
    void SetGUID(const GUID& guid) { guid_ = guid; }
    uint32_t GetType() const { return type_; }
    void SetType(uint32_t type) { type_ = type; }
    uint8_t GetFlags() const { return flags_; }
    void SetFlag(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }

private:
    // Makes the template of the stub's type, named by its path, and loads it.
    EntityTemplate* CreateTemplate();

    TemplateFolder* folder_ = nullptr;
    OwnedText fileName_;
    GUID guid_;
    uint32_t type_ = 0;
    uint8_t flags_ = 0;
    EntityTemplate* template_ = nullptr;
};

// Makes an object of the template class that the type table names for type;
// null (logged "Resource of name %s not created!") when there is none.
EntityTemplate* CreateTemplateOfType(uint32_t type, const char* resourceName);
