#pragma once
// The table of entity type ids: for each id (0..4095) its parent type and the
// class name of the template kind that makes entities of that type. Template
// classes enter their own row when they register; the registry creates a
// stub's template through the class factory by the name found here, and
// IsKindOf answers "is an entity of type a also a b" by following parents.
//
// Rows are written while the classes register (main thread, before the
// threads start) and only read afterwards (any thread).

#include "scene/EntityTypes.h"

#include <cstdint>

class EntityTypeHierarchy {
public:
    static constexpr uint32_t kTableSize = ENTITY_UNKNOWN;
    static constexpr uint32_t kNoParent = ENTITY_UNKNOWN;

    // Sets row type (ignored for ids of 4096 and more); the name is copied.
    static void SetEntry(uint32_t type, uint32_t parent, const char* templateClassName);
    // kNoParent for ids without a parent and for ids out of the table.
    static uint32_t GetParent(uint32_t type);
    // The template class of a type, or null.
    static const char* GetTemplateClassName(uint32_t type);
    // a equals b, or b is reached by following parents from a; an id above
    // 4095 on the way answers false.
    static bool IsKindOf(uint32_t a, uint32_t b);
};
