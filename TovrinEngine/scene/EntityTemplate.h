#pragma once
// EntityTemplate: the shared description from which entities are made (entity
// class, type id, static bounding box, rendering and visibility defaults,
// script class, initialisation pass count). Each entity kind has its template
// kind derived from this one; a template creates its entities
// (CreateEntityInstance) and tells them when its properties change.
//
// A template is also a loadable resource: it is found through the
// TemplateRegistry, created on first use by the class that the entity type
// table names for its type, and loaded from its ".BinaryTemplate" file (or
// from the open optimised-template stream when its name begins with "#").
// Entities hold a usage count on it; holders of the resource hold
// references, and the template is deleted when the last reference goes.
//
// Template file (".BinaryTemplate"), little-endian:
// | field      | size   | meaning                                                 |
// |------------|--------|---------------------------------------------------------|
// | GUID       | 16     | the template's GUID, bytes as in memory                 |
// | type       | 4      | entity type id                                          |
// | properties | 4 + N  | solid block, serialisation flags 4 (u32 N, N payload)   |
// | class data | rest   | the kind's own data (LoadClassData, format version 42)   |
//
// Loading runs on the thread that asks for the template (the application
// thread or the resource thread); it never opens a load scope.

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"
#include "core/math/BoundingBox4.h"
#include "core/math/HDRColor.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class Entity;
class EntityTemplateStub;
class FileReader;
class FileWriter;
struct Matrix;
struct Vector;

// Template class data format version written and read by this engine.
constexpr uint32_t kTemplateClassDataVersion = 42;
// Resource type of templates.
constexpr uint32_t kTemplateResourceType = 3;
// File extension of template files.
extern const char* const kBinaryTemplateExtension;

class EntityTemplate : public RTTIPropertiesBase {
public:
    EntityTemplate();
    ~EntityTemplate() override;
    EntityTemplate(const EntityTemplate&) = delete;
    EntityTemplate& operator=(const EntityTemplate&) = delete;

    TOVRIN_REFLECTED_CLASS(EntityTemplate)
    // NotifyEntities: every live entity made from it (with a GUID) updates
    // its block-rendering mask.
    void OnPropertyChanged(const char* propertyName) override;
    void NotifyEntities();

    // --- template kind operations ------------------------------------------------
    virtual const char* GetClassName() const { return "EntityTemplate"; }
    uint32_t GetResourceType() const { return kTemplateResourceType; }
    virtual uint32_t GetType() const { return type_; }
    // A new entity of the kind's entity class; the manager initialises it.
    virtual Entity* CreateEntityInstance();
    // A new entity of the class registered under that name (ClassFactory):
    // a kind whose entity has a schema apart from its behaviour creates it
    // so - the engine registers the behaviour class under the name, the
    // content tools the schema. Null when no class by that name is an entity.
    static Entity* CreateRegisteredEntity(const char* className);
    virtual const char* GetEntityClassName() const { return "Entity"; }
    virtual void SetResourceFlags(uint32_t bits) { resourceFlags_ |= bits; }
    // Nothing in the base; answers 0.
    virtual int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra);
    virtual int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags);
    // Per-instance data of kinds that draw instances (particle systems).
    virtual void* CreateInstanceData() { return nullptr; }
    virtual void DestroyInstanceData(void* /*instance*/) {}
    virtual int DrawInstance(const Matrix& matrix, uint32_t flags, void* instance);
    // Without a "Lua class": true; else the script class function
    // "IsLoadedClientSide" (false when it cannot be called).
    virtual bool IsLoadedClientSide();
    // Asks the file system to open the template file ahead of its load.
    virtual void Preheat();
    // Loads the file (or the optimised-template stream for "#" names).
    // True only when every read succeeded; a failed load keeps the defaults.
    virtual bool LoadBinaryTemplate();
    virtual bool FinishesPendingResource() const { return true; }
    // The kind's own data after the properties; false when it is cut or bad.
    virtual bool LoadClassData(FileReader& /*reader*/, uint32_t /*version*/) { return true; }
    virtual bool SaveClassData(FileWriter& /*writer*/) const { return true; }
    // Mesh templates list their bone names; the base lists none.
    virtual void ListBoneNames(DynArray<const char*>& /*list*/) const {}

    // --- the file form --------------------------------------------------------------
    // GUID, type, properties and class data from the reader's position.
    bool ReadTemplateData(FileReader& reader);
    // The same fields, as the cook tool writes them.
    bool WriteTemplateData(FileWriter& writer) const;

    // --- resource part --------------------------------------------------------------
    // The resource name: the template's path in the template folders.
    const char* GetResourceName() const { return resourceName_.Get(); }
    void SetResourceName(const char* name) { resourceName_.Set(name); }
    // The load was carried out (whether or not the file could be read).
    bool IsLoaded() const { return loadAttempted_; }
    bool LoadSucceeded() const { return loaded_; }
    // Loads once (LoadBinaryTemplate); later calls answer the first result.
    bool EnsureLoaded();
    uint32_t GetResourceFlags() const { return resourceFlags_; }
    void AddReference() { ++references_; }
    // Drops one reference; the template is deleted with the last one, or
    // later with its last entity when entities still use it.
    void ReleaseReference();
    uint32_t GetReferenceCount() const { return references_; }

    // --- registry links and usage -----------------------------------------------------
    void IncreaseUsageCount() { ++usageCount_; }
    // A template whose last reference went while entities still used it is
    // deleted with the last of them.
    void DecreaseUsageCount();
    uint32_t GetUsageCount() const { return usageCount_; }
    EntityTemplateStub* GetStub() const { return stub_; }
    void SetStub(EntityTemplateStub* stub) { stub_ = stub; }
    const GUID& GetGUID() const { return guid_; }
    void SetGUID(const GUID& guid) { guid_ = guid; }
    void SetType(uint32_t type) { type_ = type; }
    // The registry name (the stub's file name), or the resource name.
    const char* GetTemplateName() const;

    // --- properties -------------------------------------------------------------------
    const char* GetLuaClass() const { return luaClass_.Get(); }
    void SetLuaClass(const char* name) { luaClass_.Set(name); }
    const HDRColor& GetWireframeColor() const { return wireframeColor_; }
    const BoundingBox4& GetStaticBoundingBox() const { return staticBoundingBox_; }
    void SetStaticBoundingBox(const BoundingBox4& box) { staticBoundingBox_ = box; }
    uint32_t GetFaceCameraMode() const { return faceCameraMode_; }
    float GetFaceCameraOffset() const { return faceCameraOffset_; }
    float GetSortOffset() const { return sortOffset_; }
    uint32_t GetInitializationPassCount() const { return initializationPassCount_; }
    uint8_t GetMinimumQualityLevel() const { return minimumQualityLevel_; }
    bool IsVisibleInCombatView() const { return visibleInCombatView_; }
    bool IsVisibleInTacticalView() const { return visibleInTacticalView_; }
    bool ActivatesTriggers() const { return activatesTriggers_; }
    uint8_t GetVisibleInTacticalExtended() const { return visibleInTacticalExtended_; }
    void SetVisibility(bool combat, bool tactical, uint8_t tacticalExtended)
    {
        visibleInCombatView_ = combat;
        visibleInTacticalView_ = tactical;
        visibleInTacticalExtended_ = tacticalExtended;
    }

    // The name variants tried before the plain name when a template file is
    // opened ("_LOW", ...), in registration order. Set at start-up.
    static void AddNameVariant(const char* suffix);
    static void ClearNameVariants();
    // The open optimised-template stream ("#" templates read from it).
    static void SetOptimizedTemplateStream(FileReader* reader);
    static FileReader* GetOptimizedTemplateStream();

protected:
    // Picks the file to open: the first existing name variant, else the plain name.
    void ChooseFileName(char* out, uint32_t size) const;

private:
    GUID guid_;
    uint32_t type_ = 0;
    uint32_t usageCount_ = 0;
    EntityTemplateStub* stub_ = nullptr;
    OwnedText luaClass_;
    HDRColor wireframeColor_ = HDRColor(0, 0, 0, 255, 1.0f);
    BoundingBox4 staticBoundingBox_ = BoundingBox4::UNITCUBE3D;
    uint32_t faceCameraMode_ = 0;
    float faceCameraOffset_ = 0.0f;
    float sortOffset_ = 0.0f;
    uint32_t initializationPassCount_ = 0;
    uint8_t minimumQualityLevel_ = 0;
    bool visibleInCombatView_ = true;
    bool visibleInTacticalView_ = false;
    bool activatesTriggers_ = false;
    uint8_t visibleInTacticalExtended_ = 0;

    OwnedText resourceName_;
    uint32_t resourceFlags_ = 0;
    uint32_t references_ = 0;
    bool loaded_ = false;
    bool loadAttempted_ = false;
    bool orphaned_ = false;  // no reference left, kept for the entities using it
};
