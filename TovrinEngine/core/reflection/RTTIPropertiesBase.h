#pragma once
// Base of every reflected object: anything configured, saved, loaded, copied
// or compared member by member. A class declares its properties once, in its
// descriptor function (the example below), and every save, load,
// comparison and text form is derived from that list.
//
// A reflected class declares itself in the one form of ReflectedClass.h:
//
//   class GameConfig : public EngineConfig {
//   public:
//       TOVRIN_REFLECTED_CLASS(GameConfig)
//       ...
//   };
//
//   TOVRIN_CLASS_DESCRIPTOR(GameConfig, "GameConfig", EngineConfig)
//   {
//       descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window width", &GameConfig::windowWidth_));
//       ...
//   }
//
// and its module's registration list names it (CreatableClass<GameConfig>()).
//
// Serialisation runs on the calling thread and touches only the object.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

class BinaryReader;
class ClassDescriptor;

class RTTIPropertiesBase : public SafePointerTarget {
public:
    RTTIPropertiesBase() = default;
    RTTIPropertiesBase(const RTTIPropertiesBase&) = default;
    RTTIPropertiesBase& operator=(const RTTIPropertiesBase&) = default;
    ~RTTIPropertiesBase() override = default;

    // Each class answers its own static descriptor.
    virtual const ClassDescriptor* GetClassDescriptor() const = 0;

    // --- binary form ----------------------------------------------------------------
    // Writes the payload (WriteProperties of the class); a null buffer only
    // measures. Returns the byte count.
    virtual uint32_t SerializeToBuffer(uint8_t* buffer, uint32_t flags) const;
    // OnBeforeDeserialize, ReadProperties, then OnAfterDeserialize. False when
    // the payload is malformed (the after-load hook does not run then).
    virtual bool DeserializeFromBuffer(BinaryReader& reader, uint32_t flags);
    // Reads the object from the solid form in (name, extension, directory),
    // opened through the FileSystem (a mount point or an absolute host path).
    // False when the file is missing or rejected; the object is then as it was.
    virtual bool LoadFromFile(const char* name, const char* extension, const char* directory, uint32_t flags);
    // Writes the solid form to (name, extension, directory); the file is
    // replaced only when every byte was written, else false and the old file stays.
    virtual bool SaveToFile(const char* name, const char* extension, const char* directory, uint32_t flags) const;

    // --- change hooks ----------------------------------------------------------------
    // A property was changed from outside (a null name: every property).
    virtual void OnPropertyChanged(const char* propertyName);
    // Tools: the texts a property may take; nothing by default.
    virtual void GetPropertyValueList(const char* propertyName, DynArray<const char*>& list);
    virtual void OnBeforeDeserialize(uint32_t flags);
    // Classes rebuild derived data here.
    virtual void OnAfterDeserialize(uint32_t flags);

    // Reads a payload held in memory (size bytes at data).
    bool DeserializeFromMemory(const void* data, uint32_t size, uint32_t flags);
    // The script-visible text access: answers null and false, whatever the
    // name (tools go through the property descriptors instead).
    const char* GetPropertyValueAsString(const char* propertyName) const;
    bool SetPropertyFromString(const char* propertyName, const char* text);
};
