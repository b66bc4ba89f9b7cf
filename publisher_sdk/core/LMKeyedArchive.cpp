/*
 * Values become a tree of JSON nodes and are rebuilt from it by two pairs of functions that call
 * each other, one for a single value and one for the entries of a dictionary. Kinds that JSON
 * cannot tell apart carry a "$" tag, and reading accepts an object only if it has one of these
 * exact tagged shapes. Objects of SDK classes write their own fields, and on reading a registry
 * finds the decoder by class name. One refused node anywhere refuses the whole archive.
 */
#include "LMKeyedArchive.h"

#include "LMDataSharingData.h"
#include "LMUniqueId.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

using nlohmann::json;

namespace LMKeyedArchive {

namespace {

constexpr const char* kMagic = "LMKeyedArchive";

std::mutex gRegistryLock;

// Callers must hold gRegistryLock. The map is a local static, built on first use, so it is ready
// even for a registration made during static initialisation.
std::map<std::string, Decoder>& Registry()
{
    static std::map<std::string, Decoder> registry = {{"LMUniqueId", &LMUniqueId::DecodeFromCoder},
                                                      {"LMDataSharingData", &LMDataSharingData::DecodeFromCoder},
                                                      {"LMStorableCookie", &LMStorableCookie::DecodeFromCoder}};
    return registry;
}

// The function pointer is copied out and the lock released before the decoder runs, so a decoder
// may itself read an archive or register a class without a deadlock.
Decoder FindDecoder(const std::string& className)
{
    std::lock_guard<std::mutex> guard(gRegistryLock);
    const auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : found->second;
}

json EncodeDictionary(const LMDictionary& dictionary, int depth);

// Nil and null are both written as null and Decode gives back a null, so a nil element of an array
// keeps its place but returns as null.
json Encode(const LMValue& value, int depth)
{
    switch (value.GetKind()) {
    case LMValue::KIND_NIL:
    case LMValue::KIND_NULL: return nullptr;
    case LMValue::KIND_BOOL: return value.AsBool();
    case LMValue::KIND_INT: return value.AsInt();
    case LMValue::KIND_DOUBLE: return value.AsDouble();
    case LMValue::KIND_STRING: return value.AsString();
    case LMValue::KIND_DATE: return json{{"$date", value.AsDate()}};
    case LMValue::KIND_DATA: return json{{"$data", EncodeBase64(value.AsString())}};
    case LMValue::KIND_ARRAY: {
        json array = json::array();
        for (const LMValue& element : *value.ArrayRef())
            array.push_back(Encode(element, depth + 1));
        return array;
    }
    case LMValue::KIND_DICTIONARY: return json{{"$dict", EncodeDictionary(*value.DictionaryRef(), depth + 1)}};
    case LMValue::KIND_OBJECT: {
        LMDictionary fields;
        value.ObjectRef()->EncodeWithCoder(fields);
        return json{{"$class", value.ObjectRef()->ArchiveClassName()},
                    {"$fields", EncodeDictionary(fields, depth + 1)}};
    }
    }
    return nullptr;
}

// Nil entries are left out, so their keys are absent after reading, while null entries stay.
json EncodeDictionary(const LMDictionary& dictionary, int depth)
{
    json object = json::object();
    for (const auto& [key, element] : dictionary)
        if (!element.IsNil())
            object[key] = Encode(element, depth + 1);
    return object;
}

bool Decode(const json& node, int depth, LMValue& out);

// On failure out may already hold some entries, so callers pass a local dictionary and drop it.
bool DecodeDictionary(const json& node, int depth, LMDictionary& out)
{
    if (!node.is_object() || depth > kMaxDepth)
        return false;
    for (const auto& item : node.items()) {
        LMValue element;
        if (!Decode(item.value(), depth + 1, element))
            return false;
        out[item.key()] = std::move(element);
    }
    return true;
}

// A dictionary takes two levels of depth, one for its "$dict" node and one for its entries, while
// an array takes one. With kMaxDepth at 64, the 32nd dictionary nested inside the others is at
// depth 62 and its plain values at 64, which passes; a 33rd would have its entries read at 65 and
// is refused.
bool Decode(const json& node, int depth, LMValue& out)
{
    if (depth > kMaxDepth)
        return false;
    switch (node.type()) {
    case json::value_t::null: out = LMValue::Null(); return true;
    case json::value_t::boolean: out = LMValue::Bool(node.get<bool>()); return true;
    case json::value_t::number_integer: out = LMValue::Int(node.get<int64_t>()); return true;
    // The parser gives integers without a minus sign as unsigned, so ordinary counts come through
    // here. 9223372036854775807 still fits; one more is refused, since the cast would not keep its
    // value.
    case json::value_t::number_unsigned: {
        const uint64_t number = node.get<uint64_t>();
        if (number > uint64_t(INT64_MAX))
            return false;
        out = LMValue::Int(int64_t(number));
        return true;
    }
    case json::value_t::number_float: out = LMValue::Double(node.get<double>()); return true;
    case json::value_t::string: out = LMValue::String(node.get<std::string>()); return true;
    case json::value_t::array: {
        auto array = std::make_shared<LMArray>();
        array->reserve(node.size());
        for (const json& element : node) {
            LMValue value;
            if (!Decode(element, depth + 1, value))
                return false;
            array->push_back(std::move(value));
        }
        out = LMValue::Array(std::move(array));
        return true;
    }
    case json::value_t::object: break;
    default: return false;
    }
    // The size test comes with each tag so that an object with extra keys is refused, not half
    // read. On a const node operator[] needs an existing key, hence contains first.
    if (node.size() == 1 && node.contains("$date") && node["$date"].is_number()) {
        out = LMValue::Date(node["$date"].get<double>());
        return true;
    }
    if (node.size() == 1 && node.contains("$data") && node["$data"].is_string()) {
        std::string bytes;
        if (!DecodeBase64(node["$data"].get<std::string>(), bytes))
            return false;
        out = LMValue::Data(std::move(bytes));
        return true;
    }
    if (node.size() == 1 && node.contains("$dict")) {
        auto dictionary = std::make_shared<LMDictionary>();
        if (!DecodeDictionary(node["$dict"], depth + 1, *dictionary))
            return false;
        out = LMValue::Dictionary(std::move(dictionary));
        return true;
    }
    if (node.size() == 2 && node.contains("$class") && node["$class"].is_string() && node.contains("$fields")) {
        LMDictionary fields;
        if (!DecodeDictionary(node["$fields"], depth + 1, fields))
            return false;
        const std::string className = node["$class"].get<std::string>();
        std::shared_ptr<LMArchivable> object;
        // An unknown class is kept as it was read, but a known class whose decoder returns null
        // fails the archive.
        if (const Decoder decoder = FindDecoder(className))
            object = decoder(fields);
        else
            object = std::make_shared<LMUnknownArchivedObject>(className, std::move(fields));
        if (!object)
            return false;
        out = LMValue::Object(std::move(object));
        return true;
    }
    // A bare object such as {"a": 1} ends here: dictionaries are accepted only inside "$dict".
    return false;
}

}  // namespace

// A later registration under the same name replaces the earlier decoder, built-in ones included.
void RegisterClass(const std::string& className, Decoder decoder)
{
    std::lock_guard<std::mutex> guard(gRegistryLock);
    Registry()[className] = decoder;
}

std::string ArchivedData(const LMValue& root)
{
    const json archive = {{"archive", kMagic}, {"version", kVersion}, {"root", Encode(root, 0)}};
    // With the replace handler a string that is not valid UTF-8 gets replacement characters; the
    // default handler would throw. Raw bytes are not affected, as they were turned into base64
    // before.
    return archive.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool UnarchiveData(const std::string& bytes, LMValue& root)
{
    if (bytes.empty() || bytes.size() > kMaxBytes)
        return false;
    // Exceptions are turned off, so malformed text gives a discarded value to test for.
    const json archive = json::parse(bytes, nullptr, false);
    if (archive.is_discarded() || !archive.is_object() || archive.size() != 3)
        return false;
    // Three entries in all and these three keys found means that no other key is present.
    const auto magic = archive.find("archive");
    const auto version = archive.find("version");
    const auto body = archive.find("root");
    if (magic == archive.end() || !magic->is_string() || *magic != kMagic || version == archive.end() ||
        !version->is_number_integer() || *version != kVersion || body == archive.end())
        return false;
    // Decoding goes into a local first, which is what leaves the caller's root untouched on
    // failure.
    LMValue decoded;
    if (!Decode(*body, 0, decoded))
        return false;
    root = std::move(decoded);
    return true;
}

// Each three bytes become four digits of six bits: "Man" gives "TWFu". The bytes pass through
// uint8_t because char may be signed, and a byte above 127 would otherwise spread ones over the
// upper bits. The reserved size rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8
// characters.
std::string EncodeBase64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t triple =
            (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        text += kAlphabet[(triple >> 18) & 63];
        text += kAlphabet[(triple >> 12) & 63];
        text += kAlphabet[(triple >> 6) & 63];
        text += kAlphabet[triple & 63];
    }
    // One or two bytes may be left, and the missing digits are filled with "=": "M" gives "TQ=="
    // and "Ma" gives "TWE=".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t triple = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            triple |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        text += kAlphabet[(triple >> 18) & 63];
        text += kAlphabet[(triple >> 12) & 63];
        text += rest == 2 ? kAlphabet[(triple >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Empty text is valid and gives no bytes. Otherwise the output is built aside and handed over at
// the end, so bytes is unchanged on failure.
bool DecodeBase64(const std::string& text, std::string& bytes)
{
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    if (text.size() % 4 != 0)
        return false;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            // Padding may stand only in the last two places of the last group, and nothing but
            // padding may follow it: "TQ=A" is refused.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false;
            values[k] = digit(c);
            if (values[k] < 0)
                return false;
        }
        // "TQ==" gives the digits 19, 16, 0, 0, so triple is 0x4D0000. With a padding of 2 only
        // the top byte, 0x4D or "M", is written.
        const uint32_t triple = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) | (uint32_t(values[2]) << 6) |
                                uint32_t(values[3]);
        out += char((triple >> 16) & 0xFF);
        if (padding < 2)
            out += char((triple >> 8) & 0xFF);
        if (padding < 1)
            out += char(triple & 0xFF);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace LMKeyedArchive
