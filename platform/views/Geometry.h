#pragma once
// The plain value types of the view layer: points, sizes and rectangles in
// points (the layer's unit; one point is Scale() pixels), edge insets, and
// colours with straight (not premultiplied) alpha.

constexpr double kPi = 3.14159265358979323846;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    Point Origin() const { return {x, y}; }
    Size GetSize() const { return {width, height}; }
    float MaxX() const { return x + width; }
    float MaxY() const { return y + height; }
    Point Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

struct EdgeInsets {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;

    bool IsZero() const { return top == 0.0f && left == 0.0f && bottom == 0.0f && right == 0.0f; }
};

struct Color {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
    // A colour made from one grey value ("colorWithWhite:alpha:") keeps two
    // components, as the platform's monochrome colours do.
    bool monochrome = false;

    static Color Rgba(float r, float g, float b, float a = 1.0f) { return {r, g, b, a, false}; }
    static Color White(float white, float a = 1.0f) { return {white, white, white, a, true}; }
    static Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f, true}; }
    bool IsClear() const { return alpha <= 0.0f; }
    bool operator==(const Color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};
