#pragma once
// Entity layers: named, coloured groups of entities in a tree of layer
// groups. Each entity carries a layer id (1 to 255; 0 = none); a layer can
// be shown or hidden in the editor view and in the game and frozen (left out
// of gathering while editing). The visible-entity gathering turns the
// switches into 256-bit masks indexed by layer id.
//
// The tree is one reflected object, the EntityLayerSystem owned by the
// EntityManager: reset to a single "Default" layer (id 1) at every scene
// clear, then read from the scene file. The two lists of a group are kind-5
// arrays (u32 count, then per element 0, or 1 and its payload).
//
// A static table maps each id to the layer that bears it (the one set last).
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"
#include "core/math/HDRColor.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class EntityLayer : public RTTIPropertiesBase {
public:
    EntityLayer() = default;
    // Leaves the id table (only the slot that holds this layer).
    ~EntityLayer() override;
    EntityLayer(const EntityLayer&) = delete;
    EntityLayer& operator=(const EntityLayer&) = delete;

    TOVRIN_REFLECTED_CLASS(EntityLayer)
    // "Color": marks the layer as having its own colour when it is black or dark.
    void OnPropertyChanged(const char* propertyName) override;

    const char* GetName() const { return name_.Get(); }
    void SetName(const char* name) { name_.Set(name); }
    const GUID& GetGUID() const { return guid_; }
    void SetGUID(const GUID& guid) { guid_ = guid; }
    uint8_t GetId() const { return id_; }
    // Moves the layer to the table slot of the new id (0: out of the table).
    void SetId(uint8_t id);
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsFrozen() const { return frozen_; }
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    bool IsVisibleInGame() const { return visibleInGame_; }
    void SetVisibleInGame(bool visible) { visibleInGame_ = visible; }
    bool IsPersistent() const { return persistent_; }
    void SetPersistent(bool persistent) { persistent_ = persistent; }
    bool HasProprietaryColor() const { return proprietaryColorSet_; }
    const HDRColor& GetColor() const { return color_; }
    // Sets the colour and runs the "Color" change hook.
    void SetColor(const HDRColor& color);
    // The colour a group passes down (the hook does not run).
    void TakeGroupColor(const HDRColor& color) { color_ = color; }

    // The layer of an id, or null.
    static EntityLayer* FindById(uint8_t id);

private:
    OwnedText name_;
    GUID guid_;
    bool visible_ = true;
    bool frozen_ = false;
    bool visibleInGame_ = true;
    bool persistent_ = false;
    bool proprietaryColorSet_ = false;
    bool selectionEditorSelected_ = true;
    uint8_t id_ = 0;
    HDRColor color_ = HDRColor(0, 0, 0, 255, 1.0f);
    float optimizationSectorSize_ = 100.0f;
    bool presentInIPhoneBuild_ = true;
    bool presentInIPadBuild_ = true;
    uint32_t userData_ = 0;
};

class EntityLayerGroup : public RTTIPropertiesBase {
public:
    EntityLayerGroup() = default;
    // Deletes the child groups and the layers.
    ~EntityLayerGroup() override;
    EntityLayerGroup(const EntityLayerGroup&) = delete;
    EntityLayerGroup& operator=(const EntityLayerGroup&) = delete;

    TOVRIN_REFLECTED_CLASS(EntityLayerGroup)
    // "Color": sets its own mark as a layer does, then passes the colour down.
    void OnPropertyChanged(const char* propertyName) override;

    const char* GetName() const { return name_.Get(); }
    void SetName(const char* name) { name_.Set(name); }
    bool IsExpanded() const { return expanded_; }
    void SetExpanded(bool expanded) { expanded_ = expanded; }
    const HDRColor& GetColor() const { return color_; }
    void SetColor(const HDRColor& color);
    bool HasProprietaryColor() const { return proprietaryColorSet_; }
    // Owned from now on.
    void AddChild(EntityLayerGroup* child) { children_.Add(child); }
    void AddLayer(EntityLayer* layer) { layers_.Add(layer); }
    const DynArray<EntityLayerGroup*>& GetChildren() const { return children_; }
    const DynArray<EntityLayer*>& GetLayers() const { return layers_; }
    // Deletes the children and layers and frees the name.
    void Empty();

    // Own layers first, then each child group, depth first.
    EntityLayer* FindLayer(const char* name) const;
    // Child groups in order, then inside each; never this group itself.
    EntityLayerGroup* FindGroup(const char* name) const;
    // Every layer of this group and below.
    void SetVisibleInGameRecursive(bool visible);
    void SetVisibleInGameByPattern(const char* text, bool visible);

private:
    void PassColorDown(const HDRColor& color);

    HDRColor color_ = HDRColor(0, 0, 0, 255, 1.0f);
    OwnedText name_;
    bool expanded_ = false;
    bool proprietaryColorSet_ = false;
    DynArray<EntityLayerGroup*> children_;
    DynArray<EntityLayer*> layers_;
};

class EntityLayerSystem : public RTTIPropertiesBase {
public:
    // Starts reset: "LAYERS" with the "Default" layer.
    EntityLayerSystem();
    ~EntityLayerSystem() override = default;
    EntityLayerSystem(const EntityLayerSystem&) = delete;
    EntityLayerSystem& operator=(const EntityLayerSystem&) = delete;

    TOVRIN_REFLECTED_CLASS(EntityLayerSystem)

    // The root becomes "LAYERS" (expanded) with one layer "Default", id 1,
    // persistent, a new GUID; "ActiveLayerId" 1.
    void Reset();
    // Script HideLayerInGame: the first layer of that name.
    void HideLayerInGame(const char* name, bool hide);
    // Script HideLayerGroupInGame: the first group of that name below the root.
    void HideLayerGroupInGame(const char* name, bool hide);
    // Every layer whose name contains the text.
    void HideLayersByPatternInGame(const char* text, bool hide);

    // 256-bit masks (8 words, bit n for id n) for the gathering.
    // Bit 0 set; bit n set when no layer has id n or that layer is "Visible".
    static void VisibleLayersMask(uint32_t out[8]);
    // The same with "Visible in game".
    static void VisibleInGameLayersMask(uint32_t out[8]);
    // Bit 0 clear; bit n set when a layer has id n and is "Frozen".
    static void FrozenLayersMask(uint32_t out[8]);

    uint8_t GetActiveLayerId() const { return activeLayerId_; }
    void SetActiveLayerId(uint8_t id) { activeLayerId_ = id; }
    EntityLayerGroup& GetRoot() { return root_; }
    const EntityLayerGroup& GetRoot() const { return root_; }

private:
    EntityLayerGroup root_;
    uint8_t activeLayerId_ = 0;
};
