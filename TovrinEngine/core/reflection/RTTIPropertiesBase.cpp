/*
 * Routes saving and loading through the descriptor that the object's own class returns, so one
 * implementation serves every reflected class.
 */
#include "core/reflection/RTTIPropertiesBase.h"

#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

uint32_t RTTIPropertiesBase::SerializeToBuffer(uint8_t* buffer, uint32_t flags) const
{
    // Callers measure with a null buffer, then write with the same flags, since flags such as
    // SERIALIZEFLAG_SKIP_IDENTITY change the size.
    return GetClassDescriptor()->WriteProperties(buffer, ToReflectedObject(this), flags);
}

bool RTTIPropertiesBase::DeserializeFromBuffer(BinaryReader& reader, uint32_t flags)
{
    OnBeforeDeserialize(flags);
    // Nothing is rolled back here on failure; ApplyPayload restores the object by a second call
    // with its backup, which runs the hooks again.
    if (!GetClassDescriptor()->ReadProperties(reader, ToReflectedObject(this), flags))
        return false;
    OnAfterDeserialize(flags);
    return true;
}

bool RTTIPropertiesBase::DeserializeFromMemory(const void* data, uint32_t size, uint32_t flags)
{
    BinaryReader reader(data, size);
    // Unread bytes left in the reader do not make this fail, unlike in ApplyPayload.
    return DeserializeFromBuffer(reader, flags);
}

void RTTIPropertiesBase::OnPropertyChanged(const char*)
{
}

void RTTIPropertiesBase::GetPropertyValueList(const char*, DynArray<const char*>&)
{
}

void RTTIPropertiesBase::OnBeforeDeserialize(uint32_t)
{
}

void RTTIPropertiesBase::OnAfterDeserialize(uint32_t)
{
}

const char* RTTIPropertiesBase::GetPropertyValueAsString(const char*) const
{
    GetClassDescriptor();
    return nullptr;
}

bool RTTIPropertiesBase::SetPropertyFromString(const char*, const char*)
{
    GetClassDescriptor();
    return false;
}
