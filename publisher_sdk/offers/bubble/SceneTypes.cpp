/*
 * Builds the column-major matrices used for drawing, where element (row, column) sits at column *
 * 4 + row, and reads dictionary entries without throwing on a wrong type.
 */
#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <cmath>

Matrix4 Matrix4::Identity()
{
    Matrix4 out;
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
    return out;
}

Matrix4 Matrix4::Orthographic(float left, float right, float bottom, float top)
{
    Matrix4 out;
    // Opposite edges must differ, or this divides by zero. For 0..320, x = 0 maps to -1 and x =
    // 320 to 1.
    out.m[0] = 2.0f / (right - left);
    out.m[5] = 2.0f / (top - bottom);
    out.m[10] = -1.0f;
    out.m[12] = -(right + left) / (right - left);
    out.m[13] = -(top + bottom) / (top - bottom);
    out.m[15] = 1.0f;
    return out;
}

Matrix4 Matrix4::TranslateScaleRotate(Point2f position, Point2f scale, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix4 out;
    out.m[0] = scale.x * c;
    out.m[1] = scale.y * s;
    // Both terms of a row share one scale factor, which applies the scale after the turn.
    out.m[4] = -scale.x * s;
    out.m[5] = scale.y * c;
    out.m[12] = position.x;
    out.m[13] = position.y;
    out.m[15] = 1.0f;
    return out;
}

double DictionaryNumber(const BubbleDictionary& dictionary, const char* key, double fallback)
{
    if (!dictionary.is_object())
        return fallback;
    const auto found = dictionary.find(key);
    // Integers pass as well as floats; booleans do not. The value's range is left to the caller.
    if (found == dictionary.end() || !found->is_number())
        return fallback;
    return found->get<double>();
}

std::optional<std::string> DictionaryString(const BubbleDictionary& dictionary, const char* key)
{
    if (!dictionary.is_object())
        return std::nullopt;
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}
