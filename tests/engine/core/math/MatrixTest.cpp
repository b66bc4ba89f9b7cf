/*
 * Checks matrix and quaternion code against results worked out by hand, for row vectors in a
 * left-handed system with angles in degrees. Most tests build a matrix with a loader, then push a
 * point through it or compare it with a matrix reached by another route. Two helpers compare
 * within a tolerance; exact equality is asked for where both routes must give the same floats.
 * Each test builds its own values and changes nothing shared, so the order of the tests does not
 * matter.
 */
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectVectorNear(const Vector& actual, const Vector& expected, float tolerance, const char* what)
{
    // w is compared too, so expected points and decomposed angles must be written with w = 1.
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(actual[lane], expected[lane], tolerance) << what << " lane " << lane;
}

// A tolerance of 0 demands equal values, like operator==, but a failure then names the element
// that differs.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << "element [" << i << "][" << j << "]";
}

}  // namespace

TEST(MatrixTest, RotationLoadersTurnTheUnitAxesLeftHanded)
{
    // Row vectors, left-handed: +90 degrees about y takes +x to -z, about x
    // takes +y to +z, about z takes +x to +y.
    struct Case {
        const char* name;
        void (Matrix::*load)(float);
        Vector input;
        Vector expected;
    };
    const Case cases[] = {
        {"x", &Matrix::LoadXRotation, Vector(0, 1, 0, 1), Vector(0, 0, 1, 1)},
        {"y", &Matrix::LoadYRotation, Vector(1, 0, 0, 1), Vector(0, 0, -1, 1)},
        {"z", &Matrix::LoadZRotation, Vector(1, 0, 0, 1), Vector(0, 1, 0, 1)},
    };
    for (const Case& c : cases) {
        Matrix m;
        (m.*c.load)(90.0f);
        // Transform overwrites the vector it is called on, so the const table entry is copied
        // first.
        Vector p = c.input;
        p.Transform(m);
        ExpectVectorNear(p, c.expected, 1e-6f, c.name);
    }
}

TEST(MatrixTest, MulAppliesItsSecondOperandFirst)
{
    Matrix translate, rotate;
    translate.LoadTranslation(10, 0, 0);
    rotate.LoadZRotation(90.0f);

    // Mul(a, b): b first, then a. Rotating (1, 0, 0) first gives (0, 1, 0),
    // then the translation moves it to (10, 1, 0).
    Matrix m;
    m.Mul(translate, rotate);
    // The point tells the two orders apart: translating first would give (11, 0, 0), and the
    // rotation would then turn that into (0, 11, 0).
    Vector p(1, 0, 0, 1);
    p.Transform(m);
    ExpectVectorNear(p, Vector(10, 1, 0, 1), 1e-5f, "Mul(a, b)");

    // Mul(b): b goes in front of the current transform.
    Matrix n = translate;
    n.Mul(rotate);
    ExpectMatrixNear(n, m, 0.0f);

    Matrix out;
    Matrix::Multiply(out, translate, rotate);
    EXPECT_EQ(out, m);
    // This overwrites translate, so it has to stay the last use of it as an operand. A product
    // written straight into out would spoil elements that later sums still read.
    Matrix::Multiply(translate, translate, rotate);  // out may alias an operand
    EXPECT_EQ(translate, m);
}

TEST(MatrixTest, DecomposeUndoesComplexTransformation)
{
    struct Case {
        Vector position;
        Vector angles;
        Vector scale;
        // Angles come back in the 0 to 360 range with w = 1, so an input of -30 is expected as
        // 330.
        Vector expectedAngles;
    };
    // Every y angle here lies between -90 and 90. Each rotation has a second triple, (x + 180, 180
    // - y, z + 180): for (120, 80, 300) that is (300, 100, 120). Keeping y in this range makes the
    // input triple the one to expect.
    const Case cases[] = {
        {Vector(1, 2, 3, 1), Vector(30, 45, 60, 0), Vector(1, 2, 3, 0), Vector(30, 45, 60, 1)},
        {Vector(-5, 0, 7, 1), Vector(-30, 10, 0, 0), Vector(1, 1, 1, 0), Vector(330, 10, 0, 1)},
        {Vector(0, 0, 0, 1), Vector(0, 0, 170, 0), Vector(0.5f, 0.5f, 0.5f, 0), Vector(0, 0, 170, 1)},
        {Vector(3, 3, 3, 1), Vector(120, 80, 300, 0), Vector(2, 1, 4, 0), Vector(120, 80, 300, 1)},
    };
    for (const Case& c : cases) {
        Matrix m;
        m.LoadComplexTransformation(c.position, c.angles, c.scale);
        Vector translation, angles, scale;
        m.Decompose(translation, angles, scale);
        ExpectVectorNear(translation, c.position, 1e-5f, "translation");
        // This tolerance is in degrees; 2e-3 is only about 3.5e-5 radians.
        ExpectVectorNear(angles, c.expectedAngles, 2e-3f, "angles");
        EXPECT_NEAR(scale.x, c.scale.x, 1e-5f);
        EXPECT_NEAR(scale.y, c.scale.y, 1e-5f);
        EXPECT_NEAR(scale.z, c.scale.z, 1e-5f);

        // And composing the decomposed parts rebuilds the matrix.
        Matrix rebuilt;
        // The angles may differ from the input by a full turn, 330 for -30, but they have the same
        // sines and cosines, so the matrix must still match.
        rebuilt.LoadComplexTransformation(translation, angles, scale);
        ExpectMatrixNear(rebuilt, m, 1e-4f);
    }
}

// Entities keep their place when turned or scaled: they pass the matrix's own
// row 3 as the position.
TEST(MatrixTest, ComplexTransformationKeepsItsOwnRowThreeAsThePosition)
{
    Matrix m;
    m.LoadComplexTransformation(Vector(4, -2, 9, 1), Vector(0, 0, 0, 0), Vector(1, 1, 1, 0));
    // The position argument lives inside the matrix being rebuilt. If row 3 were reset before it
    // is read, (4, -2, 9) would be lost. The new angles and scale replace the old ones rather than
    // being multiplied onto them.
    m.LoadComplexTransformation(m.v[3], Vector(10, 70, 30, 0), Vector(2, 2, 2, 0));
    Matrix expected;
    expected.LoadComplexTransformation(Vector(4, -2, 9, 1), Vector(10, 70, 30, 0), Vector(2, 2, 2, 0));
    ExpectMatrixNear(m, expected, 1e-5f);
}

TEST(MatrixTest, DecomposeHandlesGimbalLockAndMirroring)
{
    // Row 0 element 2 = -sin(y): -1 is y = 90, +1 is y = -90, reported as 270.
    struct Case {
        float yDegrees;
        float expectedY;
    };
    for (const Case& c : {Case{90.0f, 90.0f}, Case{-90.0f, 270.0f}}) {
        Matrix m;
        m.LoadYRotation(c.yDegrees);
        // A rounded sine could miss 1 by a hair and lead to the ordinary angle extraction, so the
        // element is set by hand.
        m.v[0].z = c.yDegrees > 0 ? -1.0f : 1.0f;  // exactly at the pole
        Vector t, angles, scale;
        m.Decompose(t, angles, scale);
        EXPECT_NEAR(angles.y, c.expectedY, 1e-3f);
        // At the pole the x and z rotations turn about the same axis and only their combination
        // can be recovered. Decompose settles this by reporting z as exactly 0.
        EXPECT_EQ(angles.z, 0.0f);
    }

    Matrix mirrored;
    // The determinant is 1 x 1 x -2 = -2. A matrix cannot tell which axis was mirrored, since
    // flips of two different axes differ only by a rotation; the flip is put on z, where the sign
    // is expected back.
    mirrored.LoadComplexTransformation(Vector(0, 0, 0, 1), Vector(10, 20, 30, 0), Vector(1, 1, -2, 0));
    ASSERT_LT(mirrored.Det(), 0.0f);
    Vector t, angles;
    // The scale is received in a Vector3 here and in a Vector above, so Decompose has to accept
    // both.
    Vector3 scale;
    mirrored.Decompose(t, angles, scale);
    EXPECT_NEAR(scale.z, -2.0f, 1e-5f);
    ExpectVectorNear(angles, Vector(10, 20, 30, 1), 2e-3f, "mirrored angles");
}

TEST(MatrixTest, InverseOfKnownMatrices)
{
    struct Case {
        const char* name;
        Matrix m;
        Matrix expected;
    };
    // The expected inverses are written directly: negated offsets, reciprocal factors (2 and 0.5,
    // 4 and 0.25) and the opposite angle.
    Matrix translation, translationInverse, scale, scaleInverse, rotation, rotationInverse;
    translation.LoadTranslation(1, -2, 3);
    translationInverse.LoadTranslation(-1, 2, -3);
    scale.LoadScale3(Vector(2, 4, 0.5f, 0));
    scaleInverse.LoadScale3(Vector(0.5f, 0.25f, 2, 0));
    rotation.LoadYRotation(30.0f);
    rotationInverse.LoadYRotation(-30.0f);
    const Case cases[] = {
        {"identity", Matrix::ONE, Matrix::ONE},
        {"translation", translation, translationInverse},
        {"scale", scale, scaleInverse},
        {"rotation", rotation, rotationInverse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix inverse;
        inverse.Inverse(c.m);
        ExpectMatrixNear(inverse, c.expected, 1e-6f);
        Matrix inPlace = c.m;
        inPlace.Inverse();
        // The in-place form must match exactly, so it may not read elements it has already
        // replaced.
        EXPECT_EQ(inPlace, inverse);
    }

    // A general transform times its inverse is the identity.
    Matrix general;
    general.LoadComplexTransformation(Vector(4, 5, 6, 1), Vector(15, 25, 35, 0), Vector(1, 2, 3, 0));
    Matrix inverse, product;
    inverse.Inverse(general);
    // One order of multiplication is enough, because a one-sided inverse of a square matrix is
    // also its inverse from the other side.
    product.Mul(general, inverse);
    ExpectMatrixNear(product, Matrix::ONE, 1e-5f);
    EXPECT_NEAR(general.Det(), 6.0f, 1e-4f);  // rotations keep volume; scale 1 x 2 x 3
}

TEST(MatrixTest, InverseOfZeroMatrixIsNonFiniteWithoutComplaint)
{
    Matrix m;
    m.Inverse(Matrix::ZERO);
    // The determinant is 0, so dividing by it gives infinity or NaN, and isfinite rejects both. A
    // caller that may hold a singular matrix has to look at Det() itself.
    EXPECT_FALSE(std::isfinite(m(0, 0)));
    EXPECT_EQ(Matrix::ZERO.Det(), 0.0f);
}

TEST(MatrixTest, Matrix3x4RoundTripsAndCarriesTranslationInColumnFour)
{
    Matrix m;
    m.LoadComplexTransformation(Vector(7, 8, 9, 1), Vector(10, 20, 30, 0), Vector(1, 1, 1, 0));
    Matrix3x4 packed;
    packed.Set(m);
    // The translation sits in row 3 of the 4x4 matrix and in the w lanes of the three packed rows,
    // so packing transposes.
    EXPECT_EQ(packed.v[0].w, 7.0f);
    EXPECT_EQ(packed.v[1].w, 8.0f);
    EXPECT_EQ(packed.v[2].w, 9.0f);
    Matrix back;
    back.SetFromMatrix3x4(packed);
    // Packing only moves values, hence the exact comparison. The column 0, 0, 0, 1 has to be put
    // back on the way out. The rotation is not symmetric, so a missed transpose would show.
    EXPECT_EQ(back, m);

    Matrix3x4 identity;
    identity.Set(Matrix::ONE);
    EXPECT_EQ(identity, Matrix3x4::ONE);
}

TEST(MatrixTest, LookAtAndInverseLookAtAreInverses)
{
    const Vector eye(3, 4, -5, 1), target(0, 0, 0, 1), up(0, 1, 0, 0);
    Matrix view, cameraToWorld;
    view.LoadLookAtLH(eye, target, up);
    cameraToWorld.LoadInverseLookAtLH(eye, target, up);
    Matrix product;
    product.Mul(view, cameraToWorld);
    ExpectMatrixNear(product, Matrix::ONE, 1e-5f);

    // The target lies straight ahead on +z at the eye distance.
    Vector p = target;
    p.Transform(view);
    // The target is the origin, so the length of eye is also its distance: sqrt(9 + 16 + 25),
    // about 7.07, with w left out.
    ExpectVectorNear(p, Vector(0, 0, eye.Length(), 1), 1e-5f, "target in view space");
}

TEST(MatrixTest, ProjectionsMapNearAndFarToZeroAndOne)
{
    Matrix perspective;
    perspective.LoadPerspectiveFovLH(60.0f, 1.5f, 1.0f, 100.0f);
    Matrix offCenter;
    offCenter.LoadPerspectiveOffCenterLH(-2, 2, -1, 1, 1.0f, 100.0f);
    Matrix byWidth;
    byWidth.LoadPerspectiveLH(4, 2, 1.0f, 100.0f);
    // The window from -2 to 2 by -1 to 1 is 4 wide and 2 high, and its off-centre terms cancel to
    // 0.
    EXPECT_EQ(offCenter, byWidth);  // a centred window: the same matrix

    for (const Matrix* m : {&perspective, &byWidth}) {
        Vector nearPoint(0, 0, 1, 1), farPoint(0, 0, 100, 1);
        // TransformHomogen divides by w, which a perspective matrix sets to the view depth. The
        // far point gets z = 100 * 100/99 - 100/99 = 100 and w = 100, hence depth 1; the near
        // point gets z = 0.
        nearPoint.TransformHomogen(*m);
        farPoint.TransformHomogen(*m);
        EXPECT_NEAR(nearPoint.z, 0.0f, 1e-6f);
        EXPECT_NEAR(farPoint.z, 1.0f, 1e-6f);
    }

    Matrix ortho;
    ortho.LoadOrthoOffCenterLH(0, 800, 0, 600, 0, 1);
    Vector corner(800, 600, 1, 1);
    // An orthographic matrix leaves w at 1, so plain Transform without a divide is enough.
    corner.Transform(ortho);
    ExpectVectorNear(corner, Vector(1, 1, 1, 1), 1e-6f, "ortho corner");
    Vector origin(0, 0, 0, 1);
    origin.Transform(ortho);
    ExpectVectorNear(origin, Vector(-1, -1, 0, 1), 1e-6f, "ortho origin");
}

TEST(MatrixTest, ZeroOneToBoxMapsTheUnitCube)
{
    Matrix m;
    m.LoadZeroOneToBox(Vector(-1, 2, 3, 1), Vector(1, 6, 4, 1));
    Vector a(0, 0, 0, 1), b(1, 1, 1, 1);
    a.Transform(m);
    b.Transform(m);
    // The box is 2 x 4 x 1 with its minimum as the offset. These small whole numbers are exact in
    // floats, so the tolerance can be 0.
    ExpectVectorNear(a, Vector(-1, 2, 3, 1), 0.0f, "min");
    ExpectVectorNear(b, Vector(1, 6, 4, 1), 0.0f, "max");
}

TEST(MatrixTest, QuaternionAndMatrixConvertBothWays)
{
    struct Case {
        Vector axis;
        float degrees;
    };
    // Covers the positive-trace branch and each largest-diagonal branch.
    const Case cases[] = {
        {Vector(0, 1, 0, 0), 30.0f},  {Vector(1, 0, 0, 0), 170.0f}, {Vector(0, 1, 0, 0), 180.0f},
        {Vector(0, 0, 1, 0), 175.0f}, {Vector(1, 2, 3, 0), 77.0f},  {Vector(-1, 1, 0.5f, 0), 250.0f},
    };
    for (const Case& c : cases) {
        Quaternion q;
        // The last two axes are not of unit length. The round trip holds only for a unit
        // quaternion, so SetAxisAlpha has to normalize them.
        q.SetAxisAlpha(c.axis, c.degrees);
        Matrix m;
        m.LoadQuaternion(q);
        Quaternion back;
        back.LoadMatrix(m);
        // q and -q are the same rotation.
        const float sign = back.Dot(q) < 0.0f ? -1.0f : 1.0f;
        // The 250 degree case shows why the sign matters: w is cos 125, about -0.57, while a w
        // recovered from a positive square root comes back as +0.57 with x, y and z negated.
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f) << c.degrees;
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f) << c.degrees;
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f) << c.degrees;
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f) << c.degrees;
    }

    // The unit-axis loaders agree with the matrix loaders of the same name.
    Quaternion qy;
    qy.LoadYRotation(40.0f);
    Matrix fromQuaternion, direct;
    fromQuaternion.LoadQuaternion(qy);
    direct.LoadYRotation(40.0f);
    ExpectMatrixNear(fromQuaternion, direct, 1e-6f);

    Matrix identity;
    identity.LoadQuaternion(Quaternion::ZERO);
    EXPECT_EQ(identity, Matrix::ONE);
}

TEST(MatrixTest, QuaternionMulMatchesMatrixMul)
{
    Quaternion a, b, ab;
    a.LoadXRotation(30.0f);
    b.LoadZRotation(70.0f);
    // Rotations about x and z do not commute, so a different operand order in either Mul would
    // make the matrices disagree.
    ab.Mul(a, b);  // b first
    Matrix ma, mb, mab, expected;
    ma.LoadQuaternion(a);
    mb.LoadQuaternion(b);
    mab.LoadQuaternion(ab);
    expected.Mul(ma, mb);  // b first
    ExpectMatrixNear(mab, expected, 1e-6f);
}

TEST(MatrixTest, SlerpTakesTheShortArcAndBlendsCloseQuaternionsLinearly)
{
    Quaternion q;
    q.SetAxisAlpha(Vector(0, 1, 0, 0), 60.0f);
    const Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    Quaternion r;
    // The dot product of q and -q is -1, and without flipping one of them the halfway blend would
    // cancel out. The result must keep the sign of the first operand, as no sign is corrected
    // below.
    r.Slerp(q, negated, 0.5f);
    EXPECT_NEAR(r.x, q.x, 1e-6f);
    EXPECT_NEAR(r.y, q.y, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);

    Quaternion a, b;
    a.LoadYRotation(0.0f);
    b.LoadYRotation(90.0f);
    r.Slerp(a, b, 0.5f);
    Quaternion expected;
    expected.LoadYRotation(45.0f);
    // A plain average would give y = sin(45)/2, about 0.354; the spherical blend gives sin(22.5),
    // about 0.383.
    EXPECT_NEAR(r.y, expected.y, 1e-6f);
    EXPECT_NEAR(r.w, expected.w, 1e-6f);

    Quaternion c = a, d;
    d.LoadYRotation(1.0f);  // 1 - cos < 0.001: linear blend
    r.Slerp(c, d, 0.25f);
    EXPECT_FLOAT_EQ(r.y, d.y * 0.25f);
    // The half angle is 0.5 degrees, so 1 - cos is about 0.00004. The blend is expected as it is,
    // without being scaled back to unit length.
    EXPECT_FLOAT_EQ(r.w, c.w * 0.75f + d.w * 0.25f);
}

TEST(MatrixTest, FaceCameraModes)
{
    Matrix location;
    location.LoadComplexTransformation(Vector(0, 0, 0, 1), Vector(0, 0, 0, 0), Vector(2, 2, 2, 0));
    Matrix camera;
    camera.LoadInverseLookAtLH(Vector(0, 0, -10, 1), Vector(0, 0, 0, 1), Vector(0, 1, 0, 0));

    // These modes must return the location untouched, so the offset of 5 has to be ignored as
    // well.
    for (int mode : {0, 9, -1}) {
        Matrix out;
        out.ApplyFaceCameraMode(location, mode, camera, 5.0f);
        EXPECT_EQ(out, location) << mode;
    }
    Matrix out;
    out.ApplyFaceCameraMode(location, 7, camera, 0.0f);
    EXPECT_EQ(out, location);

    // Screen-full copies the camera's axes at the object's scale and moves
    // the object towards the camera by the offset.
    out.ApplyFaceCameraMode(location, 1, camera, 3.0f);
    ExpectVectorNear(out.v[0], camera.v[0] * 2.0f, 1e-6f, "row 0");
    ExpectVectorNear(out.v[2], camera.v[2] * 2.0f, 1e-6f, "row 2");
    // The camera is at z = -10 and the object at the origin, so an offset of 3 towards the camera
    // ends at z = -3.
    ExpectVectorNear(out.v[3], Vector(0, 0, -3, 1), 1e-6f, "row 3");

    // Fix-Y keeps the y axis; the new z axis faces away from the camera
    // direction cross-wise and keeps its length.
    Matrix turned;
    turned.LoadComplexTransformation(Vector(5, 0, 0, 1), Vector(0, 40, 0, 0), Vector(1, 1, 1, 0));
    out = turned;
    out.ApplyFaceCameraMode(out, 4, camera, 0.0f);  // in place
    // The y row is kept rather than computed again, so it must match exactly even though input and
    // output are the same matrix.
    EXPECT_EQ(out.v[1], turned.v[1]);
    EXPECT_NEAR(out.v[0].Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(out.v[2].Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(out.v[0].Dot3(out.v[1]), 0.0f, 1e-5f);
}
