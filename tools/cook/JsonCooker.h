#pragma once
// Conversion between readable JSON sources and reflected objects, driven
// only by the classes' own property lists: whatever a class declares can be
// cooked and dumped, and nothing else.
//
// Source shape:
//   {
//     "class": "ProjectConfig",          class registered with the class factory
//     "form": "solid",                   "solid" | "checked" (signature + CRC) | "payload"
//     "flags": 0,                        further serialisation flags (optional)
//     "comment": "...",                  ignored (optional)
//     "properties": { "Default scene": "Demo", ... }
//   }
//
// Property values by kind:
//   numbers                        JSON numbers (range-checked); enumerations also take their value name
//   bool                           true / false
//   string, name string            text (null: empty)
//   unicode string                 text (UTF-8 in the source, UTF-16 in the file)
//   vector, vector3, quaternion    [x, y, z, w] (as many numbers as the kind holds)
//   bounding box                   [minx, miny, minz, minw, maxx, maxy, maxz, maxw]
//   matrix                         16 numbers, flat or as 4 rows of 4
//   colour                         [r, g, b, a, intensity], bytes 0-255
//   GUID, entity reference         "8-4-4-4-12" upper-case hex text (null: zero GUID)
//   char                           0-255 or a one-character text
//   bit vector                     its text form, 8 hex digits per word, least significant nibble first
//   memory block                   hex text of its bytes
//   list of scalars                [value, ...]
//   embedded object                { property: value, ... }
//   list of embedded objects       [{ ... }, ...]
//   list of object pointers        [{ ... } or null, ...]
//   polymorphic list               [{ "class": "Name", "properties": { ... } } or null, ...]
// Properties left out keep the class's defaults.

#include "core/reflection/ReflectionTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class ClassDescriptor;
class PropertyDescriptor;
class RTTIPropertiesBase;

using Json = nlohmann::ordered_json;

enum class CookForm { Solid, Checked, Payload };

bool ParseCookForm(const std::string& text, CookForm& form);
const char* CookFormName(CookForm form);

class JsonCooker {
public:
    // sourceName prefixes every error message.
    explicit JsonCooker(std::string sourceName) : source_(std::move(sourceName)) {}

    // Fills the properties named in a JSON object into object (of class
    // descriptor). False with Error() at the first refusal.
    bool Fill(void* object, const ClassDescriptor* descriptor, const Json& properties, const std::string& path);
    // Every serialised property of object, in declaration order.
    bool Dump(const void* object, const ClassDescriptor* descriptor, uint32_t flags, const std::string& path,
              Json& out);

    // A whole source: creates the object with the class factory and fills it.
    // The caller deletes the object.
    RTTIPropertiesBase* Cook(const Json& source, CookForm& form, uint32_t& flags);
    // The bytes of object in a form.
    static std::vector<uint8_t> Serialize(const RTTIPropertiesBase& object, CookForm form, uint32_t flags);
    // Reads bytes of a form into object; the bytes must hold exactly one object.
    bool Deserialize(RTTIPropertiesBase& object, const std::vector<uint8_t>& bytes, CookForm form, uint32_t flags);

    const std::string& Error() const { return error_; }

private:
    bool FillProperty(void* object, const PropertyDescriptor* property, const Json& value, const std::string& path);
    bool FillScalar(void* object, const PropertyDescriptor* property, const Json& value, const std::string& path);
    bool FillList(void* object, const PropertyDescriptor* property, const Json& value, const std::string& path);
    bool FillObjectList(void* object, const PropertyDescriptor* property, const Json& value, const std::string& path);
    // Appends the binary form of one scalar value of the kind.
    bool EncodeScalar(PropertyType type, const char* const* names, uint32_t size, const Json& value,
                      const std::string& path, std::vector<uint8_t>& bytes);
    bool DecodeScalar(PropertyType type, const char* const* names, uint32_t size, const uint8_t*& at,
                      const uint8_t* end, const std::string& path, Json& out);
    bool Fail(const std::string& path, const std::string& problem, const Json* value = nullptr);

    std::string source_;
    std::string error_;
};
