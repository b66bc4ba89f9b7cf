#include "scene/kinds/CompoundEntity.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/CompoundTemplate.h"
#include "scene/mesh/MeshEntity.h"

#include <cstdio>

namespace {

// How deep compound parts are nested in the builds running right now.
int gNesting = 0;

constexpr uint32_t kMultiplayerCreationFlags = ENTITYCREATION_MULTIPLAYER_AUTHORITY | ENTITYCREATION_MULTIPLAYER_PROXY;

// Element names of up to 1022 characters fit with the "~" and the end.
constexpr size_t kPartNameBytes = 1024;

// The mesh entity behind a part of a mesh type, or null.
MeshEntitySchema* AsMesh(Entity* entity)
{
    return EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH) ? dynamic_cast<MeshEntitySchema*>(entity)
                                                                         : nullptr;
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(CompoundEntity, "CompoundEntity", Entity)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("Local color", &CompoundEntity::localColor_));
    descriptor->AddProperty(MakeAccessorProperty<PROPERTY_BOUNDINGBOX, BoundingBox4>(
        "Local bounding box", &Entity::GetLocalBoundingBox, &Entity::SetLocalBoundingBox,
        PROPERTYFLAG_ENGINE_MAINTAINED));
}

const CompoundTemplate* CompoundEntity::GetCompoundTemplate() const
{
    return dynamic_cast<const CompoundTemplate*>(GetTemplate());
}

template <class Visit>
void CompoundEntity::ForEachPart(Visit visit)
{
    // Weak references: a visit may destroy entities.
    DynArray<SafePointer<Entity>*> queue;
    for (int c = 0; c < GetChildrenCount(); ++c) {
        const int start = queue.Count();
        queue.Add(new SafePointer<Entity>(GetChild(c)));
        for (int i = start; i < queue.Count(); ++i) {
            Entity* entity = queue[i]->Get();
            if (!entity)
                continue;
            for (int k = 0; k < entity->GetChildrenCount(); ++k)
                queue.Add(new SafePointer<Entity>(entity->GetChild(k)));
        }
    }
    for (SafePointer<Entity>* holder : queue) {
        Entity* entity = holder->Get();
        if (entity && entity->IsPartOfCompoundEntity())
            visit(entity);
        delete holder;
    }
}

// --- building -------------------------------------------------------------------------------------------

bool CompoundEntity::CreateParts(const DynArray<CompoundTemplateElement>& elements, Entity* parent,
                                 uint32_t creationFlags)
{
    if (gNesting >= CompoundTemplate::kMaxNesting) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "CompoundEntity: parts of %s nest deeper than %d compounds; the rest is not built",
                             GetTemplateName() ? GetTemplateName() : "", CompoundTemplate::kMaxNesting);
        return false;
    }
    ++gNesting;
    SafePointer<Entity> parentAlive(parent);
    for (int i = 0; i < elements.Count() && parentAlive; ++i) {
        const CompoundTemplateElement& element = elements[i];
        const Matrix& matrix = element.LocationMatrix;
        Entity* part = element.GetTemplate()
                           ? gEntityManager.CreateEntity(element.GetTemplate(), parent, matrix, creationFlags, nullptr)
                           : gEntityManager.CreateEntity(element.TemplateName.c_str(), parent, matrix, creationFlags);
        if (!part)
            continue;
        part->RaiseFlag(ENTITYFLAG_PARTOFCOMPOUND, false);
        if (!element.Name.IsEmpty()) {
            char name[kPartNameBytes];
            std::snprintf(name, sizeof(name), "~%s", element.Name.c_str());
            part->SetName(name);
        }
        if (MeshEntitySchema* mesh = AsMesh(part)) {
            mesh->SetShaderPreset(element.ShaderPreset);
            mesh->TemporarySetShaderPresetById(element.ShaderPreset, false);
            mesh->SetLocalColorValue(localColor_);
        }
        CreateParts(element.Children, part, creationFlags);
    }
    --gNesting;
    return true;
}

void CompoundEntity::BuildParts(uint32_t creationFlags)
{
    const CompoundTemplate* compoundTemplate = GetCompoundTemplate();
    if (!compoundTemplate)
        return;
    CreateParts(compoundTemplate->GetElements(), this, creationFlags);
}

bool CompoundEntity::ComputePartsBox(BoundingBox4& out) const
{
    BoundingBox4 box = BoundingBox4::INVALID;
    bool found = false;
    for (int i = 0; i < GetChildrenCount(); ++i) {
        const Entity* child = GetChild(i);
        if (!child->IsPartOfCompoundEntity())
            continue;
        box.Expand3D(child->GetLocalBoundingBox(), child->GetLocalLocationMatrix());
        found = true;
    }
    if (found)
        out = box;
    return found;
}

void CompoundEntity::RefreshPartsBox()
{
    BoundingBox4 box;
    if (!ComputePartsBox(box))
        return;
    SetLocalBoundingBox(box);
    RefreshRenderingTransformAndCells();
}

void CompoundEntity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    Entity::InitFromTemplate(entityTemplate, creationFlags);
    if (partsCreated_)
        return;
    partsCreated_ = 1;
    if (CheckFlag(ENTITYFLAG_COMPOUNDNOPARTS))
        return;
    // Parts are never multiplayer authorities or proxies of their own.
    BuildParts(creationFlags & ~kMultiplayerCreationFlags);
    BoundingBox4 box;
    if (ComputePartsBox(box))
        SetLocalBoundingBox(box);
}

void CompoundEntity::DeleteParts()
{
    if (!partsCreated_)
        return;
    for (int i = GetChildrenCount() - 1; i >= 0; --i) {
        Entity* child = GetChild(i);
        if (child && child->IsPartOfCompoundEntity())
            gEntityManager.DestroyEntity(child);
    }
    partsCreated_ = 0;
}

void CompoundEntity::CreatePartsOnce(uint32_t creationFlags)
{
    if (partsCreated_)
        return;
    partsCreated_ = 1;
    if (CheckFlag(ENTITYFLAG_COMPOUNDNOPARTS))
        return;
    BuildParts(creationFlags);
    RefreshPartsBox();
}

// --- hooks ------------------------------------------------------------------------------------------------

void CompoundEntity::OnPropertyChanged(const char* propertyName)
{
    Entity::OnPropertyChanged(propertyName);
    DeleteParts();
    partsCreated_ = 1;
    if (!CheckFlag(ENTITYFLAG_COMPOUNDNOPARTS)) {
        BuildParts(0);
        RefreshPartsBox();
    }
    OnAfterPlacedInLayer();
}

void CompoundEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    RefreshRenderingTransformAndCells();
}

void CompoundEntity::OnPropertiesApplied()
{
    const HDRColor colour = localColor_;
    ForEachPart([&colour](Entity* part) {
        if (part->GetGUID().IsZero()) {
            part->GenerateNewGUID();
            part->RecreateRenderingContext(false);
        }
        if (MeshEntitySchema* mesh = AsMesh(part))
            mesh->SetLocalColorValue(colour);
    });
    RefreshPartsBox();
}

void CompoundEntity::SetLocalColorValue(const HDRColor& colour)
{
    if (colour == localColor_)
        return;
    localColor_ = colour;
    ForEachPart([&colour](Entity* part) {
        if (MeshEntitySchema* mesh = AsMesh(part))
            mesh->SetLocalColorValue(colour);
    });
}

void CompoundEntity::SetLayer(uint8_t layerId)
{
    Entity::SetLayer(layerId);
    ForEachPart([layerId](Entity* part) { part->SetLayer(layerId); });
}

void CompoundEntity::OnInitialized()
{
    SafePointer<Entity> alive(this);
    Entity::OnInitialized();
    ForEachPart([](Entity* part) { part->OnInitialized(); });
    if (!alive)
        return;
    const EntityTemplate* entityTemplate = GetTemplate();
    EntityGameHooks* game = gEntityManager.GetGameHooks();
    if (entityTemplate && entityTemplate->GetInitializationPassCount() != 0 && game && game->UsesScripting() &&
        !IsReplica())
        ExecuteScript("InitCompoundEntity");
}

void CompoundEntity::OnAfterPlacedInLayer()
{
    ForEachPart([](Entity* part) { part->OnAfterPlacedInLayer(); });
}

void CompoundEntity::DrawSetMarkers(uint32_t flags)
{
    Entity::DrawSetMarkers(flags);
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (GetChild(i)->IsPartOfCompoundEntity())
            return;
    EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer();
    if (!drawer || !GetTemplate())
        return;
    drawer->DrawBox(GetGlobalLocationMatrix(), GetLocalBoundingBox(), GetTemplate()->GetWireframeColor().ToVector(), 0);
}

void CompoundEntity::DrawBox(const BoundingBox4& box, const Vector& colour)
{
    Entity::DrawBox(box, colour);
    BoundingBox4 parts;
    // Nothing to enclose without parts.
    if (!ComputePartsBox(parts))
        return;
    if (EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer())
        drawer->DrawBox(GetGlobalLocationMatrix(), parts, colour, 0);
}
