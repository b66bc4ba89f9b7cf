#pragma once
// The four-float Vector and the three-float Vector3: the value records the
// whole engine computes with.
//
// Conventions shared by every geometry record of the engine:
// - Row vectors: a point p is transformed as p x M; rows 0-2 of a transform are
//   the images of the x, y and z axes, row 3 the translation.
// - Left-handed coordinates, cameras look along +z, projected depth 0 to 1.
// - Angles are degrees at every interface (MATH_DEG2RAD converts).
// - A plane is a Vector (a, b, c, d): p is on its positive side ("inside" for
//   frustum tests) when a*p.x + b*p.y + c*p.z + d*p.w > 0, points carrying w = 1.
// - Records compare exactly; there is no epsilon equality.
//
// A Vector is a point (w = 1), a direction (w = 0), a plane, Euler angles in
// degrees or a colour (r, g, b, a in x, y, z, w). Operations named "...3" or
// documented as three-dimensional read only x, y and z. In-place operations
// store their result in the vector they are called on.
//
// All operations are pure and callable from any thread, except ToString,
// which shares one buffer.

#include <cstdint>

struct Matrix;

// Degree and radian conversion factors used at every angle interface.
inline constexpr float MATH_DEG2RAD = 0.017453292f;
inline constexpr float MATH_RAD2DEG = 57.29578f;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct alignas(16) Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector() = default;
    constexpr Vector(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
    static constexpr Vector Splat(float v) { return Vector(v, v, v, v); }
    static constexpr Vector Point(float px, float py, float pz) { return Vector(px, py, pz, 1.0f); }

    // --- named constants (script names) ---------------------------------------
    static const Vector ZERO4;
    static const Vector ONE;
    static const Vector HALF;
    static const Vector RAD2DEG;
    static const Vector UNITX, UNITY, UNITZ, UNITW;
    static const Vector UNITXY, UNITXZ, UNITYZ, UNITZW, UNITXYZ;
    // FLT_MAX and -FLT_MAX in every lane (bounds accumulation).
    static const Vector FLTMAX4;
    static const Vector NEGFLTMAX4;

    // --- lanes ----------------------------------------------------------------
    float& operator[](int lane) { return reinterpret_cast<float*>(this)[lane]; }
    float operator[](int lane) const { return reinterpret_cast<const float*>(this)[lane]; }

    // --- setting --------------------------------------------------------------
    void Set(float nx, float ny, float nz, float nw)
    {
        x = nx;
        y = ny;
        z = nz;
        w = nw;
    }
    // x, y, z and w = 1.
    void Set3(float nx, float ny, float nz) { Set(nx, ny, nz, 1.0f); }
    void SetPoint(float nx, float ny, float nz) { Set(nx, ny, nz, 1.0f); }
    void SetPoint(const Vector3& v) { Set(v.x, v.y, v.z, 1.0f); }
    void Get3(Vector3& out) const { out = Vector3(x, y, z); }
    Vector3 Get3() const { return Vector3(x, y, z); }

    // --- four-lane arithmetic (in place) --------------------------------------
    void Add(const Vector& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
    }
    void Sub(const Vector& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
    }
    void Mul(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }
    // this = v * s
    void Mul(const Vector& v, float s) { Set(v.x * s, v.y * s, v.z * s, v.w * s); }
    // One division, then four multiplications.
    void Div(float s) { Mul(1.0f / s); }
    void Div(const Vector& v, float s) { Mul(v, 1.0f / s); }
    // this += v * s
    void MulAdd(const Vector& v, float s)
    {
        x += v.x * s;
        y += v.y * s;
        z += v.z * s;
        w += v.w * s;
    }
    // this = b * t + a * (1 - t)
    void Lerp(const Vector& a, const Vector& b, float t);
    void Negate() { Set(-x, -y, -z, -w); }
    void NegateXYZ() { Set(-x, -y, -z, w); }
    void Min(const Vector& v);
    void Max(const Vector& v);
    // Lane-wise max with lo, then min with hi (hi wins when lo > hi).
    void Clamp(const Vector& lo, const Vector& hi);
    void Abs();

    // --- products and lengths (x, y, z unless named ...4) ----------------------
    float Dot3(const Vector& v) const { return x * v.x + y * v.y + z * v.z; }
    float Dot4(const Vector& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    float Length() const;
    float Length2() const { return Dot3(*this); }
    float Distance(const Vector& v) const;
    float Distance2(const Vector& v) const;
    float DistanceXZ(const Vector& v) const;
    float Distance2XZ(const Vector& v) const;
    // All four lanes times 1/|xyz| (w is scaled too); a zero vector gives
    // non-finite lanes. NormalizeEst computes exactly the same.
    void Normalize();
    void NormalizeEst() { Normalize(); }
    // this = this x v over x, y, z; w = 0.
    void Cross(const Vector& v);
    // this = a x b over x, y, z; w = 0.
    void Cross(const Vector& a, const Vector& b);

    // --- transforms -----------------------------------------------------------
    // this = this x m over all four lanes (w used as given). The three
    // transforms are inline (defined in Matrix.h, which callers include to
    // have a matrix at all).
    inline void Transform(const Matrix& m);
    // r = this x m; this = (r.x / r.w, r.y / r.w, r.z / r.w, 1).
    void TransformHomogen(const Matrix& m);
    void TransformHomogen(const Matrix& m, Vector& out) const;
    // this = plane x m (pass the matrix that maps plane coefficients, usually
    // the inverse transpose of the point transform).
    void TransformPlane(const Matrix& m, const Vector& plane);
    // (x, y, z, 1) x m: the input w is ignored.
    inline void TransformPoint(const Matrix& m);
    // (x, y, z, 0) x m: rows 0-2 only.
    inline void TransformDirection(const Matrix& m);
    // this = v - n * 2 (v . n), the dot over x, y, z, applied to all four lanes.
    void Reflect(const Vector& v, const Vector& n);
    void Reflect(const Vector& n) { Reflect(*this, n); }
    // Sines and cosines of all four lanes (radians).
    void SinCos(Vector& sines, Vector& cosines) const;

    // --- planes and rays ------------------------------------------------------
    // this = the plane through three points (normal (p2 - p1) x (p0 - p1),
    // normalised). False for collinear points: this is then (n, 0) unnormalised.
    bool BuildPlaneFromPoints(const Vector& p0, const Vector& p1, const Vector& p2);
    // this = the orthogonal projection of point onto plane (w kept from point).
    void ProjectOntoPlane(const Vector& plane, const Vector& point);
    // this = where the line start + t * direction meets the plane (t may be
    // negative). False, this unchanged, when the line is parallel to the plane.
    bool ProjectOntoPlane(const Vector& plane, const Vector& start, const Vector& direction);
    // As above, but only ahead of start (t >= 0). t is stored whenever the line
    // is not parallel, also when the answer is false because t < 0.
    bool ProjectForwardOntoPlane(const Vector& plane, const Vector& start, const Vector& direction, float& t);

    // --- colour and comparison ------------------------------------------------
    // 0xAARRGGBB of a colour (lanes clamped to 0, above 1 saturating to 255).
    uint32_t GetRGBA() const;
    bool Equal(const Vector& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }

    // --- debug text -----------------------------------------------------------
    // One console line "<label> x, y, z, w" (no label: the numbers alone).
    void Log(int channel, int severity, const char* label) const;
    // "[x, y, z, w]" in one process-wide buffer, valid until the next call;
    // not for concurrent use.
    const char* ToString() const;

    // --- operators (value forms of the operations above) ----------------------
    Vector operator+(const Vector& v) const { return Vector(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vector operator-(const Vector& v) const { return Vector(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vector operator*(const Vector& v) const { return Vector(x * v.x, y * v.y, z * v.z, w * v.w); }
    Vector operator*(float s) const { return Vector(x * s, y * s, z * s, w * s); }
    Vector operator-() const { return Vector(-x, -y, -z, -w); }
    Vector& operator+=(const Vector& v)
    {
        Add(v);
        return *this;
    }
    Vector& operator-=(const Vector& v)
    {
        Sub(v);
        return *this;
    }
    Vector& operator*=(float s)
    {
        Mul(s);
        return *this;
    }
    bool operator==(const Vector& v) const { return Equal(v); }
    bool operator!=(const Vector& v) const { return !Equal(v); }
};

static_assert(sizeof(Vector) == 16 && alignof(Vector) == 16, "Vector is one four-lane register");
static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");

inline constexpr Vector Vector::ZERO4{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::ONE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector Vector::HALF{0.5f, 0.5f, 0.5f, 0.5f};
inline constexpr Vector Vector::RAD2DEG{MATH_RAD2DEG, MATH_RAD2DEG, MATH_RAD2DEG, MATH_RAD2DEG};
inline constexpr Vector Vector::UNITX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UNITY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UNITZ{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::UNITW{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Vector Vector::UNITXY{1.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UNITXZ{1.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::UNITYZ{0.0f, 1.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::UNITZW{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Vector Vector::UNITXYZ{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::FLTMAX4{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
inline constexpr Vector Vector::NEGFLTMAX4{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
