/*
 * Each parser walks the text by hand to its terminator and writes out only when every check has
 * passed, so a failed call leaves the caller's value alone. The signed parser strips the sign and
 * leaves the digits to the unsigned one; the floating-point parser checks the grammar first and
 * then lets strtod compute the value.
 */
#include "core/text/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips a run of digits; answers how many there were.
int SkipDigits(const char*& at)
{
    int count = 0;
    while (IsDigit(*at)) {
        ++at;
        ++count;
    }
    return count;
}

}  // namespace

bool ParseWholeNumberText(const char* text, uint64_t low, uint64_t high, uint64_t& out)
{
    if (!text || !IsDigit(*text))
        return false;
    uint64_t value = 0;
    for (const char* at = text; *at; ++at) {
        if (!IsDigit(*at))
            return false;
        const uint64_t digit = uint64_t(*at - '0');
        // Tested before multiplying so the product cannot wrap: after 1844674407370955161 a digit
        // 5 still fits (the largest uint64_t), while a 6 lowers the bound to 1844674407370955160
        // and fails.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseSignedWholeNumberText(const char* text, int64_t low, int64_t high, int64_t& out)
{
    if (!text)
        return false;
    const bool negative = *text == '-';
    uint64_t magnitude = 0;
    // The negative side reaches one further, to 2^63, the magnitude of INT64_MIN.
    if (!ParseWholeNumberText(negative ? text + 1 : text, 0, negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX),
                              magnitude))
        return false;
    // 2^63 does not fit in int64_t, so it is mapped to INT64_MIN instead of being negated.
    const int64_t value =
        negative ? (magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude)) : int64_t(magnitude);
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseFiniteNumberText(const char* text, double low, double high, double& out)
{
    if (!text)
        return false;
    const char* at = text;
    if (*at == '-')
        ++at;
    const int whole = SkipDigits(at);
    int fraction = 0;
    if (*at == '.') {
        ++at;
        fraction = SkipDigits(at);
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "-" and "." do not.
    if (whole == 0 && fraction == 0)
        return false;
    if (*at == 'e' || *at == 'E') {
        ++at;
        if (*at == '+' || *at == '-')
            ++at;
        if (SkipDigits(at) == 0)
            return false;
    }
    if (*at)
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod must stop where the scan did; isfinite drops overflow such as "1e999".
    if (end != at || !std::isfinite(value) || value < low || value > high)
        return false;
    out = value;
    return true;
}
