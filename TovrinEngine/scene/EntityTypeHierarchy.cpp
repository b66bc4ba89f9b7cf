#include "scene/EntityTypeHierarchy.h"

#include "core/reflection/OwnedText.h"

namespace {

struct TypeRow {
    uint32_t parent = EntityTypeHierarchy::kNoParent;
    OwnedText className;
};

// Built on first use so that template classes may register from any static
// initialiser; the names are freed at exit.
TypeRow* Rows()
{
    static TypeRow rows[EntityTypeHierarchy::kTableSize];
    return rows;
}

}  // namespace

void EntityTypeHierarchy::SetEntry(uint32_t type, uint32_t parent, const char* templateClassName)
{
    if (type >= kTableSize)
        return;
    TypeRow& row = Rows()[type];
    row.parent = parent;
    row.className.Set(templateClassName);
}

uint32_t EntityTypeHierarchy::GetParent(uint32_t type)
{
    return type < kTableSize ? Rows()[type].parent : kNoParent;
}

const char* EntityTypeHierarchy::GetTemplateClassName(uint32_t type)
{
    return type < kTableSize ? Rows()[type].className.Get() : nullptr;
}

bool EntityTypeHierarchy::IsKindOf(uint32_t a, uint32_t b)
{
    if (a == b)
        return true;
    // The walk visits at most every row once; a table whose parents loop
    // stops there instead of running forever.
    uint32_t type = a;
    for (uint32_t steps = 0; steps < kTableSize; ++steps) {
        if (type >= kTableSize)
            return false;
        type = Rows()[type].parent;
        if (type == b)
            return true;
    }
    return false;
}
