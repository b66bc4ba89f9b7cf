#pragma once
// CompoundEntity: an entity assembled from other entities, its parts, one per
// element of its template (CompoundTemplate.h). Top-level elements become
// children of the compound, child elements children of their parent
// element's part; every part carries ENTITYFLAG_PARTOFCOMPOUND. The compound
// takes the box enclosing its direct parts as its local box, and passes its
// layer, its initialisation, its placement hook and its "Local color" on to
// its parts. Rebuilding destroys the old parts (last first) and makes new
// ones in element order.
//
// Parts made while a scene file is read have no GUID and no rendering context
// (the compound was read with those creation flags); OnPropertiesApplied,
// which the scene loader calls once every reference is resolved, completes
// them. The post-load entity pass leaves parts out: their compound
// initialises them, after itself.
//
// Mesh parts take the element's shader preset and the compound's "Local
// color".
//
// Application thread.

#include "core/math/HDRColor.h"
#include "scene/Entity.h"

#include <cstdint>

class CompoundTemplate;
struct CompoundTemplateElement;

class CompoundEntity : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(CompoundEntity)
    // Any property: the parts are rebuilt (and reach the new colour).
    void OnPropertyChanged(const char* propertyName) override;
    // The entity's own, then the location refresh.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- entity operations --------------------------------------------------------------------
    // The parts are made here, once, without the multiplayer creation flags.
    void InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags) override;
    const HDRColor& GetLocalColor() const override { return localColor_; }
    // Parts without a GUID get one and a rendering context; mesh parts the colour.
    void OnPropertiesApplied() override;
    void SetLayer(uint8_t layerId) override;
    // Its own, then every part's, then the script's "InitCompoundEntity".
    void OnInitialized() override;
    void DrawSetMarkers(uint32_t flags) override;
    void OnAfterPlacedInLayer() override;
    void DrawBox(const BoundingBox4& box, const Vector& colour) override;

    // --- parts -------------------------------------------------------------------------------------
    // One part per element under parent (and its children under it); an
    // element that yields no part yields none of its children either.
    // Returns false when the nesting of compounds is too deep (logged).
    bool CreateParts(const DynArray<CompoundTemplateElement>& elements, Entity* parent, uint32_t creationFlags);
    // Destroys the direct children that are parts (last first) when parts were made.
    void DeleteParts();
    // Makes the parts unless made already, and takes their box.
    void CreatePartsOnce(uint32_t creationFlags);
    // The box of the direct parts' local boxes under their local matrices;
    // false when the compound has no direct part.
    bool ComputePartsBox(BoundingBox4& out) const;
    // When the compound has direct parts: their box becomes its local box and
    // the location follows.
    void RefreshPartsBox();
    bool ArePartsCreated() const { return partsCreated_ != 0; }
    void SetLocalColorProperty(const HDRColor& colour) { localColor_ = colour; }
    // A new "Local color" for the compound and its mesh parts at once,
    // without the rebuild that a property change makes.
    void SetLocalColorValue(const HDRColor& colour);

private:
    const CompoundTemplate* GetCompoundTemplate() const;
    // The template's elements under the compound itself.
    void BuildParts(uint32_t creationFlags);
    // Every part below the compound: each direct child's subtree
    // breadth-first, parts only.
    template <class Visit>
    void ForEachPart(Visit visit);

    HDRColor localColor_ = HDRColor(255, 255, 255, 255, 1.0f);
    uint8_t partsCreated_ = 0;
};
