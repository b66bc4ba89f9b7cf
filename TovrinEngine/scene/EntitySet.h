#pragma once
// Entity sets: named, coloured groups of a scene's entities, made in the
// editor and stored in the scene, or made at run time. An entity may belong
// to any number of sets; game code walks the members of a named set, or
// every entity sharing a set with a given one, with an EntitySetIterator.
//
// Members are safe pointers: a destroyed member leaves a null entry until the
// set is next purged. Each entity keeps the list of its sets sorted by set
// GUID. The EntityManager owns the sets (EntityManager::CreateEntitySet,
// FindEntitySet, PurgeEntitySets, DeleteAllEntitySets).
//
// "Entities" binary form: u32 count, then per member the 16-byte GUID of the
// entity (16 zero bytes for none), resolved like any entity reference.
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/ids/GUID.h"
#include "core/math/HDRColor.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class Entity;

class EntitySet : public RTTIPropertiesBase {
public:
    // No GUID and colour (0, 0, 0, 0) at intensity 1: the scene loader fills them.
    EntitySet() = default;
    // Clear, then the name is freed.
    ~EntitySet() override;
    EntitySet(const EntitySet&) = delete;
    EntitySet& operator=(const EntitySet&) = delete;

    TOVRIN_REFLECTED_CLASS(EntitySet)
    // Leaves the set lists of the current members before they are replaced.
    void OnBeforeDeserialize(uint32_t flags) override;
    // Joins the set lists of the members read.
    void OnAfterDeserialize(uint32_t flags) override;

    // Purges dead members; appends the entity unless it is a member already.
    void AddEntity(Entity* entity);
    // The last member takes its place; then dead members are purged.
    void RemoveEntity(Entity* entity);
    // Drops null references, keeping the order of the others.
    void PurgeDeadMembers();
    // Leaves every live member's set list and empties the members.
    void Clear();

    const char* GetName() const { return name_.Get(); }
    void SetName(const char* name) { name_.Set(name); }
    const GUID& GetGUID() const { return guid_; }
    void SetGUID(const GUID& guid) { guid_ = guid; }
    const HDRColor& GetColor() const { return color_; }
    void SetColor(const HDRColor& color) { color_ = color; }
    int GetMemberCount() const { return members_.Count(); }
    Entity* GetMember(int index) const { return members_[index].Get(); }
    bool IsLoading() const { return loading_; }

    // Entity set lists: inserted at the set's GUID place (once), removed everywhere.
    static void InsertIntoSetList(Entity* entity, EntitySet* set);
    static void RemoveFromSetList(Entity* entity, EntitySet* set);
    // The project's "Editor helper scale" for set markers.
    static void SetEditorHelperScale(float scale);
    static float GetEditorHelperScale();

private:
    friend class EntitySetMembersProperty;

    OwnedText name_;
    HDRColor color_ = HDRColor(0, 0, 0, 0, 1.0f);
    GUID guid_;
    DynArray<SafePointer<Entity>> members_;
    bool loading_ = false;
};

// Walks entities of sets; members destroyed since Init are skipped.
class EntitySetIterator {
public:
    EntitySetIterator() = default;
    // Init with the set name or the entity (null: an empty iterator).
    explicit EntitySetIterator(const char* setName);
    explicit EntitySetIterator(const Entity* entity);
    // The live members of the set of that name, in member order (empty when none).
    void Init(const char* setName);
    // Every entity sharing a set with entity, once each, never entity itself.
    void Init(const Entity* entity);
    // The next live entity, or null at the end.
    Entity* GetNext();
    int GetCount() const { return entities_.Count(); }

private:
    uint32_t position_ = 0;
    DynArray<SafePointer<Entity>> entities_;
};
