#include "scene/EntitySet.h"

#include "core/base/GameConsole.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/LoadScope.h"
#include "core/reflection/PropertyKinds.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityReferences.h"
#include "scene/EntityServices.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>

namespace {

float gEditorHelperScale = 1.0f;

bool SameSetName(const char* a, const char* b)
{
    return a && b && strcasecmp(a, b) == 0;
}

}  // namespace

// "Entities": the members as entity references. Elements read inside a load
// scope are placed when the scope ends; a set that has finished reading then
// joins the member's set list itself.
class EntitySetMembersProperty : public PropertyDescriptor, public EntityReferenceSink {
public:
    explicit EntitySetMembersProperty(const char* name) : PropertyDescriptor(name, 0, nullptr) {}

    PropertyType GetType() const override { return PROPERTY_DYNARRAY; }
    PropertyType GetElementType() const override { return PROPERTY_ENTITY_SAFEPOINTER; }
    bool HasTextForm() const override { return false; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    bool Equals(const void* a, const void* b) const override
    {
        const auto& x = SetOf(a).members_;
        const auto& y = SetOf(b).members_;
        if (x.Count() != y.Count())
            return false;
        for (int i = 0; i < x.Count(); ++i)
            if (x[i].Get() != y[i].Get())
                return false;
        return true;
    }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        const auto& members = SetOf(object).members_;
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(members.Count()), flags);
        for (const SafePointer<Entity>& member : members) {
            if (buffer) {
                if (const Entity* entity = member.Get())
                    std::memcpy(buffer + written, entity->GetGUID().bytes, 16);
                else
                    std::memset(buffer + written, 0, 16);
            }
            written += 16;
        }
        return written;
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t) const override
    {
        EntitySet& set = SetOf(object);
        set.members_.Release();
        uint32_t count = 0;
        if (!reader.ReadU32(count))
            return false;
        if (!PropertyDetail::CountFits(count, 16, reader.GetRemaining())) {
            ReportTruncated("the member count", reader.GetPosition() - 4);
            return false;
        }
        set.members_.Resize(int(count));
        for (uint32_t i = 0; i < count; ++i) {
            GUID guid;
            if (!reader.ReadBytes(guid.bytes, 16))
                return false;
            if (guid.IsZero())
                continue;
            if (IsLoadScopeOpen())
                EntityReferences::RecordPendingElement(guid, 0, this, object, i);
            else
                ResolveEntityReference(object, i, EntityReferences::ResolveNow(guid));
        }
        return true;
    }
    void ResolveEntityReference(void* object, uint32_t index, Entity* entity) const override
    {
        EntitySet& set = SetOf(object);
        if (index >= uint32_t(set.members_.Count()))
            return;
        set.members_[int(index)].Set(entity);
        if (entity && !set.loading_)
            EntitySet::InsertIntoSetList(entity, &set);
    }

private:
    static EntitySet& SetOf(void* object) { return *static_cast<EntitySet*>(static_cast<RTTIPropertiesBase*>(object)); }
    static const EntitySet& SetOf(const void* object)
    {
        return *static_cast<const EntitySet*>(static_cast<const RTTIPropertiesBase*>(object));
    }
};

// --- EntitySet ------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntitySet, "EntitySet", ReflectionRoot)
{
    // Not in the class factory: sets are made by the manager and the scene loader.
    descriptor->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Name", &EntitySet::GetName, &EntitySet::SetName));
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &EntitySet::color_));
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("GUID", &EntitySet::guid_));
    descriptor->AddProperty(new EntitySetMembersProperty("Entities"));
}

EntitySet::~EntitySet()
{
    Clear();
    name_.Clear();
}

void EntitySet::OnBeforeDeserialize(uint32_t)
{
    loading_ = true;
    for (const SafePointer<Entity>& member : members_)
        if (Entity* entity = member.Get())
            RemoveFromSetList(entity, this);
}

void EntitySet::OnAfterDeserialize(uint32_t)
{
    loading_ = false;
    for (const SafePointer<Entity>& member : members_)
        if (Entity* entity = member.Get())
            InsertIntoSetList(entity, this);
}

void EntitySet::AddEntity(Entity* entity)
{
    if (!entity)
        return;
    PurgeDeadMembers();
    for (const SafePointer<Entity>& member : members_)
        if (member.Get() == entity)
            return;
    members_.Add(SafePointer<Entity>(entity));
    InsertIntoSetList(entity, this);
}

void EntitySet::RemoveEntity(Entity* entity)
{
    for (int i = 0; i < members_.Count(); ++i) {
        if (members_[i].Get() != entity)
            continue;
        members_.RemoveAtSwap(i);
        if (entity)
            RemoveFromSetList(entity, this);
        break;
    }
    PurgeDeadMembers();
}

void EntitySet::PurgeDeadMembers()
{
    int kept = 0;
    for (int i = 0; i < members_.Count(); ++i) {
        if (!members_[i].Get())
            continue;
        if (kept != i)
            members_[kept].Set(members_[i].Get());
        ++kept;
    }
    members_.Resize(kept);
}

void EntitySet::Clear()
{
    for (const SafePointer<Entity>& member : members_)
        if (Entity* entity = member.Get())
            RemoveFromSetList(entity, this);
    members_.Release();
}

void EntitySet::InsertIntoSetList(Entity* entity, EntitySet* set)
{
    DynArray<EntitySet*>& list = entity->AcquireSetList();
    if (list.Find(set) >= 0)
        return;
    int low = 0;
    int high = list.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (GUID::Compare(list[middle]->guid_, set->guid_) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    list.Insert(low, set);
}

void EntitySet::RemoveFromSetList(Entity* entity, EntitySet* set)
{
    DynArray<EntitySet*>* list = entity->GetSetList();
    if (!list)
        return;
    for (int i = list->Count() - 1; i >= 0; --i)
        if ((*list)[i] == set)
            list->RemoveAt(i);
}

void EntitySet::SetEditorHelperScale(float scale)
{
    gEditorHelperScale = scale;
}

float EntitySet::GetEditorHelperScale()
{
    return gEditorHelperScale;
}

// --- EntitySetIterator ----------------------------------------------------------------------------------

EntitySetIterator::EntitySetIterator(const char* setName)
{
    if (setName)
        Init(setName);
}

EntitySetIterator::EntitySetIterator(const Entity* entity)
{
    if (entity)
        Init(entity);
}

void EntitySetIterator::Init(const char* setName)
{
    position_ = 0;
    entities_.Clear();
    const EntitySet* set = gEntityManager.FindEntitySet(setName);
    if (!set)
        return;
    for (int i = 0; i < set->GetMemberCount(); ++i)
        if (Entity* member = set->GetMember(i))
            entities_.Add(SafePointer<Entity>(member));
}

void EntitySetIterator::Init(const Entity* entity)
{
    position_ = 0;
    entities_.Clear();
    if (!entity || !entity->GetSetList())
        return;
    // One bit per reusable id: each entity is taken once.
    static uint32_t seen[kMaxEntities / 32];
    std::memset(seen, 0, sizeof(seen));
    auto mark = [](uint32_t id) {
        if (id >= uint32_t(kMaxEntities))
            return true;  // ids never reach this while the limit holds
        const bool wasSet = (seen[id >> 5] >> (id & 31)) & 1u;
        seen[id >> 5] |= 1u << (id & 31);
        return !wasSet;
    };
    mark(entity->GetReusableId());
    for (const EntitySet* set : *entity->GetSetList()) {
        for (int i = 0; i < set->GetMemberCount(); ++i) {
            Entity* member = set->GetMember(i);
            if (!member || member == entity)
                continue;
            if (!mark(member->GetReusableId()))
                continue;
            entities_.Add(SafePointer<Entity>(member));
        }
    }
}

Entity* EntitySetIterator::GetNext()
{
    while (position_ < uint32_t(entities_.Count())) {
        Entity* entity = entities_[int(position_++)].Get();
        if (entity)
            return entity;
    }
    return nullptr;
}

// --- the entity's side ----------------------------------------------------------------------------------

DynArray<EntitySet*>& Entity::AcquireSetList()
{
    if (!setList_)
        setList_ = new DynArray<EntitySet*>;
    return *setList_;
}

void Entity::AddToSet(const char* setName, bool create)
{
    EntitySet* set = gEntityManager.FindEntitySet(setName);
    if (!set) {
        if (!create)
            return;
        gEntityManager.PurgeEntitySets();
        set = gEntityManager.CreateEntitySet();
        set->SetName(setName);
    }
    set->AddEntity(this);
}

void Entity::RemoveFromSet(const char* setName)
{
    if (EntitySet* set = gEntityManager.FindEntitySet(setName))
        set->RemoveEntity(this);
}

int Entity::GetSetsCount() const
{
    return setList_ ? setList_->Count() : 0;
}

const char* Entity::GetSetName(int index) const
{
    if (!setList_ || index < 0 || index >= setList_->Count())
        return nullptr;
    return (*setList_)[index]->GetName();
}

void Entity::DrawSetMarkers(uint32_t flags)
{
    if (!setList_ || setList_->IsEmpty())
        return;
    if ((enforcedRenderingFlags_ | flags) & ENFORCEDRENDERING_NOSETMARKERS)
        return;
    EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer();
    if (!drawer)
        return;
    Vector points[8];
    const int pointCount = GetMarkerPoints(points, 8);
    const float s = gEditorHelperScale;
    const BoundingBox4 box(Vector(-1.2f * s, -1.2f * s, -1.2f * s, 1.0f), Vector(1.2f * s, 1.2f * s, 1.2f * s, 1.0f));
    for (int p = 0; p < pointCount; ++p) {
        for (int i = 0; i < setList_->Count(); ++i) {
            Matrix placement = Matrix::ONE;
            placement.v[3] = points[p] + Vector(0.0f, 2.4f * float(i + 1), 0.0f, 0.0f);
            placement.v[3].w = 1.0f;
            drawer->DrawBox(placement, box, (*setList_)[i]->GetColor().ToVector(), 0);
        }
    }
}

// --- the manager's set list ---------------------------------------------------------------------------------

EntitySet* EntityManager::CreateEntitySet()
{
    auto* set = new EntitySet;
    GUID guid;
    GUID::Generate(guid);
    set->SetGUID(guid);
    constexpr float kScale = 1.0f / 2147483648.0f;
    const Vector colour(float(std::rand()) * kScale, float(std::rand()) * kScale, float(std::rand()) * kScale, 1.0f);
    set->SetColor(HDRColor(colour));
    entitySets_.Add(set);
    return set;
}

void EntityManager::AddEntitySet(EntitySet* set)
{
    if (set)
        entitySets_.Add(set);
}

EntitySet* EntityManager::FindEntitySet(const char* name) const
{
    for (EntitySet* set : entitySets_)
        if (SameSetName(set->GetName(), name))
            return set;
    return nullptr;
}

void EntityManager::PurgeEntitySets()
{
    for (EntitySet* set : entitySets_)
        set->PurgeDeadMembers();
    for (int i = 0; i < entitySets_.Count();) {
        if (entitySets_[i]->GetMemberCount() > 0) {
            ++i;
            continue;
        }
        delete entitySets_[i];
        entitySets_.RemoveAtSwap(i);
    }
}

void EntityManager::DeleteAllEntitySets()
{
    for (EntitySet* set : entitySets_)
        delete set;
    entitySets_.Clear();
}
