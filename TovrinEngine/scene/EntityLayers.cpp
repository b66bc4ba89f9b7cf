/*
 * Keeps a tree of groups that own layers, and a table from 8-bit ids to layers shared by the whole
 * program rather than held per system. Colours flow down the tree: a change on a group reaches the
 * layers and groups below it, except those marked as having their own. Searches and in-game
 * visibility changes walk the same tree recursively. The mask builders skip the tree and read only
 * the id table, so a layer counts there only while it holds its slot. Setting an id fills the
 * slot, and destroying the layer gives it up.
 */
#include "scene/EntityLayers.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstring>

namespace {

// The layer bearing each id; slot 0 is never used.
EntityLayer* gLayerTable[256] = {};

// A layer or group that turns black, or dark, keeps its colour from now on.
bool IsProprietaryColor(const HDRColor& color)
{
    // Exact comparison: (0, 0, 0) at intensity 1 passes, and so does (1, 0.5, 0) at intensity 0,
    // but a red of 0.001 at intensity 1 does not.
    return (color.r == 0 && color.g == 0 && color.b == 0) || color.intensity == 0.0f;
}

// strcmp, where a missing name matches only an empty or null text.
bool NameMatches(const char* name, const char* text)
{
    // A null name and an empty one count as equal here, which also keeps null pointers away from
    // strcmp below.
    if (!text || !text[0])
        return !name || !name[0];
    return name && std::strcmp(name, text) == 0;
}

}  // namespace

// --- EntityLayer --------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntityLayer, "EntityLayer", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Name", &EntityLayer::name_));
    d->AddProperty(MakeProperty<PROPERTY_GUID>("GUID", &EntityLayer::guid_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &EntityLayer::visible_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Frozen", &EntityLayer::frozen_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible in game", &EntityLayer::visibleInGame_));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Persistent", &EntityLayer::persistent_, PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Proprietary color set", &EntityLayer::proprietaryColorSet_,
                                               PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Selection editor selected", &EntityLayer::selectionEditorSelected_,
                                               PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &EntityLayer::color_, PROPERTYFLAG_COLOR));
    // The id goes through its accessors, unlike the plain fields, because a direct write to the
    // member would leave the id table out of step.
    d->AddProperty(MakeAccessorProperty<PROPERTY_UNSIGNED_CHAR>(
        "Id", &EntityLayer::GetId, &EntityLayer::SetId, PROPERTYFLAG_IDENTITY | PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Optimization sector size", &EntityLayer::optimizationSectorSize_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UserData", &EntityLayer::userData_));
    d->AddProperty(MakeGroup("Platforms"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Present in iPhone build", &EntityLayer::presentInIPhoneBuild_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Present in iPad build", &EntityLayer::presentInIPadBuild_));
}

EntityLayer::~EntityLayer()
{
    // Id 0 means unregistered, so this gives up the slot and the table keeps no pointer to a dead
    // layer.
    SetId(0);
}

// Moves the layer from its old slot to the new one. When two layers take the same id, the later
// one holds the slot and is the one FindById and the masks see.
void EntityLayer::SetId(uint8_t id)
{
    if (id == id_)
        return;
    // Two layers may share an id: the slot is cleared only when it holds this one.
    if (id_ != 0 && gLayerTable[id_] == this)
        gLayerTable[id_] = nullptr;
    id_ = id;
    if (id_ != 0)
        gLayerTable[id_] = this;
}

EntityLayer* EntityLayer::FindById(uint8_t id)
{
    return id ? gLayerTable[id] : nullptr;
}

void EntityLayer::OnPropertyChanged(const char* propertyName)
{
    // The flag is worked out afresh on each colour change, so a later non-black, lit colour clears
    // it and the layer follows its group again.
    if (propertyName && std::strcmp(propertyName, "Color") == 0)
        proprietaryColorSet_ = IsProprietaryColor(color_);
}

void EntityLayer::SetColor(const HDRColor& color)
{
    color_ = color;
    OnPropertyChanged("Color");
}

// --- EntityLayerGroup ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntityLayerGroup, "EntityLayerGroup", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Name", &EntityLayerGroup::name_));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("Color", &EntityLayerGroup::color_, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Proprietary color set", &EntityLayerGroup::proprietaryColorSet_,
                                               PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Expanded", &EntityLayerGroup::expanded_, PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Children", &EntityLayerGroup::children_));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Layers", &EntityLayerGroup::layers_));
}

EntityLayerGroup::~EntityLayerGroup()
{
    Empty();
}

// Deleting a child runs its destructor, which calls Empty in turn, so the whole subtree goes. Each
// deleted layer also leaves the id table. Pointers obtained earlier from FindLayer or FindGroup
// into this subtree are invalid afterwards.
void EntityLayerGroup::Empty()
{
    for (EntityLayerGroup* child : children_)
        delete child;
    children_.Release();
    for (EntityLayer* layer : layers_)
        delete layer;
    layers_.Release();
    name_.Clear();
}

void EntityLayerGroup::OnPropertyChanged(const char* propertyName)
{
    if (!propertyName || std::strcmp(propertyName, "Color") != 0)
        return;
    // The group's own flag does not stop the pass below: a group turned black sends black to its
    // followers too.
    proprietaryColorSet_ = IsProprietaryColor(color_);
    PassColorDown(color_);
}

void EntityLayerGroup::SetColor(const HDRColor& color)
{
    color_ = color;
    OnPropertyChanged("Color");
}

void EntityLayerGroup::PassColorDown(const HDRColor& color)
{
    for (EntityLayer* layer : layers_)
        if (layer && !layer->HasProprietaryColor())
            layer->TakeGroupColor(color);
    for (EntityLayerGroup* child : children_) {
        if (!child)
            continue;
        // The field is written directly, not through SetColor, which would recompute the child's
        // flag and start a second pass down its subtree.
        if (!child->proprietaryColorSet_)
            child->color_ = color;
        // The colour travels on below a group with its own colour too.
        child->PassColorDown(color);
    }
}

// This group's layers are tried before any child group, then the children depth first in list
// order; the first match wins when names repeat. A null or empty name finds the first unnamed
// layer.
EntityLayer* EntityLayerGroup::FindLayer(const char* name) const
{
    for (EntityLayer* layer : layers_)
        if (layer && NameMatches(layer->GetName(), name))
            return layer;
    for (const EntityLayerGroup* child : children_)
        if (child)
            if (EntityLayer* found = child->FindLayer(name))
                return found;
    return nullptr;
}

// Never returns the group it is called on. All direct children are compared before any is
// searched, so a direct child wins over a deeper group of the same name.
EntityLayerGroup* EntityLayerGroup::FindGroup(const char* name) const
{
    for (EntityLayerGroup* child : children_)
        if (child && NameMatches(child->GetName(), name))
            return child;
    for (const EntityLayerGroup* child : children_)
        if (child)
            if (EntityLayerGroup* found = child->FindGroup(name))
                return found;
    return nullptr;
}

// Overwrites the flag of every layer below without remembering the old values, so hiding and then
// showing a group also shows layers that were hidden one by one before.
void EntityLayerGroup::SetVisibleInGameRecursive(bool visible)
{
    for (EntityLayer* layer : layers_)
        if (layer)
            layer->SetVisibleInGame(visible);
    for (EntityLayerGroup* child : children_)
        if (child)
            child->SetVisibleInGameRecursive(visible);
}

// The match is a case-sensitive substring, so "tree" matches "old_trees" but not "Trees". An empty
// text matches every layer that has a name. The text must not be null; unnamed layers are skipped.
void EntityLayerGroup::SetVisibleInGameByPattern(const char* text, bool visible)
{
    for (EntityLayer* layer : layers_)
        if (layer && layer->GetName() && std::strstr(layer->GetName(), text))
            layer->SetVisibleInGame(visible);
    for (EntityLayerGroup* child : children_)
        if (child)
            child->SetVisibleInGameByPattern(text, visible);
}

// --- EntityLayerSystem --------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntityLayerSystem, "EntityLayerSystem", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedProperty("Root", &EntityLayerSystem::root_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED_CHAR>("ActiveLayerId", &EntityLayerSystem::activeLayerId_));
}

EntityLayerSystem::EntityLayerSystem()
{
    Reset();
}

void EntityLayerSystem::Reset()
{
    activeLayerId_ = 0;
    // Must come before SetName, since Empty clears the root's name as well as deleting the old
    // layers.
    root_.Empty();
    root_.SetName("LAYERS");
    root_.SetExpanded(true);
    auto* layer = new EntityLayer;
    layer->SetName("Default");
    GUID guid;
    GUID::Generate(guid);
    layer->SetGUID(guid);
    // Id 1 rather than 0, because 0 would leave the layer out of the table.
    layer->SetId(1);
    layer->SetPersistent(true);
    root_.AddLayer(layer);
    activeLayerId_ = layer->GetId();
}

void EntityLayerSystem::HideLayerInGame(const char* name, bool hide)
{
    if (EntityLayer* layer = root_.FindLayer(name))
        layer->SetVisibleInGame(!hide);
}

void EntityLayerSystem::HideLayerGroupInGame(const char* name, bool hide)
{
    if (EntityLayerGroup* group = root_.FindGroup(name))
        group->SetVisibleInGameRecursive(!hide);
}

void EntityLayerSystem::HideLayersByPatternInGame(const char* text, bool hide)
{
    if (!text)
        return;
    root_.SetVisibleInGameByPattern(text, !hide);
}

// Writes all 256 bits, so the caller need not clear the array first. Ids without a layer, 0
// included, count as visible.
void EntityLayerSystem::VisibleLayersMask(uint32_t out[8])
{
    for (int id = 0; id < 256; ++id) {
        const EntityLayer* layer = id ? gLayerTable[id] : nullptr;
        const bool visible = !layer || layer->IsVisible();
        // The upper three bits of the id pick the word and the lower five the bit: id 37 is bit 5
        // of out[1].
        if (visible)
            out[id >> 5] |= 1u << (id & 31);
        else
            out[id >> 5] &= ~(1u << (id & 31));
    }
}

void EntityLayerSystem::VisibleInGameLayersMask(uint32_t out[8])
{
    for (int id = 0; id < 256; ++id) {
        const EntityLayer* layer = id ? gLayerTable[id] : nullptr;
        const bool visible = !layer || layer->IsVisibleInGame();
        if (visible)
            out[id >> 5] |= 1u << (id & 31);
        else
            out[id >> 5] &= ~(1u << (id & 31));
    }
}

// The default is the reverse of the visibility masks: an id without a layer gets a clear bit, so
// it counts as not frozen.
void EntityLayerSystem::FrozenLayersMask(uint32_t out[8])
{
    for (int id = 0; id < 256; ++id) {
        const EntityLayer* layer = id ? gLayerTable[id] : nullptr;
        if (layer && layer->IsFrozen())
            out[id >> 5] |= 1u << (id & 31);
        else
            out[id >> 5] &= ~(1u << (id & 31));
    }
}
