#include "scene/kinds/CompoundTemplate.h"

#include "core/base/GameConsole.h"
#include "core/math/BoundingBox4.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/CompoundEntity.h"

#include <vector>

namespace {

const char* const kDefaultDefinition =
    "<Component Name=\"Test\" Template=\"test/test\" Position=\"0 0 0\" Rotation=\"0 0 0\" Scale=\"1 1 1\" />\n";

// The compound templates whose elements this thread is resolving, outermost
// first: finding one of them again means the composition contains itself.
thread_local std::vector<CompoundTemplate*> tResolving;

// One element of a breadth-first walk with its placement under the compound.
struct PlacedElement {
    const CompoundTemplateElement* element;
    Matrix placement;
};

// Every element of the tree, breadth-first, each with its matrix combined
// with those of the elements above it.
void WalkPlaced(const DynArray<CompoundTemplateElement>& top, DynArray<PlacedElement>& out)
{
    for (const CompoundTemplateElement& element : top)
        out.Add(PlacedElement{&element, element.LocationMatrix});
    for (int i = 0; i < out.Count(); ++i) {
        // Copy first: Add may move the array.
        const PlacedElement parent = out[i];
        for (const CompoundTemplateElement& child : parent.element->Children) {
            Matrix placement;
            // The child's matrix first, then its parent's placement.
            Matrix::Multiply(placement, parent.placement, child.LocationMatrix);
            out.Add(PlacedElement{&child, placement});
        }
    }
}

void ReleaseTemplates(DynArray<CompoundTemplateElement>& elements)
{
    for (CompoundTemplateElement& element : elements) {
        element.SetTemplate(nullptr);
        ReleaseTemplates(element.Children);
    }
}

}  // namespace

// --- CompoundTemplateElement ------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(CompoundTemplateElement, "CompoundTemplateElement", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &CompoundTemplateElement::Name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Template name", &CompoundTemplateElement::TemplateName));
    d->AddProperty(MakeProperty<PROPERTY_MATRIX>("Location matrix", &CompoundTemplateElement::LocationMatrix));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader preset", &CompoundTemplateElement::ShaderPreset));
    d->AddProperty(MakeEmbeddedArrayProperty("Children", &CompoundTemplateElement::Children));
}

CompoundTemplateElement::CompoundTemplateElement(const CompoundTemplateElement& other)
    : Name(other.Name), TemplateName(other.TemplateName), ShaderPreset(other.ShaderPreset),
      LocationMatrix(other.LocationMatrix), Children(other.Children)
{
    SetTemplate(other.template_);
}

CompoundTemplateElement& CompoundTemplateElement::operator=(const CompoundTemplateElement& other)
{
    if (this == &other)
        return *this;
    Name = other.Name;
    TemplateName = other.TemplateName;
    ShaderPreset = other.ShaderPreset;
    LocationMatrix = other.LocationMatrix;
    SetTemplate(other.template_);
    Children = other.Children;
    return *this;
}

CompoundTemplateElement::~CompoundTemplateElement()
{
    SetTemplate(nullptr);
    while (!Children.IsEmpty())
        Children.RemoveAt(Children.Count() - 1);
}

void CompoundTemplateElement::SetTemplate(EntityTemplate* entityTemplate)
{
    if (entityTemplate == template_)
        return;
    if (entityTemplate)
        entityTemplate->AddReference();
    EntityTemplate* previous = template_;
    template_ = entityTemplate;
    if (previous)
        previous->ReleaseReference();
}

void CompoundTemplateElement::CollectTemplates(DynArray<EntityTemplate*>& out) const
{
    DynArray<const CompoundTemplateElement*> queue;
    queue.Add(this);
    for (int i = 0; i < queue.Count(); ++i) {
        const CompoundTemplateElement* element = queue[i];
        out.Add(element->template_);
        for (const CompoundTemplateElement& child : element->Children)
            queue.Add(&child);
    }
}

// --- CompoundTemplate --------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(CompoundTemplate, "CompoundTemplate", EntityTemplate)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_STRING>("Definition", &CompoundTemplate::definition_, PROPERTYFLAG_FREE_TEXT));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Elements", &CompoundTemplate::elements_));
    EntityTypeHierarchy::SetEntry(ENTITY_COMPOUND, ENTITY_NULL, "CompoundTemplate");
}

CompoundTemplate::CompoundTemplate()
{
    SetType(ENTITY_COMPOUND);
    definition_.Set(kDefaultDefinition);
}

CompoundTemplate::~CompoundTemplate()
{
    definition_.Clear();
    while (!elements_.IsEmpty())
        elements_.RemoveAt(elements_.Count() - 1);
}

Entity* CompoundTemplate::CreateEntityInstance()
{
    return new CompoundEntity;
}

bool CompoundTemplate::LoadBinaryTemplate()
{
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    return ResolveElements();
}

bool CompoundTemplate::ResolveElements()
{
    tResolving.push_back(this);
    DynArray<PlacedElement> placed;
    WalkPlaced(elements_, placed);
    BoundingBox4 box = BoundingBox4::INVALID;
    bool found = false;
    for (const PlacedElement& entry : placed) {
        auto* element = const_cast<CompoundTemplateElement*>(entry.element);
        if (element->TemplateName.IsEmpty())
            continue;
        EntityTemplate* entityTemplate =
            TemplateRegistry::AcquireTemplateByName(element->TemplateName.c_str(), TEMPLATELOAD_CREATE);
        // Is it a compound this thread is resolving right now (this one or an
        // outer one)? Then every compound from there to here contains itself.
        for (size_t i = 0; entityTemplate && i < tResolving.size(); ++i) {
            if (tResolving[i] != entityTemplate)
                continue;
            for (size_t j = i; j < tResolving.size(); ++j)
                tResolving[j]->containsItself_ = true;
            break;
        }
        element->SetTemplate(entityTemplate);
        if (entityTemplate)
            entityTemplate->ReleaseReference();  // the element holds its own
        if (!entityTemplate)
            continue;
        box.Expand3D(entityTemplate->GetStaticBoundingBox(), entry.placement);
        found = true;
    }
    tResolving.pop_back();

    if (containsItself_) {
        gConsole.PrintErrorf(CHANNEL_DATA, "CompoundTemplate: %s contains itself; its elements are dropped",
                             GetTemplateName() ? GetTemplateName() : "");
        ReleaseTemplates(elements_);
        elements_.Release();
        return false;
    }
    if (found)
        SetStaticBoundingBox(box);
    return true;
}

void CompoundTemplate::OnPropertyChanged(const char* propertyName)
{
    EntityTemplate::OnPropertyChanged(propertyName);
    // The composition stays what it is: only its box and the entities follow.
    if (!containsItself_)
        ResolveElements();
    RefreshEntities();
}

void CompoundTemplate::RefreshEntities()
{
    DynArray<CompoundEntity*> compounds;
    DynArray<Entity*> entities;
    gEntityManager.CollectEntitiesWithGUID(entities);
    for (int i = 0; i < entities.Count(); ++i)
        if (entities[i]->GetTemplate() == this &&
            EntityTypeHierarchy::IsKindOf(entities[i]->GetType(), ENTITY_COMPOUND))
            if (auto* compound = dynamic_cast<CompoundEntity*>(entities[i]))
                compounds.Add(compound);
    for (CompoundEntity* compound : compounds) {
        compound->DeleteParts();
        compound->CreatePartsOnce(0);
        compound->OnAfterPlacedInLayer();
    }
}

void CompoundTemplate::SetResourceFlags(uint32_t bits)
{
    EntityTemplate::SetResourceFlags(bits);
    for (const CompoundTemplateElement& element : elements_) {
        DynArray<EntityTemplate*> templates;
        element.CollectTemplates(templates);
        for (EntityTemplate* entityTemplate : templates)
            if (entityTemplate && entityTemplate != this)
                entityTemplate->SetResourceFlags(bits);
    }
}

int CompoundTemplate::DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t)
{
    if (elements_.IsEmpty())
        return 0;
    DynArray<PlacedElement> placed;
    WalkPlaced(elements_, placed);
    int answer = 0;
    for (int i = 0; i < placed.Count(); ++i) {
        EntityTemplate* entityTemplate = placed[i].element->GetTemplate();
        if (!entityTemplate || entityTemplate == this)
            continue;
        Matrix m;
        Matrix::Multiply(m, matrix, placed[i].placement);
        // The preset cannot travel in the 32-bit extra argument on this host;
        // element templates draw their default preset.
        const int drawn = entityTemplate->DrawWireframe(m, colour, flags, 0);
        if (i < elements_.Count() && drawn)
            answer = 1;
    }
    return answer;
}

int CompoundTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    if (elements_.IsEmpty())
        return 0;
    DynArray<PlacedElement> placed;
    WalkPlaced(elements_, placed);
    for (const PlacedElement& entry : placed) {
        EntityTemplate* entityTemplate = entry.element->GetTemplate();
        if (!entityTemplate || entityTemplate == this)
            continue;
        Matrix m;
        Matrix::Multiply(m, matrix, entry.placement);
        entityTemplate->DrawWireframeInOwnColor(m, flags);
    }
    return 1;
}
