/*
 * Creates, loads and frees the shared template objects behind entities. EnsureLoaded runs
 * LoadBinaryTemplate once; that picks the open stream or a file chosen among name variants, and
 * ReadTemplateData takes the fields in the order WriteTemplateData puts them out. The variant list
 * and the stream pointer are shared by all templates, so both must be in place before the first
 * load. Lifetime hangs on two counters, references and entity usage, and the object deletes itself
 * from whichever call ends the last hold.
 */
#include "scene/EntityTemplate.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntityTemplateStub.h"
#include "scene/EntityTypeHierarchy.h"

#include <cstdio>

const char* const kBinaryTemplateExtension = "BinaryTemplate";

namespace {

// These name tables end in a null entry and are passed to MakeEnumProperty without a length, so
// keep the null last when adding names.
const char* const kPassCountNames[] = {"0", "1", "2", "3", "4", "5", nullptr};
const char* const kFaceCameraModeNames[] = {"None",         "Screen-full",  "Camera-full",   "Fix-X", "Fix-Y",
                                            "Screen fix-X", "Screen fix-Y", "Camera offset", nullptr};
const char* const kQualityLevelNames[] = {"Ultra low", "Low", "Medium", "High", "Very high", nullptr};
const char* const kTacticalExtendedNames[] = {"Same as VR", "True", "False", nullptr};

// The list is a function-local static, built on the first call, so start-up code can add variants
// whatever the order in which other globals are constructed.
DynArray<OwnedText>& NameVariants()
{
    static DynArray<OwnedText> variants;
    return variants;
}

// Borrowed pointer: nothing here closes or deletes the reader. Each "#" load continues from the
// reader's current position, so the order of loads must match the order of templates in the
// stream.
FileReader* gOptimizedTemplateStream = nullptr;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(EntityTemplate, "EntityTemplate", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeGroup("Game logic"));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Lua class", &EntityTemplate::luaClass_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Initialization pass count",
                                                       &EntityTemplate::initializationPassCount_, kPassCountNames));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Activates triggers", &EntityTemplate::activatesTriggers_));
    d->AddProperty(MakeGroup("Rendering"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Face camera mode", &EntityTemplate::faceCameraMode_,
                                                       kFaceCameraModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Face camera offset", &EntityTemplate::faceCameraOffset_));
    d->AddProperty(
        MakeProperty<PROPERTY_COLOR>("Wireframe color", &EntityTemplate::wireframeColor_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_BOUNDINGBOX>("Static bounding box", &EntityTemplate::staticBoundingBox_,
                                                      PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Sort offset", &EntityTemplate::sortOffset_));
    d->AddProperty(MakeGroup("Visibility"));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Minimum quality level",
                                                            &EntityTemplate::minimumQualityLevel_, kQualityLevelNames));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible in combat view", &EntityTemplate::visibleInCombatView_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible in tactical view", &EntityTemplate::visibleInTacticalView_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>(
        "Visible in tactical extended", &EntityTemplate::visibleInTacticalExtended_, kTacticalExtendedNames));
    // The root of the entity type table is entered together with the properties; it is the entry
    // without a parent.
    EntityTypeHierarchy::SetEntry(ENTITY_NULL, EntityTypeHierarchy::kNoParent, "EntityTemplate");
}

EntityTemplate::EntityTemplate() = default;

EntityTemplate::~EntityTemplate()
{
    // The stub keeps a raw pointer to this object, so it must be told before the memory goes.
    // After DetachTemplate stub_ is already null and nothing is called.
    if (stub_)
        stub_->ForgetTemplate(this);
}

void EntityTemplate::OnPropertyChanged(const char*)
{
    // The property name is ignored: a change to any property refreshes the entities.
    NotifyEntities();
}

void EntityTemplate::NotifyEntities()
{
    // Entities without a GUID are not in the index and are not told.
    DynArray<Entity*> entities;
    gEntityManager.CollectEntitiesWithGUID(entities);
    // The index covers entities of every template, so the cost of one property change grows with
    // all indexed entities, not just those made from this template.
    for (int i = 0; i < entities.Count(); ++i)
        if (entities[i]->GetTemplate() == this)
            entities[i]->UpdateBlockRenderingMask();
}

Entity* EntityTemplate::CreateEntityInstance()
{
    return new Entity;
}

Entity* EntityTemplate::CreateRegisteredEntity(const char* className)
{
    RTTIPropertiesBase* made = ClassFactory::Create(className);
    Entity* entity = dynamic_cast<Entity*>(made);
    // An unknown class gives null here and deleting null does nothing; an object of a class that
    // is not an entity is freed instead of leaking.
    if (!entity)
        delete made;
    return entity;
}

int EntityTemplate::DrawWireframe(const Matrix&, const Vector&, uint32_t, uint32_t)
{
    return 0;
}

int EntityTemplate::DrawWireframeInOwnColor(const Matrix&, uint32_t)
{
    return 0;
}

int EntityTemplate::DrawInstance(const Matrix& matrix, uint32_t flags, void*)
{
    // The instance pointer is ignored and the colour is all zero. DrawWireframe is virtual, so a
    // kind that overrides only that one is also drawn here.
    return DrawWireframe(matrix, Vector(0, 0, 0, 0), flags, 0);
}

bool EntityTemplate::IsLoadedClientSide()
{
    const char* luaClass = luaClass_.Get();
    if (!luaClass)
        return true;
    EntityScriptHooks* scripts = gEntityManager.GetScriptHooks();
    bool result = false;
    if (!scripts || !scripts->CallClassQuery(luaClass, "IsLoadedClientSide", result))
        return false;
    return result;
}

const char* EntityTemplate::GetTemplateName() const
{
    if (stub_ && stub_->GetFileName())
        return stub_->GetFileName();
    return resourceName_.Get();
}

// --- loading -----------------------------------------------------------------------------------------

void EntityTemplate::AddNameVariant(const char* suffix)
{
    NameVariants().Add(OwnedText(suffix));
}

void EntityTemplate::ClearNameVariants()
{
    NameVariants().Release();
}

void EntityTemplate::SetOptimizedTemplateStream(FileReader* reader)
{
    gOptimizedTemplateStream = reader;
}

FileReader* EntityTemplate::GetOptimizedTemplateStream()
{
    return gOptimizedTemplateStream;
}

void EntityTemplate::ChooseFileName(char* out, uint32_t size) const
{
    const char* name = resourceName_.c_str();
    // The first registered variant that exists wins. With name "props/lamp" and variant "_LOW",
    // "props/lamp_LOW" is looked up with the template extension and returned without it when
    // found.
    for (const OwnedText& variant : NameVariants()) {
        char candidate[kMaxVirtualPath];
        std::snprintf(candidate, sizeof(candidate), "%s%s", name, variant.c_str());
        if (FileSystem::FileExists(candidate, kBinaryTemplateExtension, nullptr)) {
            std::snprintf(out, size, "%s", candidate);
            return;
        }
    }
    // The plain name is not checked for existence; a missing file shows only when the caller opens
    // it.
    std::snprintf(out, size, "%s", name);
}

void EntityTemplate::Preheat()
{
    const char* name = resourceName_.Get();
    // A "#" template has no file of its own to open ahead, as its data come from the shared
    // stream.
    if (!name || name[0] == '#')
        return;
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_DATA, "Preheating template: %s", name);
    char file[kMaxVirtualPath];
    // Uses the same choice as LoadBinaryTemplate, so the file asked for ahead is the one opened
    // later, as long as the variants and files stay the same in between.
    ChooseFileName(file, sizeof(file));
    FileSystem::RequestPreheat(file, kBinaryTemplateExtension, nullptr, 0);
}

bool EntityTemplate::LoadBinaryTemplate()
{
    const char* name = resourceName_.Get();
    if (!name)
        return false;
    if (name[0] == '#') {
        if (!gOptimizedTemplateStream)
            return false;
        return ReadTemplateData(*gOptimizedTemplateStream);
    }
    char file[kMaxVirtualPath];
    ChooseFileName(file, sizeof(file));
    FileReader reader(file, kBinaryTemplateExtension, nullptr, FILEFLAG_MOUNTED_ONLY);
    if (!reader.IsOpen())
        return false;
    return ReadTemplateData(reader);
}

bool EntityTemplate::ReadTemplateData(FileReader& reader)
{
    GUID guid;
    uint32_t type = 0;
    // The header is read into locals first, so a cut header leaves the GUID and type untouched. A
    // failure further down returns false with the file's GUID and type already taken over.
    if (!reader.Read(guid.bytes, 16) || !reader.ReadValue(type)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "EntityTemplate: template %s has no complete header", resourceName_.c_str());
        return false;
    }
    guid_ = guid;
    type_ = type;
    // WriteTemplateData passes the same flag; reader and writer must agree on it.
    if (!SolidDeserializeFromFileReader(*this, reader, SERIALIZEFLAG_NO_LOAD_SCOPE)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "EntityTemplate: the properties of template %s are cut or corrupt",
                             resourceName_.c_str());
        return false;
    }
    // The file holds no version number: the constant is handed on as it is, so a change in class
    // data layout needs the constant raised and the files written again.
    if (!LoadClassData(reader, kTemplateClassDataVersion)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "EntityTemplate: the class data of template %s are cut or corrupt",
                             resourceName_.c_str());
        return false;
    }
    return true;
}

bool EntityTemplate::WriteTemplateData(FileWriter& writer) const
{
    // The chain stops at the first failed write and leaves the earlier fields in the output, so on
    // false the caller must discard it.
    return writer.Write(guid_.bytes, 16) && writer.WriteValue(type_) &&
           SolidSerializeToFileWriter(*this, writer, SERIALIZEFLAG_NO_LOAD_SCOPE) && SaveClassData(writer);
}

bool EntityTemplate::EnsureLoaded()
{
    if (!loadAttempted_) {
        // Set before the load, so a nested call during loading gets false back instead of starting
        // a second load.
        loadAttempted_ = true;
        // A missing or broken file leaves the defaults: the template is
        // loaded all the same, so it is not tried again on every lookup.
        loaded_ = LoadBinaryTemplate();
    }
    return loaded_;
}

void EntityTemplate::ReleaseReference()
{
    // The counter is unsigned; a release at zero is ignored rather than wrapping round.
    if (references_ == 0)
        return;
    if (--references_ != 0)
        return;
    // With one reference and two entities, the release brings references to 0 and marks the
    // template orphaned; the second DecreaseUsageCount then deletes it. With no entities it is
    // deleted at once, so callers must not touch the pointer afterwards.
    if (usageCount_ == 0)
        delete this;
    else
        orphaned_ = true;
}

void EntityTemplate::DecreaseUsageCount()
{
    // Each call must pair with an IncreaseUsageCount, since the unsigned count has no check at
    // zero. Reaching zero alone does not delete: references still held keep the template.
    --usageCount_;
    if (usageCount_ == 0 && orphaned_)
        delete this;
}
