// The in-game UI's template and its entity's schema, apart from the
// entity's behaviour and drawing (UIInGameEntity.cpp): the content tools
// link this alone.

#include "ui/UIInGameEntity.h"

#include "ui/UIElement.h"

#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cmath>

// --- InGameUITemplate ----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(InGameUITemplate, "InGameUITemplate", EntityTemplate)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Size", &InGameUITemplate::size_));
    EntityTypeHierarchy::SetEntry(ENTITY_INGAMEUI, ENTITY_NULL, "InGameUITemplate");
}

InGameUITemplate::InGameUITemplate()
{
    SetType(ENTITY_INGAMEUI);
}

Entity* InGameUITemplate::CreateEntityInstance()
{
    // The name is resolved at run time, so the registered class decides what is built: the
    // engine's InGameUIEntity or the content tools' schema. This keeps the entity's behaviour out
    // of the tools' link.
    return CreateRegisteredEntity(GetEntityClassName());
}

// The drawing matrix divides 2 by each component, so a 0 would give an infinite scale: (100, 0,
// 100) is refused. Negative values pass.
bool InGameUITemplate::IsUsableSize(const Vector& size)
{
    for (float value : {size.x, size.y, size.z})
        if (!std::isfinite(value) || value == 0.0f)
            return false;
    return true;
}

bool InGameUITemplate::LoadClassData(FileReader& /*reader*/, uint32_t /*version*/)
{
    // size_ is judged as it stands; nothing is taken from the reader here.
    if (IsUsableSize(size_))
        return true;
    gConsole.PrintErrorf(CHANNEL_DATA,
                         "InGameUITemplate %s: \"Size\" (%g, %g, %g) needs three components that are not 0",
                         GetTemplateName(), double(size_.x), double(size_.y), double(size_.z));
    // The default is put back after the message, which has to print the refused values.
    size_ = Vector(100.0f, 100.0f, 100.0f, 0.0f);
    return false;
}

// --- InGameUIEntitySchema ------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(InGameUIEntitySchema, "InGameUIEntity", Entity)
{
}
