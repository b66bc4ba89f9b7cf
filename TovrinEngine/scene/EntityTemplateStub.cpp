/*
 * Keeps the folder tree of template stubs in case-insensitive name order, and makes, hands out and
 * releases the template behind each stub. Folders own their child folders and stubs, while a stub
 * holds one reference on its template. The first request goes through CreateTemplate, which builds
 * the resource path, creates the object by type, links it both ways and then loads it.
 * DetachTemplate cuts that link from the stub's side, ForgetTemplate from the template's
 * destructor.
 */
#include "scene/EntityTemplateStub.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Null counts as an empty name, so unnamed entries sort first. Insertion and lookup of stubs both
// rely on this one order.
int CompareNoCase(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

// Compares the first length characters of text with a whole name.
int ComparePart(const char* name, const char* text, size_t length)
{
    const int result = strncasecmp(name ? name : "", text, length);
    if (result != 0)
        return result;
    // The first characters match, so a longer name sorts after the part: "weapons" against "weap"
    // with length 4 gives 1, while "we" already came out negative above.
    return (name && std::strlen(name) > length) ? 1 : 0;
}

}  // namespace

// --- TemplateFolder ------------------------------------------------------------------------------

TemplateFolder::~TemplateFolder()
{
    // The whole subtree goes, and each stub detaches its template and unregisters itself. The
    // folder is not taken out of its parent's list, so deleting one on its own needs that done
    // first.
    for (TemplateFolder* child : children)
        delete child;
    for (EntityTemplateStub* stub : stubs)
        delete stub;
}

void TemplateFolder::AddChild(TemplateFolder* child)
{
    int low = 0;
    int high = children.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        // Equal names move the search right, so a duplicate lands behind those present: adding
        // "props" to "Doors", "Props" inserts at 2. The folder takes ownership of the child.
        if (CompareNoCase(children[middle]->name.Get(), child->name.Get()) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    child->parent = this;
    children.Insert(low, child);
}

// The file name must be set before this call, because the place is worked out from it once and
// lookups depend on the order. The folder owns the stub from here on.
void TemplateFolder::AddStub(EntityTemplateStub* stub)
{
    int low = 0;
    int high = stubs.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNoCase(stubs[middle]->GetFileName(), stub->GetFileName()) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    stub->SetFolder(this);
    stubs.Insert(low, stub);
}

TemplateFolder* TemplateFolder::FindChild(const char* folderName, size_t length) const
{
    // The name may be a piece of a longer path: "props/wood" with length 5 finds the folder
    // "props". The search stops at the first entry not below the part, which is the count when
    // every name is smaller.
    int low = 0;
    int high = children.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (ComparePart(children[middle]->name.Get(), folderName, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < children.Count() && ComparePart(children[low]->name.Get(), folderName, length) == 0)
        return children[low];
    return nullptr;
}

EntityTemplateStub* TemplateFolder::FindStub(const char* fileName) const
{
    int low = 0;
    int high = stubs.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        // Strictly less keeps the search on the first of several equal names, so the stub added
        // earliest is found.
        if (CompareNoCase(stubs[middle]->GetFileName(), fileName) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < stubs.Count() && CompareNoCase(stubs[low]->GetFileName(), fileName) == 0)
        return stubs[low];
    return nullptr;
}

// --- EntityTemplateStub -----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntityTemplateStub, "EntityTemplateStub", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("File name", &EntityTemplateStub::fileName_));
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("GUID", &EntityTemplateStub::guid_, PROPERTYFLAG_IDENTITY));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &EntityTemplateStub::type_));
}

EntityTemplateStub::~EntityTemplateStub()
{
    // Detaching comes first so the template loses its back pointer while the stub is still whole;
    // the template itself lives on if others hold references.
    DetachTemplate();
    TemplateRegistry::UnregisterStub(this);
}

bool EntityTemplateStub::GetFullPath(char* buffer, uint32_t size) const
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = 0;
    if (folder_) {
        if (!TemplateRegistry::GetFolderPath(folder_, buffer, size, true))
            return false;
    } else {
        std::snprintf(buffer, size, "/");
    }
    const size_t used = std::strlen(buffer);
    const int written = std::snprintf(buffer + used, size - used, "%s", fileName_.c_str());
    // snprintf returns the length it wanted, so a result equal to the room left means a cut name:
    // with 7 bytes left "barrel" fits and "barrels" does not. On false the buffer may hold a cut
    // path.
    return written >= 0 && size_t(written) < size - used;
}

bool EntityTemplateStub::GetResourcePath(char* buffer, uint32_t size) const
{
    if (!buffer || size == 0)
        return false;
    // The compiled tree's root has no name: its folders lie in the "templates" mount.
    const TemplateFolder* root = folder_;
    while (root && root->parent)
        root = root->parent;
    // A stub without a folder called "lamp" gives "templates/lamp", without the leading slash of
    // GetFullPath. Under a named root the full path is used unchanged.
    if (!folder_ || (root && root->name.IsEmpty())) {
        char path[4096];
        if (folder_) {
            if (!GetFullPath(path, sizeof(path)))
                return false;
        } else {
            std::snprintf(path, sizeof(path), "%s", fileName_.c_str());
        }
        const int written = std::snprintf(buffer, size, "templates/%s", path);
        // The prefix adds 10 characters, so a path of 4090 that fitted above no longer fits a
        // buffer of 4096 and is refused.
        return written >= 0 && uint32_t(written) < size;
    }
    return GetFullPath(buffer, size);
}

void EntityTemplateStub::RefreshFromTemplate()
{
    if (!template_)
        return;
    template_->OnReferrerHook();
    // Loading can replace the GUID and type with those in the file, so the stub's copies are taken
    // from the template again.
    guid_ = template_->GetGUID();
    type_ = template_->GetType();
}

bool EntityTemplateStub::ReadTemplateFile(const char*)
{
    return false;
}

EntityTemplate* EntityTemplateStub::CreateOptimizedTemplate(uint32_t index, uint32_t parameter)
{
    SetFlag(TEMPLATESTUB_OPTIMIZED, true);
    char name[64];
    // Index 7 gives "#optimizedtemplate007"; three digits are a minimum, so 1234 is written in
    // full. The leading "#" is what makes LoadBinaryTemplate read from the stream.
    std::snprintf(name, sizeof(name), "#optimizedtemplate%03u", index);
    fileName_.Set(name);
    // The old template is let go before the new one is made, so a failure leaves the stub renamed
    // and without a template. Unlike CreateTemplate, nothing is loaded here; that waits for
    // GetTemplate or AcquireTemplate.
    DetachTemplate();
    EntityTemplate* made = CreateTemplateOfType(parameter, name);
    if (!made)
        return nullptr;
    made->SetResourceFlags(10);
    made->SetStub(this);
    made->AddReference();
    template_ = made;
    return made;
}

EntityTemplate* EntityTemplateStub::CreateTemplate()
{
    char path[4096];
    if (!GetResourcePath(path, sizeof(path))) {
        gConsole.PrintErrorf(CHANNEL_DATA, "EntityTemplateStub: the path of template %s is too long",
                             fileName_.c_str());
        return nullptr;
    }
    EntityTemplate* made = CreateTemplateOfType(type_, path);
    if (!made)
        return nullptr;
    // Link, reference and pointer are set before loading, so a request to this stub during the
    // load finds this object instead of making a second. Callers check that template_ is null
    // first, as it is overwritten here. A failed load still returns the template.
    made->SetStub(this);
    made->AddReference();
    template_ = made;
    made->EnsureLoaded();
    made->OnReferrerHook();
    return made;
}

EntityTemplate* EntityTemplateStub::GetTemplate(bool create)
{
    // The pointer is lent without a new reference; a caller that keeps it should use
    // AcquireTemplate. With create false an existing template is still loaded if need be.
    if (template_) {
        template_->EnsureLoaded();
        return template_;
    }
    if (!create)
        return nullptr;
    return CreateTemplate();
}

EntityTemplate* EntityTemplateStub::AcquireTemplate(uint32_t)
{
    EntityTemplate* acquired = template_ ? template_ : CreateTemplate();
    if (!acquired)
        return nullptr;
    // This reference is the caller's, to be given back with ReleaseReference. A fresh template
    // stands at 2, so it survives the stub's DetachTemplate.
    acquired->AddReference();
    acquired->EnsureLoaded();
    return acquired;
}

void EntityTemplateStub::DetachTemplate()
{
    EntityTemplate* detached = template_;
    if (!detached)
        return;
    // Both links are cut before the release, which may delete the template: its destructor then
    // finds no stub to tell. ReleaseReference must stay last.
    template_ = nullptr;
    detached->SetStub(nullptr);
    detached->ClearReferrers();
    detached->ReleaseReference();
}

void EntityTemplateStub::ForgetTemplate(const EntityTemplate* entityTemplate)
{
    // The comparison keeps a dying older template from clearing the link to a newer one. No
    // reference is dropped, since the object is already being destroyed.
    if (template_ == entityTemplate)
        template_ = nullptr;
}

EntityTemplate* CreateTemplateOfType(uint32_t type, const char* resourceName)
{
    const char* className = EntityTypeHierarchy::GetTemplateClassName(type);
    RTTIPropertiesBase* object = className ? ClassFactory::Create(className) : nullptr;
    auto* made = dynamic_cast<EntityTemplate*>(object);
    // Covers a type without a class name, a class the factory cannot make and one that is not a
    // template; in the last case the object is freed.
    if (!made) {
        delete object;
        gConsole.PrintErrorf(CHANNEL_DATA, "Resource of name %s not created!", resourceName ? resourceName : "");
        return nullptr;
    }
    // The name must be in place before loading, which picks its source from it. The template is
    // returned unloaded and with no reference, so the caller adds the first.
    made->SetResourceName(resourceName);
    made->SetType(type);
    return made;
}
