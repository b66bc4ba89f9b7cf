#pragma once
// CompoundTemplate: the template of compound entities, a tree of elements.
// Each element names another template (by its registry path), a local
// matrix, an optional name and shader preset, and child elements; a compound
// entity makes one part per element (CompoundEntity.h).
//
// When the template is loaded it resolves every element's template (taking
// one reference each; the element templates load at once, on the loading
// thread) and derives its "Static bounding box" from them: each element
// template's box placed by the element's matrix combined with the matrices
// of the elements above it. A compound that contains itself, directly or
// through other compounds, is refused: its load answers false, it is logged
// and its elements are dropped, so that no entity of it can nest forever.
//
// Element record, in the order of its binary form (a plain reflected record):
//   "Name" (name string), "Template name" (name string), "Location matrix"
//   (matrix), "Shader preset" (name string), "Children" (list of elements)
// Template properties after the EntityTemplate ones:
//   "Definition" (free text, never read), "Elements" (list of elements)
//
// Loading runs wherever the registry loads templates; everything else on the
// application thread.

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class ClassDescriptor;

struct CompoundTemplateElement {
    NameString Name;
    NameString TemplateName;
    NameString ShaderPreset;
    Matrix LocationMatrix = Matrix::ONE;
    DynArray<CompoundTemplateElement> Children;

    CompoundTemplateElement() = default;
    // Copies the names, the matrix and the children; shares the template
    // (one more reference).
    CompoundTemplateElement(const CompoundTemplateElement& other);
    CompoundTemplateElement& operator=(const CompoundTemplateElement& other);
    // Releases the template reference; children go last first.
    ~CompoundTemplateElement();

    TOVRIN_REFLECTED_RECORD(CompoundTemplateElement)

    // The resolved template (null until the compound template is loaded, or
    // when it cannot be found).
    EntityTemplate* GetTemplate() const { return template_; }
    // Takes one reference on the new template, releases the old one.
    void SetTemplate(EntityTemplate* entityTemplate);
    // The templates of this element's tree, breadth-first (null entries for
    // elements without one).
    void CollectTemplates(DynArray<EntityTemplate*>& out) const;

private:
    EntityTemplate* template_ = nullptr;
};

class CompoundTemplate : public EntityTemplate {
public:
    // The most nested compound parts a build follows (a safety net: loading
    // refuses compounds that contain themselves).
    static constexpr int kMaxNesting = 32;

    CompoundTemplate();
    ~CompoundTemplate() override;
    TOVRIN_REFLECTED_CLASS(CompoundTemplate)
    // Tells the entities, recomputes the static box from the elements (they
    // are kept) and rebuilds every live compound of this template.
    void OnPropertyChanged(const char* propertyName) override;

    const char* GetClassName() const override { return "CompoundTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "CompoundEntity"; }
    // Its own flags, then every element template's.
    void SetResourceFlags(uint32_t bits) override;
    // The element templates' wireframes placed by the element matrices;
    // false for no elements.
    int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra) override;
    int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags) override;
    // The EntityTemplate load, then the element templates and the static box.
    bool LoadBinaryTemplate() override;
    bool FinishesPendingResource() const override { return false; }

    // Rebuilds the parts of every live compound entity of this template.
    void RefreshEntities();
    // Resolves every element's template and, when at least one was found,
    // makes their placed boxes the "Static bounding box". False when the
    // composition contains this template itself (elements dropped, logged).
    bool ResolveElements();

    const DynArray<CompoundTemplateElement>& GetElements() const { return elements_; }
    DynArray<CompoundTemplateElement>& GetElements() { return elements_; }
    const char* GetDefinition() const { return definition_.Get(); }

private:
    OwnedText definition_;
    DynArray<CompoundTemplateElement> elements_;
    // Set while a load of a compound inside this one finds this one again.
    bool containsItself_ = false;
};
