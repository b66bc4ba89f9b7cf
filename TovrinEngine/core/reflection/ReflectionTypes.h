#pragma once
// The numbers every reflected class and every file shares: property type ids,
// property flags and serialisation flags. These values are written into
// layout signatures and selected by data files, so they never change.

#include <cstdint>

// Kind of a property (PropertyDescriptor::GetType). Ids 27 and up belong to
// project kinds: 27 and 28 are the entity references by GUID.
enum PropertyType : uint32_t {
    PROPERTY_GROUP = 0,
    PROPERTY_SEPARATOR = 1,
    PROPERTY_DYNARRAY = 2,
    PROPERTY_EMBEDDED_OBJECT = 3,
    PROPERTY_SAFEPOINTER = 4,
    PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS = 5,
    PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS = 6,
    PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS = 7,
    PROPERTY_FLOAT = 8,
    PROPERTY_INT = 9,
    PROPERTY_UNSIGNED = 10,
    PROPERTY_UNSIGNED_SHORT = 11,  // scripts have no name for it
    PROPERTY_STRING = 12,
    PROPERTY_UNICODESTRING = 13,
    PROPERTY_VECTOR = 14,
    PROPERTY_VECTOR3 = 15,
    PROPERTY_BOUNDINGBOX = 16,
    PROPERTY_QUATERNION = 17,
    PROPERTY_MATRIX = 18,
    PROPERTY_BOOL = 19,
    PROPERTY_GUID = 20,
    PROPERTY_NAMESTRING = 21,
    PROPERTY_COLOR = 22,
    PROPERTY_CHAR = 23,
    PROPERTY_UNSIGNED_CHAR = 24,
    PROPERTY_STATICBITVECTOR = 25,
    PROPERTY_PUREMEMORYBLOCK = 26,
    PROPERTY_FIRSTCUSTOMTYPE = 27,
    PROPERTY_ENTITY_POINTER = 27,
    PROPERTY_ENTITY_SAFEPOINTER = 28,
};

// Property flags. The reflection itself acts only on IDENTITY (under
// SERIALIZEFLAG_SKIP_IDENTITY) and DERIVED; all flags enter the layout
// signature, the others are carried for tools.
enum PropertyFlags : uint32_t {
    PROPERTYFLAG_RANDOM_ID = 0x1,
    PROPERTYFLAG_ENGINE_MAINTAINED = 0x2,
    PROPERTYFLAG_IDENTITY = 0x4,  // "GUID", "Name", "Id": left out when copying objects
    PROPERTYFLAG_COLOR = 0x8,
    PROPERTYFLAG_PATH = 0x20,
    PROPERTYFLAG_LAYOUT = 0x40,
    PROPERTYFLAG_ENUMERATION = 0x80,  // extra: null-terminated list of value names
    PROPERTYFLAG_FREE_TEXT = 0x100,
    PROPERTYFLAG_RESOURCE = 0x800,  // extra: the resource folder name
    PROPERTYFLAG_TEMPLATE_REFERENCE = 0x1000,
    PROPERTYFLAG_TOOL_ONLY = 0x2000,
    PROPERTYFLAG_DERIVED = 0x4000,  // never written, read or compared by the binary form
    PROPERTYFLAG_BONE = 0x8000,
};

// Flags passed through every level of one write or read.
enum SerializeFlags : uint32_t {
    SERIALIZEFLAG_SKIP_IDENTITY = 0x1,   // leave out PROPERTYFLAG_IDENTITY properties
    SERIALIZEFLAG_SWAP_BYTES = 0x2,      // writers swap multi-byte scalars and counts; readers ignore it
    SERIALIZEFLAG_NO_LOAD_SCOPE = 0x4,   // the read opens no load scope
    SERIALIZEFLAG_OWN_CLASS_ONLY = 0x8,  // only the object's own class, not its ancestors
    SERIALIZEFLAG_CHECKED = 0x10,        // the solid form carries the layout signature and CRC-32
};
