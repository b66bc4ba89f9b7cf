#pragma once
// The small value types of the bubble scene: points, column-major 4x4
// matrices, rectangles and colours, the dictionaries that carry
// configuration and messages, and the touch records nodes and states
// receive. The scene's y axis points up; touches' y axis points down.
//
// Plain values; any thread.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// String-keyed configuration, initialisation data and message payloads. A
// null value stands for "absent".
using BubbleDictionary = nlohmann::json;

struct Point2f {
    float x = 0.0f;
    float y = 0.0f;
};

// Sixteen floats, column-major, as handed to the shader.
struct Matrix4 {
    std::array<float, 16> m{};

    static Matrix4 Identity();
    // The orthographic projection of the rectangle (left..right, bottom..top)
    // onto clip space, depth -1..1.
    static Matrix4 Orthographic(float left, float right, float bottom, float top);
    // Turned about z by angle radians (counter-clockwise, y up), then scaled
    // by (sx, sy), then moved to (px, py): translation x scale x rotation.
    static Matrix4 TranslateScaleRotate(Point2f position, Point2f scale, float angle);
    const float* Data() const { return m.data(); }
};

struct BubbleRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct BubbleColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// One finger: where it is in the view (points, y down) and where it was.
struct BubbleTouch {
    uint32_t id = 0;
    Point2f location;
    Point2f previousLocation;
    uint32_t tapCount = 0;
};
using BubbleTouchSet = std::vector<BubbleTouch>;

// A recognised gesture handed through the scene: its kind, the recogniser's
// state (1 began, 2 changed, 3 ended, 4 cancelled, 5 failed; a tap or swipe
// arrives as ended), the location in view points and, for pans and swipes,
// the finger's translation and velocity.
struct BubbleGesture {
    enum class Kind { TAP, SWIPE, PAN, LONG_PRESS };
    Kind kind = Kind::TAP;
    int state = 3;
    Point2f location;
    Point2f translation;
    Point2f velocity;
};

class OpenGLView;

// Reads a number from a dictionary entry: the default when the dictionary is
// no object, the key is missing or the value is no number.
double DictionaryNumber(const BubbleDictionary& dictionary, const char* key, double fallback);
// A non-empty string entry, or none.
std::optional<std::string> DictionaryString(const BubbleDictionary& dictionary, const char* key);
