#pragma once
// The SDK's keyed archive: how a value (LMValue.h) with everything inside it
// becomes bytes in a file or a keychain item and comes back with the same
// kinds. The form is a UTF-8 JSON object:
//
//   {"archive": "LMKeyedArchive", "version": 1, "root": <value>}
//
// with each value written as
//
//   NSNull            null
//   boolean, integer  true / false, an integer
//   double            a number with a fraction or exponent (3.0 stays 3.0)
//   string            a JSON string
//   date              {"$date": seconds since 1970}
//   bytes             {"$data": "<base64>"}
//   array             a JSON array
//   dictionary        {"$dict": {key: value, ...}}
//   SDK object        {"$class": "<class name>", "$fields": {key: value, ...}}
//
// Reading checks the magic and version first and answers false, changing
// nothing, for anything else: bytes that are not such an object, a value of
// an unknown shape, nesting deeper than kMaxDepth or more than kMaxBytes.
// An object of a class this program does not know comes back as an
// LMUnknownArchivedObject that writes itself back unchanged.
//
// Any thread (the registry of classes is filled at start-up).

#include "LMValue.h"

#include <string>

// An archived object of a class that is not registered: kept as it was read.
class LMUnknownArchivedObject : public LMArchivable {
public:
    LMUnknownArchivedObject(std::string className, LMDictionary fields)
        : className_(std::move(className)), fields_(std::move(fields))
    {
    }
    std::string ArchiveClassName() const override { return className_; }
    void EncodeWithCoder(LMDictionary& coder) const override { coder = fields_; }

private:
    std::string className_;
    LMDictionary fields_;
};

namespace LMKeyedArchive {

constexpr int kVersion = 1;
constexpr int kMaxDepth = 64;
constexpr size_t kMaxBytes = 16 * 1024 * 1024;

// Builds an object of a registered class from its fields; null refuses them.
using Decoder = std::shared_ptr<LMArchivable> (*)(const LMDictionary& coder);

// Start-up, before archives are read. LMUniqueId is registered already.
void RegisterClass(const std::string& className, Decoder decoder);

// The archive of the value (a nil root is written as NSNull).
std::string ArchivedData(const LMValue& root);
// False when the bytes are no archive of this form; root is then unchanged.
bool UnarchiveData(const std::string& bytes, LMValue& root);

// Standard base64 with padding; DecodeBase64 is false on any other text.
std::string EncodeBase64(const std::string& bytes);
bool DecodeBase64(const std::string& text, std::string& bytes);

}  // namespace LMKeyedArchive
