/*
 * Builds reflected objects from JSON sources and turns objects back into JSON. Cook checks the
 * source's keys, creates the class and hands its properties to Fill, which passes each one on as a
 * nested object, a list or a single value. Single values and plain lists are first encoded to the
 * reflection's binary form and then read into the member by ReadBinary. Dump goes the other way:
 * WriteBinary gives the bytes and DecodeScalar turns them into JSON. Serialize and Deserialize
 * move whole objects to and from the solid, checked and payload forms. A failure ends the work and
 * leaves its text in error_.
 */
#include "JsonCooker.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/ids/BitVector.h"
#include "core/ids/GUID.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/PropertyKinds.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/SolidSerialization.h"
#include "core/text/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

namespace {

// A null name gives an empty pair of quotes, because building a std::string from a null pointer is
// undefined.
std::string Quote(const char* name)
{
    return std::string("\"") + (name ? name : "") + "\"";
}

// Prints the value on one line for an error message. The replace handler matters: with the default
// strict one, dump throws on a text that is not valid UTF-8, and the report of a bad value would
// itself fail.
std::string Describe(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// --- binary forms ----------------------------------------------------------------------
// A value's bytes are the reflection's own: each kind of PropertyKinds.h writes
// and reads them, and the cooker only knows the JSON forms. The bit vectors
// and memory blocks, whose size is the member's, are copied as they lie.

template <int N>
struct FloatFields {
    // N has to agree with FloatCount for the same type, since the callers size their checks and
    // loops by FloatCount and the records by N.
    float values[N];
};

// The value behind a JSON colour of five entries: the first four fill rgba in order, the fifth is
// the intensity and may be any float.
struct ColorFields {
    uint8_t rgba[4];
    float intensity;
};

using FloatKind = PropertyKinds::Number<PROPERTY_FLOAT, float>;
using IntKind = PropertyKinds::Number<PROPERTY_INT, int32_t>;
using UnsignedKind = PropertyKinds::Number<PROPERTY_UNSIGNED, uint32_t>;
using ShortKind = PropertyKinds::Number<PROPERTY_UNSIGNED_SHORT, uint16_t>;
using BoolKind = PropertyKinds::Byte<PROPERTY_BOOL, bool>;
using CharKind = PropertyKinds::Byte<PROPERTY_CHAR, char>;
using ByteKind = PropertyKinds::Byte<PROPERTY_UNSIGNED_CHAR, uint8_t>;
using ColorKind = PropertyKinds::Color<ColorFields>;
template <PropertyType Type, int N>
using FloatRecordKind = PropertyKinds::FloatRecord<Type, FloatFields<N>, N>;

// Appends the bytes as they are, with no length in front, so the reader has to know the size from
// the member.
void Put(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), at, at + size);
}

// Appends one value in two passes: Write with a null target only tells the size, the second call
// fills the space. The start is kept as an offset and not as a pointer, because resize may move
// the buffer.
template <class Kind>
void PutKind(std::vector<uint8_t>& bytes, const typename Kind::View& value)
{
    const size_t at = bytes.size();
    bytes.resize(at + Kind::Write(nullptr, value, 0));
    Kind::Write(bytes.data() + at, value, 0);
}

// Reads one value from the range and moves at past it, so that calls in a row walk through a list.
// The new position comes from what the reader has left: with 12 bytes before end and 8 remaining
// after the read, at moves on by 4. On failure at stays where it was.
template <class Kind>
bool TakeKind(const uint8_t*& at, const uint8_t* end, typename Kind::Storage& value)
{
    BinaryReader reader(at, uint32_t(end - at));
    if (!Kind::Read(reader, value))
        return false;
    at = end - reader.GetRemaining();
    return true;
}

// Copies exactly N floats from values, so the caller's array must hold at least that many.
// EncodeScalar passes a buffer of 16, enough for the matrix, the largest record.
template <PropertyType Type, int N>
void PutFloatRecord(std::vector<uint8_t>& bytes, const float* values)
{
    FloatFields<N> record;
    std::memcpy(record.values, values, sizeof(record.values));
    PutKind<FloatRecordKind<Type, N>>(bytes, record);
}

// The counterpart of PutFloatRecord. It writes N floats into values, and only after the whole
// record was read, so a value cut short leaves the caller's array untouched.
template <PropertyType Type, int N>
bool TakeFloatRecord(const uint8_t*& at, const uint8_t* end, float* values)
{
    FloatFields<N> record;
    if (!TakeKind<FloatRecordKind<Type, N>>(at, end, record))
        return false;
    std::memcpy(values, record.values, sizeof(record.values));
    return true;
}

// The float records: vector, vector3, bounding box, quaternion, matrix.
void PutFloats(PropertyType type, const float* values, std::vector<uint8_t>& bytes)
{
    // The property type is known only at run time while the record kinds are templates, so this
    // switch picks the instance. A new float record needs a case here, in TakeFloats and in
    // FloatCount, or it would be encoded as no bytes.
    switch (type) {
    case PROPERTY_VECTOR: PutFloatRecord<PROPERTY_VECTOR, 4>(bytes, values); break;
    case PROPERTY_VECTOR3: PutFloatRecord<PROPERTY_VECTOR3, 3>(bytes, values); break;
    case PROPERTY_BOUNDINGBOX: PutFloatRecord<PROPERTY_BOUNDINGBOX, 8>(bytes, values); break;
    case PROPERTY_QUATERNION: PutFloatRecord<PROPERTY_QUATERNION, 4>(bytes, values); break;
    case PROPERTY_MATRIX: PutFloatRecord<PROPERTY_MATRIX, 16>(bytes, values); break;
    default: break;
    }
}

bool TakeFloats(PropertyType type, const uint8_t*& at, const uint8_t* end, float* values)
{
    switch (type) {
    case PROPERTY_VECTOR: return TakeFloatRecord<PROPERTY_VECTOR, 4>(at, end, values);
    case PROPERTY_VECTOR3: return TakeFloatRecord<PROPERTY_VECTOR3, 3>(at, end, values);
    case PROPERTY_BOUNDINGBOX: return TakeFloatRecord<PROPERTY_BOUNDINGBOX, 8>(at, end, values);
    case PROPERTY_QUATERNION: return TakeFloatRecord<PROPERTY_QUATERNION, 4>(at, end, values);
    case PROPERTY_MATRIX: return TakeFloatRecord<PROPERTY_MATRIX, 16>(at, end, values);
    // A type that is no float record counts as a failed read, which DecodeScalar reports as a
    // value cut short.
    default: return false;
    }
}

// --- numbers ----------------------------------------------------------------------------

bool GetInteger(const Json& value, int64_t minimum, int64_t maximum, int64_t& out)
{
    // The JSON library keeps non-negative numbers it parsed as unsigned, up to 64 bits. They are
    // compared as unsigned before the cast, or a number above INT64_MAX would turn negative. The
    // minimum is not looked at here, so it must be zero or below, as it is in every call in this
    // file.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(maximum))
            return false;
        out = int64_t(v);
        return true;
    }
    // A number written with a fraction or an exponent is stored as a float, so 5.0 is refused even
    // though its value is whole.
    if (!value.is_number_integer())
        return false;
    out = value.get<int64_t>();
    return out >= minimum && out <= maximum;
}

bool GetFloat(const Json& value, float& out)
{
    if (value.is_number()) {
        // A number beyond the float range would not convert (1e39 is no float).
        const double number = value.get<double>();
        // The test is made on the double, before the cast, because converting a double outside the
        // range of float is undefined in C++.
        if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
            return false;
        out = float(number);
        return true;
    }
    // JSON has no literal for these three values, so they travel as texts. The spelling must match
    // FloatValue exactly, in lower case.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text == "nan") {
            out = std::numeric_limits<float>::quiet_NaN();
            return true;
        }
        if (text == "inf" || text == "-inf") {
            out = text[0] == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
            return true;
        }
    }
    return false;
}

// The shortest decimal that reads back as the same float, as a JSON value.
Json FloatValue(float value)
{
    // NaN has to be handled before the loop below, as it compares unequal to itself and no
    // precision would ever match.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[40];
    // Nine significant digits are enough for any float, so the loop ends with an exact text at the
    // latest there. For 0.1f six digits give 0.1 and match at once; 16777216 gives 16777200 with
    // six digits and 16777220 with seven, and only matches with eight.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    // The text is read again as a double, not the float widened. Widening 0.1f would print as
    // 0.10000000149011612, while this gives 0.1.
    return std::strtod(text, nullptr);
}

// The table ends with a null pointer, and a name's place in it is its value. Case is ignored and
// the first match wins. -1 stands for no table as well as for an unknown name, so a caller that
// needs to tell them apart checks names itself.
int NameIndex(const char* const* names, const std::string& text)
{
    if (!names)
        return -1;
    for (int i = 0; names[i]; ++i)
        if (strcasecmp(names[i], text.c_str()) == 0)
            return i;
    return -1;
}

std::string NameList(const char* const* names)
{
    std::string list;
    // The null test sits in the loop condition, so a missing table gives an empty list.
    for (int i = 0; names && names[i]; ++i)
        list += (i ? ", " : "") + Quote(names[i]);
    return list;
}

// An enumeration value prints as its name when it has a non-clashing one.
Json EnumValue(const char* const* names, uint64_t value, Json number)
{
    if (!names)
        return number;
    // Walks up to the value instead of indexing with it, because the length of the table is known
    // only by its null end. With three names, 2 prints as the third name and 7 falls through to
    // the plain number.
    for (uint64_t i = 0; names[i]; ++i)
        if (i == value)
            return names[i];
    return number;
}

// --- texts ------------------------------------------------------------------------------

std::string Utf16ToUtf8(const std::vector<char16_t>& units)
{
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        // A high surrogate followed by a low one is a single character, and ++i consumes the
        // second unit. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last
        // branch writes as F0 9F 98 80. The test of i + 1 keeps a high surrogate at the very end
        // from reading past the vector.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// Two digits make one byte, so an odd length fails at once. Bytes are appended as they are read,
// so after a failure the vector may hold the first part and must be dropped.
bool HexToBytes(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        // strtoul stops at the first character it cannot use. For 1G it ends after the 1, so end
        // is not at pair + 2 and the text is refused instead of being read as 1.
        if (end != pair + 2)
            return false;
        bytes.push_back(uint8_t(value));
    }
    return true;
}

// The number of floats in a record, or 0 for other types. No count may exceed 16, the size of the
// arrays in EncodeScalar and DecodeScalar.
int FloatCount(PropertyType type)
{
    switch (type) {
    case PROPERTY_VECTOR:
    case PROPERTY_QUATERNION: return 4;
    case PROPERTY_VECTOR3: return 3;
    case PROPERTY_BOUNDINGBOX: return 8;
    case PROPERTY_MATRIX: return 16;
    default: return 0;
    }
}

// The kinds whose content is objects with properties of their own, walked through Fill and Dump
// instead of being encoded as one value. The single embedded object is among them although it is
// no list, so FillObjectList and Dump both test for it before they treat the value as a list.
bool IsObjectKind(PropertyType type)
{
    return type == PROPERTY_EMBEDDED_OBJECT || type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS ||
           type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS || type == PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS;
}

// Decides what Dump leaves out. Headings and derived properties are the ones Fill refuses, so a
// dump never holds a key that Fill would reject for that reason. Identity properties are left out
// only when the flags ask for it; Fill takes them.
bool IsSkipped(const PropertyDescriptor* property, uint32_t flags)
{
    const PropertyType type = property->GetType();
    if (type == PROPERTY_GROUP || type == PROPERTY_SEPARATOR)
        return true;
    if (property->GetFlags() & PROPERTYFLAG_DERIVED)
        return true;
    return (flags & SERIALIZEFLAG_SKIP_IDENTITY) && (property->GetFlags() & PROPERTYFLAG_IDENTITY);
}

}  // namespace

// The names are matched exactly, case included. An unknown name leaves form as it was.
bool ParseCookForm(const std::string& text, CookForm& form)
{
    if (text == "solid")
        form = CookForm::Solid;
    else if (text == "checked")
        form = CookForm::Checked;
    else if (text == "payload")
        form = CookForm::Payload;
    else
        return false;
    return true;
}

// The inverse of ParseCookForm. Solid is the default branch, so a form added to the enumeration
// would be called solid until it gets a case here.
const char* CookFormName(CookForm form)
{
    switch (form) {
    case CookForm::Checked: return "checked";
    case CookForm::Payload: return "payload";
    default: return "solid";
    }
}

// Records the problem and returns false, so a check can fail in one statement. A message reads
// like source: Unit."Speed": expected a number (value "fast"). Each call replaces the earlier text
// and success does not clear it, so error_ has meaning only after a call that failed.
bool JsonCooker::Fail(const std::string& path, const std::string& problem, const Json* value)
{
    error_ = source_ + ": " + path + ": " + problem;
    if (value)
        error_ += " (value " + Describe(*value) + ")";
    return false;
}

// --- JSON to objects ------------------------------------------------------------------------

bool JsonCooker::Fill(void* object, const ClassDescriptor* descriptor, const Json& properties, const std::string& path)
{
    if (!properties.is_object())
        return Fail(path, "expected an object of properties", &properties);
    // Properties are set one at a time as they are met. A failure in the middle leaves the earlier
    // ones in the object, so the caller must throw the object away, as Cook does.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const std::string& name = it.key();
        const PropertyDescriptor* property = descriptor->FindProperty(name.c_str());
        // An unknown name is an error and not skipped, so a misspelt property cannot silently keep
        // its default.
        if (!property)
            return Fail(path, std::string(descriptor->GetName()) + " has no property " + Quote(name.c_str()));
        const std::string where = path + "." + Quote(property->GetName());
        const PropertyType type = property->GetType();
        if (type == PROPERTY_GROUP || type == PROPERTY_SEPARATOR)
            return Fail(where, "is a group heading, not a value");
        if (property->GetFlags() & PROPERTYFLAG_DERIVED)
            return Fail(where, "is derived from other values and never stored");
        if (!FillProperty(object, property, it.value(), where))
            return false;
    }
    return true;
}

// The order of the tests matters only in that lists and objects must be taken out before
// FillScalar, whose EncodeScalar has no form for them and would refuse them as a kind that cannot
// be cooked.
bool JsonCooker::FillProperty(void* object, const PropertyDescriptor* property, const Json& value,
                              const std::string& path)
{
    const PropertyType type = property->GetType();
    if (IsObjectKind(type))
        return FillObjectList(object, property, value, path);
    if (type == PROPERTY_DYNARRAY)
        return FillList(object, property, value, path);
    if (type == PROPERTY_SAFEPOINTER)
        return Fail(path, "safe pointers have no stored form");
    return FillScalar(object, property, value, path);
}

bool JsonCooker::FillScalar(void* object, const PropertyDescriptor* property, const Json& value,
                            const std::string& path)
{
    // With a null target WriteBinary only reports how many bytes the member takes. EncodeScalar
    // needs that for bit vectors and memory blocks, whose length is not in the type; other kinds
    // ignore it.
    const uint32_t size = property->WriteBinary(nullptr, object, 0);
    std::vector<uint8_t> bytes;
    if (!EncodeScalar(property->GetType(), property->GetEnumerationNames(), size, value, path, bytes))
        return false;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    // Going through ReadBinary means the member is set by the reflection's own code. Bytes left
    // over mean that the encoding here and the reader disagree on the form, which is treated as a
    // failure.
    if (!property->ReadBinary(reader, object, 0) || reader.GetRemaining() != 0)
        return Fail(path, "the value could not be stored", &value);
    return true;
}

bool JsonCooker::FillList(void* object, const PropertyDescriptor* property, const Json& value, const std::string& path)
{
    if (!value.is_array())
        return Fail(path, "expected a list", &value);
    const PropertyType element = property->GetElementType();
    // Both kinds take their size from the member, and an element of a list has no such size to
    // pass on; the loop below gives EncodeScalar a size of 0.
    if (element == PROPERTY_STATICBITVECTOR || element == PROPERTY_PUREMEMORYBLOCK)
        return Fail(path, "lists of bit vectors or memory blocks cannot be cooked");
    std::vector<uint8_t> bytes;
    // The stored form of a list is its count followed by the elements back to back, so the count
    // has to go in first. For [3, 4] the bytes hold 2, then 3, then 4, and one ReadBinary takes
    // them all. Dump reads the same layout.
    PutKind<UnsignedKind>(bytes, uint32_t(value.size()));
    for (size_t i = 0; i < value.size(); ++i)
        if (!EncodeScalar(element, nullptr, 0, value[i], path + "[" + std::to_string(i) + "]", bytes))
            return false;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    if (!property->ReadBinary(reader, object, 0) || reader.GetRemaining() != 0)
        return Fail(path, "the list could not be stored", &value);
    return true;
}

bool JsonCooker::FillObjectList(void* object, const PropertyDescriptor* property, const Json& value,
                                const std::string& path)
{
    const PropertyType type = property->GetType();
    if (type == PROPERTY_EMBEDDED_OBJECT)
        return Fill(property->GetEmbeddedObject(object), property->GetEmbeddedClassDescriptor(object), value, path);
    // Past this point the value is a list; the single embedded object was handled above by filling
    // it in place, with nothing created.
    if (!value.is_array())
        return Fail(path, "expected a list", &value);
    // Emptying the list first drops whatever elements the object already had, so none of their
    // values show through where the source leaves a property out.
    property->ResizeElements(object, 0);
    property->ResizeElements(object, uint32_t(value.size()));
    for (uint32_t i = 0; i < uint32_t(value.size()); ++i) {
        const Json& element = value[i];
        const std::string where = path + "[" + std::to_string(i) + "]";
        if (element.is_null()) {
            if (type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS)
                return Fail(where, "elements of this list cannot be null");
            // In the pointer lists null is a legal element: its place is counted but no object is
            // created for it. Dump writes such places as null too.
            continue;
        }
        if (!element.is_object())
            return Fail(where, "expected an object", &element);
        const Json* properties = &element;
        if (type == PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS) {
            // An element of a polymorphic list wraps its properties, because the class must be
            // known first. A property written directly beside class would otherwise be ignored
            // without a word, so other keys are refused.
            for (auto it = element.begin(); it != element.end(); ++it)
                if (it.key() != "class" && it.key() != "properties")
                    return Fail(where,
                                "an element names only \"class\" and \"properties\", not " + Quote(it.key().c_str()));
            // contains has to come first, since operator[] on a const JSON object may not be used
            // with a key that is absent.
            if (!element.contains("class") || !element["class"].is_string())
                return Fail(where, "an element of a polymorphic list needs its \"class\"", &element);
            const std::string className = element["class"].get<std::string>();
            // The element must exist before GetElementObject and GetElementClassDescriptor are
            // asked for it below. The class name comes from the source, so failure here is an
            // ordinary input error.
            if (!property->CreateElement(object, i, className.c_str()))
                return Fail(where, "class " + Quote(className.c_str()) +
                                       " cannot be created by the class factory or does not fit this list");
            // properties is a pointer that is used after this block, so the empty object it may
            // point to is static and outlives the block. With no properties given, the element
            // keeps the values it was created with.
            static const Json kNoProperties = Json::object();
            properties = element.contains("properties") ? &element["properties"] : &kNoProperties;
        } else if (type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS) {
            if (!property->CreateElement(object, i, nullptr))
                return Fail(where, "the element could not be created");
        }
        if (!Fill(property->GetElementObject(object, i), property->GetElementClassDescriptor(object, i), *properties,
                  where))
            return false;
    }
    return true;
}

// Checks one JSON value against its type and appends its binary form to bytes. It appends and
// never clears, which lets FillList gather many elements behind one count. names may be null; size
// is used only by bit vectors and memory blocks.
bool JsonCooker::EncodeScalar(PropertyType type, const char* const* names, uint32_t size, const Json& value,
                              const std::string& path, std::vector<uint8_t>& bytes)
{
    int64_t integer = 0;
    switch (type) {
    case PROPERTY_FLOAT: {
        float f = 0;
        if (!GetFloat(value, f))
            return Fail(path, "expected a number", &value);
        PutKind<FloatKind>(bytes, f);
        return true;
    }
    case PROPERTY_INT:
    case PROPERTY_UNSIGNED:
    case PROPERTY_UNSIGNED_SHORT:
    case PROPERTY_UNSIGNED_CHAR:
    case PROPERTY_CHAR: {
        // Only PROPERTY_INT may be negative. The plain char type is taken as 0 to 255 here, the
        // same range in which DecodeScalar prints it.
        const int64_t minimum = type == PROPERTY_INT ? INT32_MIN : 0;
        const int64_t maximum = type == PROPERTY_INT              ? INT32_MAX
                                : type == PROPERTY_UNSIGNED       ? int64_t(UINT32_MAX)
                                : type == PROPERTY_UNSIGNED_SHORT ? 0xFFFF
                                                                  : 0xFF;
        const std::string range =
            "expected a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
        // A text is tried as an enumeration name first, then, for the char type only, as a single
        // character: "A" gives 65 and "5" gives 53, while the number 5 stays 5. The length is in
        // bytes, so a character outside ASCII, two or more bytes in UTF-8, is refused. The cast to
        // unsigned char keeps the code from going negative.
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            const int index = NameIndex(names, text);
            if (index >= 0)
                integer = index;
            else if (type == PROPERTY_CHAR && text.size() == 1)
                integer = static_cast<unsigned char>(text[0]);
            else if (names)
                return Fail(path, "expected one of " + NameList(names) + " or a number", &value);
            else
                return Fail(path, range, &value);
        } else if (!GetInteger(value, minimum, maximum, integer)) {
            // A plain number is checked against the range of the type only, not against the
            // enumeration's names, so a value without a name can still be stored.
            return Fail(path, range, &value);
        }
        if (type == PROPERTY_INT)
            PutKind<IntKind>(bytes, int32_t(integer));
        else if (type == PROPERTY_UNSIGNED)
            PutKind<UnsignedKind>(bytes, uint32_t(integer));
        else if (type == PROPERTY_UNSIGNED_SHORT)
            PutKind<ShortKind>(bytes, uint16_t(integer));
        else if (type == PROPERTY_CHAR)
            PutKind<CharKind>(bytes, char(uint8_t(integer)));
        else
            PutKind<ByteKind>(bytes, uint8_t(integer));
        return true;
    }
    case PROPERTY_BOOL:
        if (!value.is_boolean())
            return Fail(path, "expected true or false", &value);
        PutKind<BoolKind>(bytes, value.get<bool>());
        return true;
    case PROPERTY_STRING:
    case PROPERTY_NAMESTRING: {
        if (!value.is_string() && !value.is_null())
            return Fail(path, "expected a text", &value);
        // Null stands for the empty text, so both store the same bytes.
        const std::string text = value.is_null() ? std::string() : value.get<std::string>();
        // A JSON text may hold an escaped zero, but the text is handed on as a C string and would
        // be cut at that point without notice.
        if (text.find('\0') != std::string::npos)
            return Fail(path, "a text cannot hold a zero character", &value);
        if (type == PROPERTY_NAMESTRING)
            PutKind<PropertyKinds::Name>(bytes, text.c_str());
        else
            PutKind<PropertyKinds::String>(bytes, text.c_str());
        return true;
    }
    case PROPERTY_UNICODESTRING: {
        if (!value.is_string() && !value.is_null())
            return Fail(path, "expected a text", &value);
        // A zero character would end the stored text early.
        std::u16string units;
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        if (text.find('\0') != std::string::npos || !Utf8ToUtf16(text.data(), text.size(), units))
            return Fail(path, "expected UTF-8 text without zero characters", &value);
        PutKind<PropertyKinds::UnicodeString>(bytes, units.c_str());
        return true;
    }
    case PROPERTY_VECTOR:
    case PROPERTY_VECTOR3:
    case PROPERTY_BOUNDINGBOX:
    case PROPERTY_QUATERNION:
    case PROPERTY_MATRIX: {
        const int count = FloatCount(type);
        Json flat = Json::array();
        // A matrix may come as 4 rows of 4, the way DecodeScalar prints it, or as 16 numbers in
        // one list. Rows are joined in order, so row 1, column 2 counted from zero lands at index
        // 6 in either form.
        if (type == PROPERTY_MATRIX && value.is_array() && value.size() == 4) {
            for (const Json& row : value) {
                if (!row.is_array() || row.size() != 4)
                    return Fail(path, "expected 16 numbers or 4 rows of 4", &value);
                for (const Json& v : row)
                    flat.push_back(v);
            }
        } else {
            flat = value;
        }
        // Applies to both matrix forms and to the other records: a list that is too short or too
        // long is refused, never padded or cut.
        if (!flat.is_array() || int(flat.size()) != count)
            return Fail(path, "expected a list of " + std::to_string(count) + " numbers", &value);
        float floats[16] = {};
        for (int i = 0; i < count; ++i)
            if (!GetFloat(flat[size_t(i)], floats[i]))
                return Fail(path, "expected a list of " + std::to_string(count) + " numbers", &value);
        PutFloats(type, floats, bytes);
        return true;
    }
    case PROPERTY_COLOR: {
        if (!value.is_array() || value.size() != 5)
            return Fail(path, "expected [red, green, blue, alpha, intensity] with bytes 0-255", &value);
        ColorFields colour = {};
        for (int i = 0; i < 4; ++i) {
            if (!GetInteger(value[i], 0, 255, integer))
                return Fail(path, "expected [red, green, blue, alpha, intensity] with bytes 0-255", &value);
            colour.rgba[i] = uint8_t(integer);
        }
        if (!GetFloat(value[4], colour.intensity))
            return Fail(path, "expected [red, green, blue, alpha, intensity] with bytes 0-255", &value);
        PutKind<ColorKind>(bytes, colour);
        return true;
    }
    case PROPERTY_GUID:
    case PROPERTY_ENTITY_POINTER:
    case PROPERTY_ENTITY_SAFEPOINTER: {
        GUID guid;
        // Null stands for a default GUID. The length is tested on top of FromString, so only a
        // text of exactly kTextLength characters passes. The string test comes before get, which
        // throws on a value of another type.
        if (!value.is_null() && (!value.is_string() || !GUID::FromString(guid, value.get<std::string>().c_str()) ||
                                 value.get<std::string>().size() != GUID::kTextLength))
            return Fail(path, "expected a GUID text 00000000-0000-0000-0000-000000000000", &value);
        PutKind<PropertyKinds::GUIDValue>(bytes, guid);
        return true;
    }
    case PROPERTY_STATICBITVECTOR: {
        // Each 32-bit word is written as 8 hexadecimal digits: a member of 12 bytes has 3 words
        // and needs exactly 24 digits.
        const uint32_t words = size / 4;
        std::vector<uint32_t> buffer(words);
        if (!value.is_string() || value.get<std::string>().size() != 8 * words ||
            !BitVector::FromString(buffer.data(), words, value.get<std::string>().c_str()))
            return Fail(path, "expected " + std::to_string(8 * words) + " hexadecimal digits", &value);
        Put(bytes, buffer.data(), size);
        return true;
    }
    case PROPERTY_PUREMEMORYBLOCK: {
        std::vector<uint8_t> block;
        // The text must fill the whole block; a shorter one is refused, since the member is copied
        // at its full size.
        if (!value.is_string() || !HexToBytes(value.get<std::string>(), block) || block.size() != size)
            return Fail(path, "expected " + std::to_string(size) + " bytes as hexadecimal text", &value);
        Put(bytes, block.data(), block.size());
        return true;
    }
    default: return Fail(path, "kind " + std::to_string(uint32_t(type)) + " cannot be cooked");
    }
}

// --- objects to JSON ---------------------------------------------------------------------------

bool JsonCooker::Dump(const void* object, const ClassDescriptor* descriptor, uint32_t flags, const std::string& path,
                      Json& out)
{
    out = Json::object();
    auto dumpClass = [&](const ClassDescriptor* c) {
        for (const PropertyDescriptor* property : c->GetOwnProperties()) {
            if (IsSkipped(property, flags))
                continue;
            const std::string where = path + "." + Quote(property->GetName());
            // The accessors for embedded objects and elements take a pointer that is not const.
            // Dump only reads through what they return.
            void* target = const_cast<void*>(object);
            const PropertyType type = property->GetType();
            Json value;
            if (type == PROPERTY_EMBEDDED_OBJECT) {
                if (!Dump(property->GetEmbeddedObject(target), property->GetEmbeddedClassDescriptor(target), flags,
                          where, value))
                    return false;
            } else if (IsObjectKind(type)) {
                value = Json::array();
                for (uint32_t i = 0; i < property->GetElementCount(object); ++i) {
                    void* element = property->GetElementObject(target, i);
                    if (!element) {
                        value.push_back(nullptr);
                        continue;
                    }
                    const ClassDescriptor* elementClass = property->GetElementClassDescriptor(target, i);
                    Json properties;
                    if (!Dump(element, elementClass, flags, where + "[" + std::to_string(i) + "]", properties))
                        return false;
                    // Only polymorphic lists need the class beside the properties; in the others
                    // the list itself fixes it. FillObjectList expects the same two shapes.
                    if (type == PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS)
                        value.push_back(Json{{"class", elementClass->GetName()}, {"properties", properties}});
                    else
                        value.push_back(properties);
                }
            } else {
                // The first call measures and the second writes, so the object must not change in
                // between. at then moves through this buffer as values are taken from it.
                std::vector<uint8_t> bytes(property->WriteBinary(nullptr, object, 0));
                property->WriteBinary(bytes.data(), object, 0);
                const uint8_t* at = bytes.data();
                const uint8_t* end = at + bytes.size();
                if (type == PROPERTY_DYNARRAY) {
                    uint32_t count = 0;
                    if (!TakeKind<UnsignedKind>(at, end, count))
                        return Fail(where, "list without a count");
                    value = Json::array();
                    for (uint32_t i = 0; i < count; ++i) {
                        Json element;
                        // Elements get no names and no size, just as in FillList, so they print as
                        // plain numbers or texts.
                        if (!DecodeScalar(property->GetElementType(), nullptr, 0, at, end, where, element))
                            return false;
                        value.push_back(element);
                    }
                } else if (!DecodeScalar(type, property->GetEnumerationNames(), uint32_t(bytes.size()), at, end, where,
                                         value)) {
                    return false;
                }
            }
            // Classes are visited in the order of GetClassList and assignment replaces, so if two
            // classes use the same property name the later one's value stays.
            out[property->GetName() ? property->GetName() : ""] = value;
        }
        return true;
    };
    // Without this flag every class in the descriptor's list adds its own properties to the same
    // JSON object.
    if (flags & SERIALIZEFLAG_OWN_CLASS_ONLY)
        return dumpClass(descriptor);
    for (const ClassDescriptor* c : descriptor->GetClassList())
        if (!dumpClass(c))
            return false;
    return true;
}

// Takes one value from at and moves at past it. A case that runs out of bytes leaves the switch
// with break and meets the common error at the end; a case that succeeds returns. size matters
// only for bit vectors and memory blocks, as in EncodeScalar.
bool JsonCooker::DecodeScalar(PropertyType type, const char* const* names, uint32_t size, const uint8_t*& at,
                              const uint8_t* end, const std::string& path, Json& out)
{
    switch (type) {
    case PROPERTY_FLOAT: {
        float f = 0;
        if (!TakeKind<FloatKind>(at, end, f))
            break;
        out = FloatValue(f);
        return true;
    }
    case PROPERTY_INT: {
        int32_t v = 0;
        if (!TakeKind<IntKind>(at, end, v))
            break;
        // A negative value can have no place in a table of names, so it prints as a number without
        // a lookup.
        out = v >= 0 ? EnumValue(names, uint64_t(v), v) : Json(v);
        return true;
    }
    case PROPERTY_UNSIGNED: {
        uint32_t v = 0;
        if (!TakeKind<UnsignedKind>(at, end, v))
            break;
        out = EnumValue(names, v, v);
        return true;
    }
    case PROPERTY_UNSIGNED_SHORT: {
        uint16_t v = 0;
        if (!TakeKind<ShortKind>(at, end, v))
            break;
        out = v;
        return true;
    }
    case PROPERTY_UNSIGNED_CHAR:
    case PROPERTY_CHAR: {
        uint8_t v = 0;
        char c = 0;
        if (type == PROPERTY_CHAR ? !TakeKind<CharKind>(at, end, c) : !TakeKind<ByteKind>(at, end, v))
            break;
        // Going through uint8_t makes the result independent of whether char is signed: a stored
        // byte of 200 prints as 200, not -56, and EncodeScalar accepts it again.
        if (type == PROPERTY_CHAR)
            v = uint8_t(c);
        out = EnumValue(names, v, v);
        return true;
    }
    case PROPERTY_BOOL: {
        bool v = false;
        if (!TakeKind<BoolKind>(at, end, v))
            break;
        out = v;
        return true;
    }
    case PROPERTY_NAMESTRING: {
        NameString name;
        if (!TakeKind<PropertyKinds::Name>(at, end, name))
            break;
        // An empty name may come back as a null pointer, from which no JSON text can be built.
        out = name.Get() ? name.Get() : "";
        return true;
    }
    case PROPERTY_STRING: {
        OwnedText text;
        if (!TakeKind<PropertyKinds::String>(at, end, text))
            break;
        out = text.Get() ? text.Get() : "";
        return true;
    }
    case PROPERTY_UNICODESTRING: {
        OwnedWideText text;
        if (!TakeKind<PropertyKinds::UnicodeString>(at, end, text))
            return Fail(path, "text without its end");
        const char16_t* units = text.Get();
        // The length is counted from the text itself, and the end mark stays out of the JSON.
        out = Utf16ToUtf8(std::vector<char16_t>(units, units + OwnedWideText::Length(units)));
        return true;
    }
    case PROPERTY_VECTOR:
    case PROPERTY_VECTOR3:
    case PROPERTY_BOUNDINGBOX:
    case PROPERTY_QUATERNION:
    case PROPERTY_MATRIX: {
        const int count = FloatCount(type);
        float floats[16] = {};
        if (!TakeFloats(type, at, end, floats))
            return Fail(path, "value cut short");
        out = Json::array();
        Json row = Json::array();
        for (int i = 0; i < count; ++i) {
            const float f = floats[i];
            if (type == PROPERTY_MATRIX) {
                row.push_back(FloatValue(f));
                // A full row is moved to the result and a new one begun. The count of 16 is a
                // multiple of 4, so no started row is left over at the end.
                if (row.size() == 4) {
                    out.push_back(row);
                    row = Json::array();
                }
            } else {
                out.push_back(FloatValue(f));
            }
        }
        return true;
    }
    case PROPERTY_COLOR: {
        ColorFields colour = {};
        if (!TakeKind<ColorKind>(at, end, colour))
            break;
        out =
            Json::array({colour.rgba[0], colour.rgba[1], colour.rgba[2], colour.rgba[3], FloatValue(colour.intensity)});
        return true;
    }
    case PROPERTY_GUID:
    case PROPERTY_ENTITY_POINTER:
    case PROPERTY_ENTITY_SAFEPOINTER: {
        GUID guid;
        if (!TakeKind<PropertyKinds::GUIDValue>(at, end, guid))
            break;
        // The temporary GUIDText lives to the end of this statement, and the JSON value makes its
        // own copy of the text by then.
        out = GUIDText(guid).c_str();
        return true;
    }
    case PROPERTY_STATICBITVECTOR: {
        // The bytes are read as whole 32-bit words, so any other size is refused. Comparing with
        // end - at first keeps the copy below inside the buffer.
        if (size % 4 || size_t(end - at) < size)
            break;
        std::vector<uint32_t> words(size / 4);
        std::memcpy(words.data(), at, size);
        at += size;
        // One character more than the 8 digits per word leaves room for an end mark; pop_back
        // removes it, or the JSON text would end in a zero character.
        std::string text(8 * words.size() + 1, '\0');
        BitVector::ToString(words.data(), words.size(), text.data());
        text.pop_back();
        out = text;
        return true;
    }
    case PROPERTY_PUREMEMORYBLOCK: {
        if (size_t(end - at) < size)
            break;
        std::string text;
        // Two digits and the end mark. The fixed width matters, as HexToBytes reads in pairs: a
        // byte of 10 must become 0A, not A.
        char pair[3];
        for (uint32_t i = 0; i < size; ++i) {
            std::snprintf(pair, sizeof(pair), "%02X", at[i]);
            text += pair;
        }
        at += size;
        out = text;
        return true;
    }
    default: return Fail(path, "kind " + std::to_string(uint32_t(type)) + " cannot be dumped");
    }
    return Fail(path, "value cut short");
}

// --- whole sources and files --------------------------------------------------------------------

RTTIPropertiesBase* JsonCooker::Cook(const Json& source, CookForm& form, uint32_t& flags)
{
    if (!source.is_object()) {
        Fail("source", "expected an object with \"class\" and \"properties\"");
        return nullptr;
    }
    for (auto it = source.begin(); it != source.end(); ++it) {
        const std::string& key = it.key();
        // Unknown keys are refused so that a misspelt "flags" does not pass unnoticed. "comment"
        // is accepted and then never looked at, whatever it holds.
        if (key != "class" && key != "form" && key != "flags" && key != "properties" && key != "comment") {
            Fail("source", "unknown key " + Quote(key.c_str()) +
                               " (a source holds \"class\", \"form\", \"flags\", \"properties\" and \"comment\")");
            return nullptr;
        }
    }
    if (!source.contains("class") || !source["class"].is_string()) {
        Fail("source", "\"class\" must name the class to build");
        return nullptr;
    }
    const std::string className = source["class"].get<std::string>();
    if (source.contains("form") &&
        (!source["form"].is_string() || !ParseCookForm(source["form"].get<std::string>(), form))) {
        Fail("source", "\"form\" must be \"solid\", \"checked\" or \"payload\"", &source["form"]);
        return nullptr;
    }
    int64_t flagValue = 0;
    if (source.contains("flags")) {
        // The upper limit is that of the 32-bit flags, so the cast below loses nothing.
        if (!GetInteger(source["flags"], 0, 0xFFFFFFFF, flagValue)) {
            Fail("source", "\"flags\" must be a whole number", &source["flags"]);
            return nullptr;
        }
        flags = uint32_t(flagValue);
    }
    RTTIPropertiesBase* object = ClassFactory::Create(className.c_str());
    if (!object) {
        Fail("source", "unknown class " + Quote(className.c_str()) + " (no class of that name can be created)");
        return nullptr;
    }
    // The path of later errors begins with the class name. A source without properties is valid
    // and gives the object as the factory made it.
    if (source.contains("properties") &&
        !Fill(ToReflectedObject(object), object->GetClassDescriptor(), source["properties"], className)) {
        // The object may be filled in part, so it is deleted and not handed out.
        delete object;
        return nullptr;
    }
    return object;
}

// Payload is the bare output of SerializeToBuffer, measured with a null buffer and then written.
// The other two forms go through the solid file writer. Whoever reads the bytes needs the same
// form and flags.
std::vector<uint8_t> JsonCooker::Serialize(const RTTIPropertiesBase& object, CookForm form, uint32_t flags)
{
    if (form == CookForm::Payload) {
        std::vector<uint8_t> bytes(object.SerializeToBuffer(nullptr, flags));
        object.SerializeToBuffer(bytes.data(), flags);
        return bytes;
    }
    // The form decides about the checked bit, not the flags: a source that sets it but asks for
    // solid has it cleared, and checked sets it in any case. Deserialize does the same, so both
    // sides agree.
    flags = form == CookForm::Checked ? (flags | SERIALIZEFLAG_CHECKED) : (flags & ~uint32_t(SERIALIZEFLAG_CHECKED));
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    SolidSerializeToFileWriter(object, writer, flags);
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// Reads bytes of the given form into an object that already exists and must be of the right class.
// After a failure its content may be a mix of old and new values.
bool JsonCooker::Deserialize(RTTIPropertiesBase& object, const std::vector<uint8_t>& bytes, CookForm form,
                             uint32_t flags)
{
    const std::string name = object.GetClassDescriptor()->GetName();
    if (form == CookForm::Payload) {
        BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
        if (!object.DeserializeFromBuffer(reader, flags))
            return Fail(name, "the payload does not read as a " + name);
        // A reader can succeed on the first part of a longer buffer, so bytes left over count as
        // an error: they point to a wrong form, wrong flags or a different class layout.
        if (reader.GetRemaining())
            return Fail(name, std::to_string(reader.GetRemaining()) + " bytes follow the payload");
        return true;
    }
    flags = form == CookForm::Checked ? (flags | SERIALIZEFLAG_CHECKED) : (flags & ~uint32_t(SERIALIZEFLAG_CHECKED));
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    if (!SolidDeserializeFromFileReader(object, reader, flags))
        return Fail(name, std::string("the file does not read as a ") + CookFormName(form) + " " + name);
    // The same rule as for the payload: the object has to use up the whole input.
    if (reader.GetRemaining())
        return Fail(name, std::to_string(reader.GetRemaining()) + " bytes follow the object");
    return true;
}
