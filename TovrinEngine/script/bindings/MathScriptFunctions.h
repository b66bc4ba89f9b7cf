#pragma once
// Script functions of the math module (CoreScript.pkg) that do more or less
// than call the record's operation of the same name: the Instance forms
// (owned records), the forms that write the result into the object from two
// arguments, the log forms with the script's argument order, and the
// range-checked index access of vectors, matrix rows and box extents (an
// index outside the record raises a script error; nothing is read or written
// outside it).
//
// Application thread only (where scripts run).

#include <cstdint>

struct lua_State;
struct BoundingBox4;
struct Matrix;
struct OBBox4;
struct Quaternion;
struct Vector;

// --- index access (a script error for an index outside 0 to count - 1) ---
float& ScriptCheckedLane(lua_State* L, Vector* vector, int index);
float ScriptCheckedLane(lua_State* L, const Vector* vector, int index);

// --- Vector ---
Vector* VectorInstance();
Vector* VectorInstance4(float x, float y, float z, float w);
Vector* VectorInstance3(float x, float y, float z);
Vector* VectorCopy(const Vector& v);
void VectorLog(const Vector* self, int severity, int channel);
const char* VectorToString(const Vector* self);
void VectorSetCopy(Vector* self, const Vector& v);
void VectorMulScalar(Vector* self, float s);
void VectorMulVectorScalar(Vector* self, const Vector& v, float s);
void VectorMulLanes(Vector* self, const Vector& v);
void VectorMulLanes2(Vector* self, const Vector& a, const Vector& b);
void VectorDivScalar(Vector* self, float s);
void VectorDivVectorScalar(Vector* self, const Vector& v, float s);
void VectorDivLanes(Vector* self, const Vector& v);
void VectorDivLanes2(Vector* self, const Vector& a, const Vector& b);
void VectorAdd(Vector* self, const Vector& v);
void VectorAdd2(Vector* self, const Vector& a, const Vector& b);
void VectorMulAdd(Vector* self, const Vector& v, float s);
void VectorMulAddScalar2(Vector* self, const Vector& a, const Vector& b, float s);
void VectorMulAddLanes(Vector* self, const Vector& a, const Vector& b);
void VectorMulAddLanes3(Vector* self, const Vector& a, const Vector& b, const Vector& c);
void VectorSub(Vector* self, const Vector& v);
void VectorSub2(Vector* self, const Vector& a, const Vector& b);
void VectorLerp(Vector* self, const Vector& a, const Vector& b, float t);
void VectorLerpLanes(Vector* self, const Vector& a, const Vector& b, const Vector& t);
void VectorNegateXYZ(Vector* self);
void VectorNegateXYZOf(Vector* self, const Vector& v);
void VectorNegate(Vector* self);
void VectorNegateOf(Vector* self, const Vector& v);
void VectorMin(Vector* self, const Vector& v);
void VectorMin2(Vector* self, const Vector& a, const Vector& b);
void VectorMax(Vector* self, const Vector& v);
void VectorMax2(Vector* self, const Vector& a, const Vector& b);
void VectorClamp(Vector* self, const Vector& lo, const Vector& hi);
void VectorClampOf(Vector* self, const Vector& v, const Vector& lo, const Vector& hi);
void VectorAbs(Vector* self);
void VectorAbsOf(Vector* self, const Vector& v);
void VectorTransformPlane(Vector* self, const Matrix& m, const Vector& plane);
bool VectorProjectForwardOntoPlane(Vector* self, const Vector& plane, const Vector& point, const Vector& direction);
void VectorReflectOf(Vector* self, const Vector& v, const Vector& n);
void VectorTransform(Vector* self, const Matrix& m);
void VectorTransformOf(Vector* self, const Matrix& m, const Vector& v);
void VectorTransformHomogenOf(Vector* self, const Matrix& m, const Vector& v);
double VectorGetRGBA(const Vector* self);

// --- Matrix (Instance() starts as the identity) ---
Matrix* MatrixInstance();
Matrix* MatrixInstanceRows(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3);
Matrix* MatrixCopy(const Matrix& m);
void MatrixLog(const Matrix* self, int severity, int channel);
void MatrixLoadScale(Matrix* self, const Vector& s);
void MatrixLoadScale3(Matrix* self, float x, float y, float z);

// --- Quaternion ---
Quaternion* QuaternionInstance();
Quaternion* QuaternionInstance4(float x, float y, float z, float w);
Quaternion* QuaternionCopy(const Quaternion& q);

// --- BoundingBox4 ---
BoundingBox4* BoundingBoxInstance();
BoundingBox4* BoundingBoxInstance2(const Vector& min, const Vector& max);
BoundingBox4* BoundingBoxCopy(const BoundingBox4& box);
void BoundingBoxLog(const BoundingBox4* self, int severity, int channel);
void BoundingBoxGetCenter(const BoundingBox4* self, Vector& out);
bool BoundingBoxInside3D(const BoundingBox4* self, const Vector& point);
bool BoundingBoxInside3DBox(const BoundingBox4* self, const BoundingBox4& box);
bool BoundingBoxInside4D(const BoundingBox4* self, const Vector& point);
bool BoundingBoxInside4DBox(const BoundingBox4* self, const BoundingBox4& box);
bool BoundingBoxCollidesWithOtherBox3D(const BoundingBox4* self, const Matrix& m, const BoundingBox4& other,
                                       const Matrix& otherMatrix);
bool BoundingBoxCollidesWithSegment3D(const BoundingBox4* self, const Vector& p0, const Vector& p1);
bool BoundingBoxCollidesWithSegment3DHit(const BoundingBox4* self, const Vector& p0, const Vector& p1, Vector& hit);
bool BoundingBoxCollidesWithSegment3DSlowSlowSlow(const BoundingBox4* self, const Matrix& m, const Vector& p0,
                                                  const Vector& p1);

// --- OBBox4 ---
OBBox4* OBBoxInstance();
OBBox4* OBBoxCopy(const OBBox4& box);
void OBBoxLog(const OBBox4* self, int severity, int channel);
void OBBoxSetExtent(OBBox4* self, lua_State* L, int index, const Vector& v);
const Vector* OBBoxGetExtent(const OBBox4* self, lua_State* L, int index);
bool OBBoxInside3D(const OBBox4* self, const Vector& point);
