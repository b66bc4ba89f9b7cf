#pragma once
// How the terms records read and write their archive fields: an entry of
// another kind (or a number that is not finite) reads as absent, and a whole
// number is written as an integer, any other as a double.
//
// Any thread.

#include "publisher_sdk/core/LMValue.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace TermsArchiveFields {

inline std::optional<std::string> TextOf(const LMDictionary& coder, const char* key)
{
    const LMValue value = LMDictionaryGet(coder, key);
    return value.IsString() ? std::optional<std::string>(value.AsString()) : std::nullopt;
}

inline std::optional<double> NumberOf(const LMDictionary& coder, const char* key)
{
    const LMValue value = LMDictionaryGet(coder, key);
    if (!value.IsNumber() || !std::isfinite(value.AsDouble()))
        return std::nullopt;
    return value.AsDouble();
}

inline std::optional<double> DateOf(const LMDictionary& coder, const char* key)
{
    const LMValue value = LMDictionaryGet(coder, key);
    if (!value.IsDate() || !std::isfinite(value.AsDate()))
        return std::nullopt;
    return value.AsDate();
}

inline LMValue NumberValue(double number)
{
    if (number == std::floor(number) && std::fabs(number) < 9.0e15)
        return LMValue::Int(int64_t(number));
    return LMValue::Double(number);
}

}  // namespace TermsArchiveFields
