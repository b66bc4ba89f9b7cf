/*
 * Exposes vector, matrix, quaternion and box operations to scripts as free functions on a self
 * pointer. The instance and copy functions return new heap objects that the caller owns, while
 * most others write their result into self or an output argument. Where the arithmetic is written
 * out here, the whole right-hand side is computed before the assignment, so self may also be one
 * of the vector operands. Vectors are rows multiplied from the left of a matrix. Lane and extent
 * indices pass one range check that raises a Lua error instead of touching memory out of range.
 */
#include "script/bindings/MathScriptFunctions.h"

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/OBBox4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

#include "script/bindings/ScriptBinding.h"

#include <tolua++.h>

#include <cmath>

namespace {

// Indices start at 0 and count is exclusive: index 4 on a Vector raises "Vector index 4 is outside
// 0 to 3". luaL_error does not return, so a caller only ever receives a valid index.
int CheckIndex(lua_State* L, int index, int count, const char* what)
{
    if (index < 0 || index >= count)
        luaL_error(L, "%s index %d is outside 0 to %d", what, index, count - 1);
    return index;
}

// Each lane is chosen on its own, w included. A comparison with NaN is false and picks b, so a NaN
// in a is replaced by b's value while a NaN in b is kept.
Vector LaneMin(const Vector& a, const Vector& b)
{
    return Vector(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w);
}

Vector LaneMax(const Vector& a, const Vector& b)
{
    return Vector(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w);
}

// The larger of v and -v in each lane: -3 is compared with 3 and gives 3. The w lane is treated
// like the others.
Vector LaneAbs(const Vector& v)
{
    return LaneMax(v, -v);
}

// Row 3 is weighted by w, so w = 1 applies the translation and w = 0 leaves it out. With identity
// rows above a row 3 of (10, 0, 0, 1), the point (1, 2, 3, 1) becomes (11, 2, 3, 1). There is no
// division by the resulting w.
Vector RowTimesMatrix(const Vector& v, const Matrix& m)
{
    return m.v[0] * v.x + m.v[1] * v.y + m.v[2] * v.z + m.v[3] * v.w;
}

}  // namespace

// Writing form: the writable check runs before the index check, and the returned reference points
// into the vector itself, so it is valid only while that vector lives.
float& ScriptCheckedLane(lua_State* L, Vector* vector, int index)
{
    ScriptCheckWritable(L, vector);
    return (*vector)[CheckIndex(L, index, 4, "Vector")];
}

// Reading form: returns a copy of the lane and needs no writable check.
float ScriptCheckedLane(lua_State* L, const Vector* vector, int index)
{
    return (*vector)[CheckIndex(L, index, 4, "Vector")];
}

static int ScriptCheckedExtent(lua_State* L, int index)
{
    return CheckIndex(L, index, 3, "OBBox4 extent");
}

// --- Vector ---

Vector* VectorInstance()
{
    return new Vector();
}

Vector* VectorInstance4(float x, float y, float z, float w)
{
    return new Vector(x, y, z, w);
}

// Sets w to 1, so matrix translation applies to the result as to a point.
Vector* VectorInstance3(float x, float y, float z)
{
    return new Vector(x, y, z, 1.0f);
}

Vector* VectorCopy(const Vector& v)
{
    return new Vector(v);
}

// Scripts pass severity first, but Log takes the channel first. Both are ints here, so the
// compiler would not notice a swap.
void VectorLog(const Vector* self, int severity, int channel)
{
    self->Log(channel, severity, nullptr);
}

const char* VectorToString(const Vector* self)
{
    return self->ToString();
}

void VectorSetCopy(Vector* self, const Vector& v)
{
    *self = v;
}

void VectorMulScalar(Vector* self, float s)
{
    self->Mul(s);
}

void VectorMulVectorScalar(Vector* self, const Vector& v, float s)
{
    self->Mul(v, s);
}

void VectorMulLanes(Vector* self, const Vector& v)
{
    *self = *self * v;
}

void VectorMulLanes2(Vector* self, const Vector& a, const Vector& b)
{
    *self = a * b;
}

void VectorDivScalar(Vector* self, float s)
{
    self->Div(s);
}

void VectorDivVectorScalar(Vector* self, const Vector& v, float s)
{
    self->Div(v, s);
}

// Passing *self as the dividend works because the quotient is built as a complete Vector before
// self is overwritten.
void VectorDivLanes(Vector* self, const Vector& v)
{
    VectorDivLanes2(self, *self, v);
}

void VectorDivLanes2(Vector* self, const Vector& a, const Vector& b)
{
    *self = Vector(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}

void VectorAdd(Vector* self, const Vector& v)
{
    self->Add(v);
}

void VectorAdd2(Vector* self, const Vector& a, const Vector& b)
{
    *self = a + b;
}

void VectorMulAdd(Vector* self, const Vector& v, float s)
{
    self->MulAdd(v, s);
}

void VectorMulAddScalar2(Vector* self, const Vector& a, const Vector& b, float s)
{
    *self = a + b * s;
}

void VectorMulAddLanes(Vector* self, const Vector& a, const Vector& b)
{
    *self = *self + a * b;
}

void VectorMulAddLanes3(Vector* self, const Vector& a, const Vector& b, const Vector& c)
{
    *self = a + b * c;
}

void VectorSub(Vector* self, const Vector& v)
{
    self->Sub(v);
}

void VectorSub2(Vector* self, const Vector& a, const Vector& b)
{
    *self = a - b;
}

// At t = 0 the result is a and at t = 1 it is b; with lanes 2 and 10, t = 0.25 gives 2.5 + 1.5 =
// 4. t is not clamped, so 1.5 extrapolates to 14. The w lane is blended too.
void VectorLerp(Vector* self, const Vector& a, const Vector& b, float t)
{
    *self = b * t + a * (1.0f - t);
}

void VectorLerpLanes(Vector* self, const Vector& a, const Vector& b, const Vector& t)
{
    *self = b * t + a * (Vector::ONE - t);
}

void VectorNegateXYZ(Vector* self)
{
    self->NegateXYZ();
}

// Keeps w, so a point stays a point; VectorNegateOf flips all four lanes.
void VectorNegateXYZOf(Vector* self, const Vector& v)
{
    *self = Vector(-v.x, -v.y, -v.z, v.w);
}

void VectorNegate(Vector* self)
{
    self->Negate();
}

void VectorNegateOf(Vector* self, const Vector& v)
{
    *self = -v;
}

void VectorMin(Vector* self, const Vector& v)
{
    *self = LaneMin(*self, v);
}

void VectorMin2(Vector* self, const Vector& a, const Vector& b)
{
    *self = LaneMin(a, b);
}

void VectorMax(Vector* self, const Vector& v)
{
    *self = LaneMax(*self, v);
}

void VectorMax2(Vector* self, const Vector& a, const Vector& b)
{
    *self = LaneMax(a, b);
}

void VectorClamp(Vector* self, const Vector& lo, const Vector& hi)
{
    VectorClampOf(self, *self, lo, hi);
}

// The lower bound is applied first, so hi wins when the bounds cross: 5 with lo 8 and hi 6 rises
// to 8 and then falls to 6.
void VectorClampOf(Vector* self, const Vector& v, const Vector& lo, const Vector& hi)
{
    *self = LaneMin(LaneMax(v, lo), hi);
}

void VectorAbs(Vector* self)
{
    *self = LaneAbs(*self);
}

void VectorAbsOf(Vector* self, const Vector& v)
{
    *self = LaneAbs(v);
}

// Uses the same row product as a point. No inverse or transpose is taken, so m is applied exactly
// as given.
void VectorTransformPlane(Vector* self, const Matrix& m, const Vector& plane)
{
    *self = RowTimesMatrix(plane, m);
}

bool VectorProjectForwardOntoPlane(Vector* self, const Vector& plane, const Vector& point, const Vector& direction)
{
    // The engine call needs somewhere to put t, but scripts receive only the bool and the updated
    // self.
    float t = 0.0f;
    return self->ProjectForwardOntoPlane(plane, point, direction, t);
}

// n must have unit length. For v = (1, -1, 0) and n = (0, 1, 0) the dot product is -1, so 2n is
// added and the result is (1, 1, 0). The dot product ignores w but the subtraction does not, so
// n.w must be 0 for v's w to survive.
void VectorReflectOf(Vector* self, const Vector& v, const Vector& n)
{
    *self = v - n * (2.0f * v.Dot3(n));
}

void VectorTransform(Vector* self, const Matrix& m)
{
    *self = RowTimesMatrix(*self, m);
}

void VectorTransformOf(Vector* self, const Matrix& m, const Vector& v)
{
    *self = RowTimesMatrix(v, m);
}

void VectorTransformHomogenOf(Vector* self, const Matrix& m, const Vector& v)
{
    *self = v;
    // Works in place, which is why v is copied into self first.
    self->TransformHomogen(m);
}

double VectorGetRGBA(const Vector* self)
{
    // The step through float keeps 24 significant bits, so a packed value of 16777217 reaches the
    // script as 16777216.
    return double(float(self->GetRGBA()));
}

// --- Matrix ---

Matrix* MatrixInstance()
{
    return new Matrix(Matrix::ONE);
}

Matrix* MatrixInstanceRows(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3)
{
    return new Matrix(r0, r1, r2, r3);
}

Matrix* MatrixCopy(const Matrix& m)
{
    return new Matrix(m);
}

void MatrixLog(const Matrix* self, int severity, int channel)
{
    static const char* const kLabels[4] = {"r0:", "r1:", "r2:", "r3:"};
    for (int row = 0; row < 4; ++row)
        self->v[row].Log(channel, severity, kLabels[row]);
}

void MatrixLoadScale(Matrix* self, const Vector& s)
{
    self->LoadScale3(s);
}

void MatrixLoadScale3(Matrix* self, float x, float y, float z)
{
    self->LoadScale3(Vector(x, y, z, 1.0f));
}

// --- Quaternion ---

Quaternion* QuaternionInstance()
{
    // All four components are zero, which is not the identity rotation (0, 0, 0, 1); a script has
    // to fill it before rotating with it.
    return new Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
}

Quaternion* QuaternionInstance4(float x, float y, float z, float w)
{
    return new Quaternion(x, y, z, w);
}

Quaternion* QuaternionCopy(const Quaternion& q)
{
    return new Quaternion(q);
}

// --- BoundingBox4 ---

BoundingBox4* BoundingBoxInstance()
{
    return new BoundingBox4(BoundingBox4::ZERO4);
}

BoundingBox4* BoundingBoxInstance2(const Vector& min, const Vector& max)
{
    return new BoundingBox4(min, max);
}

BoundingBox4* BoundingBoxCopy(const BoundingBox4& box)
{
    return new BoundingBox4(box);
}

void BoundingBoxLog(const BoundingBox4* self, int severity, int channel)
{
    self->Log(channel, severity);
}

// Averages all four lanes: Min (0, 0, 0, 1) and Max (2, 4, 6, 1) give (1, 2, 3, 1).
void BoundingBoxGetCenter(const BoundingBox4* self, Vector& out)
{
    out = (self->Min + self->Max) * 0.5f;
}

bool BoundingBoxInside3D(const BoundingBox4* self, const Vector& point)
{
    return self->Inside3D(point) != 0;
}

bool BoundingBoxInside3DBox(const BoundingBox4* self, const BoundingBox4& box)
{
    return self->Inside3D(box) != 0;
}

bool BoundingBoxInside4D(const BoundingBox4* self, const Vector& point)
{
    return self->Inside4D(point) != 0;
}

bool BoundingBoxInside4DBox(const BoundingBox4* self, const BoundingBox4& box)
{
    return self->Inside4D(box) != 0;
}

bool BoundingBoxCollidesWithOtherBox3D(const BoundingBox4* self, const Matrix& m, const BoundingBox4& other,
                                       const Matrix& otherMatrix)
{
    return self->CollidesWithOtherBox3D(m, other, otherMatrix) != 0;
}

bool BoundingBoxCollidesWithSegment3D(const BoundingBox4* self, const Vector& p0, const Vector& p1)
{
    return self->CollidesWithSegment3D(p0, p1) != 0;
}

bool BoundingBoxCollidesWithSegment3DHit(const BoundingBox4* self, const Vector& p0, const Vector& p1, Vector& hit)
{
    return self->CollidesWithSegment3D(p0, p1, hit) != 0;
}

bool BoundingBoxCollidesWithSegment3DSlowSlowSlow(const BoundingBox4* self, const Matrix& m, const Vector& p0,
                                                  const Vector& p1)
{
    return self->CollidesWithSegment3DSlowSlowSlow(m, p0, p1) != 0;
}

// --- OBBox4 ---

OBBox4* OBBoxInstance()
{
    return new OBBox4();
}

OBBox4* OBBoxCopy(const OBBox4& box)
{
    return new OBBox4(box);
}

void OBBoxLog(const OBBox4* self, int severity, int channel)
{
    self->Log(channel, severity);
}

// The Lua state is needed only to raise the index error, which happens before anything is written.
void OBBoxSetExtent(OBBox4* self, lua_State* L, int index, const Vector& v)
{
    self->Extent[ScriptCheckedExtent(L, index)] = v;
}

// Returns a pointer into the box, not a copy: it shows later changes and must not outlive the box.
const Vector* OBBoxGetExtent(const OBBox4* self, lua_State* L, int index)
{
    return &self->Extent[ScriptCheckedExtent(L, index)];
}

// Each extent gives both the direction and the half length of one axis, and the axes are taken to
// be perpendicular. One axis that fails the test is enough to put the point outside.
bool OBBoxInside3D(const OBBox4* self, const Vector& point)
{
    const Vector d = point - self->Center;
    for (const Vector& extent : self->Extent) {
        // Comparing d.e with e.e tests the projection against the half length without a square
        // root or division. For extent (2, 0, 0) an offset of 1.5 gives 3 against 4 and passes,
        // while 2.5 gives 5 and fails. Equality passes, so the surface counts as inside.
        if (std::fabs(d.Dot3(extent)) > extent.Dot3(extent))
            return false;
    }
    return true;
}
