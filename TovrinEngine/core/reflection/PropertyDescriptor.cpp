/*
 * Holds what property records share: the private name copy, the typed views of extra_, and default
 * answers for kinds without inner structure. Those defaults are null, 0 or false, so a tool can
 * query a property without knowing its kind first, and a kind overrides what it supports.
 */
#include "core/reflection/PropertyDescriptor.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/reflection/PropertyKinds.h"

#include <cstring>

// Only the name is copied. extra is kept as a bare pointer and is not freed by the destructor, so
// what it points to must stay valid as long as the record is used.
PropertyDescriptor::PropertyDescriptor(const char* name, uint32_t flags, const void* extra)
    : flags_(flags), extra_(extra)
{
    if (name && name[0]) {
        const size_t length = std::strlen(name);
        name_ = static_cast<char*>(MemoryAllocate(length + 1));
        std::memcpy(name_, name, length + 1);
    }
}

PropertyDescriptor::~PropertyDescriptor()
{
    MemoryFree(name_);
}

const char* const* PropertyDescriptor::GetEnumerationNames() const
{
    // extra_ carries no type of its own; the flag is what makes this cast valid.
    return (flags_ & PROPERTYFLAG_ENUMERATION) ? static_cast<const char* const*>(extra_) : nullptr;
}

const char* PropertyDescriptor::GetResourceFolder() const
{
    return (flags_ & PROPERTYFLAG_RESOURCE) ? static_cast<const char*>(extra_) : nullptr;
}

void* PropertyDescriptor::GetEmbeddedObject(void*) const
{
    return nullptr;
}

const ClassDescriptor* PropertyDescriptor::GetEmbeddedClassDescriptor(const void*) const
{
    return nullptr;
}

uint32_t PropertyDescriptor::GetElementCount(const void*) const
{
    return 0;
}

void PropertyDescriptor::ResizeElements(void*, uint32_t) const
{
}

void* PropertyDescriptor::GetElementObject(void*, uint32_t) const
{
    return nullptr;
}

const ClassDescriptor* PropertyDescriptor::GetElementClassDescriptor(const void*, uint32_t) const
{
    return nullptr;
}

bool PropertyDescriptor::CreateElement(void*, uint32_t, const char*) const
{
    return false;
}

void PropertyDescriptor::ReportTruncated(const char* what, uint32_t position) const
{
    // The name can be null, which %s must not receive.
    gConsole.PrintErrorf(CHANNEL_DATA, "ReadProperties: %s of property \"%s\" does not fit in the payload (at byte %u)",
                         what, name_ ? name_ : "", position);
}

uint32_t PropertyGroup::ToString(const void*, char* buffer, uint32_t size) const
{
    return PropertyKinds::CopyTextOut("", buffer, size);
}
