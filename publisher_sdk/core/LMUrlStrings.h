#pragma once
// URL texts of the SDK: a base (a domain and a path) with query parameters
// from a dictionary (urlStringUsingDomain:andPath:andParams:), the two
// percent-escapings they use, and the form encoding of a dictionary and
// the query reading of a URL text (the session's urlEncodedDictionary: and
// paramDictionaryFromUrlString:).
//
// Parameter names and values are escaped each on its own, so that "&", "=",
// "+", "#" and "?" inside them stay data; numbers in forms are written
// exactly (an integer as an integer).
//
// Any thread.

#include "LMValue.h"

#include <map>
#include <optional>
#include <string>

namespace LMUrlStrings {

// domain followed by path (no separator added), then as UrlStringUsingBaseUrl.
std::optional<std::string> UrlStringUsingDomain(const std::string& domain, const std::string& path,
                                                const LMValue& params);
// The base, escaped as URL text, with its own query parameters kept in order,
// followed by the dictionary's string entries ("?" before the first, "&"
// between). Nothing (nil) when the base holds more than one "?".
std::optional<std::string> UrlStringUsingBaseUrl(const std::string& base, const LMValue& params);

// URL text: characters that may not stand in a URL (and each byte of a
// non-ASCII character) become "%XX"; reserved characters and existing "%XX"
// escapes stay.
std::string EscapeUrlText(const std::string& text);
// A query name or value: everything but letters, digits and "-._~" escaped.
std::string EscapeQueryComponent(const std::string& text);

// name=value pairs joined by "&", each side escaped; strings as they are,
// numbers exactly (integers as integers, booleans as 1 and 0); entries of
// other kinds are left out.
std::string UrlEncodedDictionary(const LMDictionary& dictionary);
// The query after the first "?", split at "&" and each piece at "=": a piece
// of exactly two parts gives name -> value (later ones replace earlier
// ones), others are skipped. Values stay escaped. Nothing for a text
// without "?".
std::optional<std::map<std::string, std::string>> ParamDictionaryFromUrlString(const std::string& text);

// An integer as an integer, any other number in the shortest form that
// reads back as the same double.
std::string FormatNumber(const LMValue& number);

}  // namespace LMUrlStrings
