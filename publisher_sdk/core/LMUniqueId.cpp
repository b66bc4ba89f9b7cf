/*
 * Makes, holds and archives an id text; the default constructor and CreateUniqueId both draw it
 * from NewUUIDString.
 */
#include "LMUniqueId.h"

#include <cstdio>
#include <random>
#include <sys/random.h>

LMUniqueId::LMUniqueId() : uniqueId_(NewUUIDString())
{
}

void LMUniqueId::CreateUniqueId()
{
    uniqueId_ = NewUUIDString();
}

std::string LMUniqueId::NewUUIDString()
{
    uint8_t bytes[16];
    // A failed or short read falls back to random_device, which refills all 16 bytes.
    if (getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) {
        std::random_device device;
        for (uint8_t& byte : bytes)
            byte = uint8_t(device());
    }
    // For example 0xAB becomes 0x4B here, and 0xFF becomes 0xBF on the next line.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // variant 1
    // 32 digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

void LMUniqueId::EncodeWithCoder(LMDictionary& coder) const
{
    if (!uniqueId_.empty())
        coder["LMUniqueId_uid"] = LMValue::String(uniqueId_);
}

std::shared_ptr<LMArchivable> LMUniqueId::DecodeFromCoder(const LMDictionary& coder)
{
    const LMValue id = LMDictionaryGet(coder, "LMUniqueId_uid");
    // The text constructor is used even without an id, since the default one would make up a new
    // id.
    return std::make_shared<LMUniqueId>(id.IsString() ? id.AsString() : std::string());
}
