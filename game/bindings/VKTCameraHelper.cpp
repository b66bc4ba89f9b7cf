/*
 * Finds a look-at point and a distance that put a collected set of points inside a camera's four
 * side planes, with the rotation and field of view fixed. Points are added one by one, then a
 * solve turns the view frustum into world planes and asks of each point and plane how far back the
 * camera must go. If that exceeds the maximum and an optional point exists, the distance is capped
 * and the look-at point slides horizontally instead. The camera position follows from the solved
 * look-at point and distance.
 */
#include "game/bindings/VKTCameraHelper.h"

#include "Engine/loop/Game.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"

#include <cmath>

namespace {

Vector Forward(const Quaternion& rotation)
{
    Matrix m;
    m.LoadQuaternionAndTranslation(rotation, Vector(0, 0, 0, 1));
    return Vector(m.v[2].x, m.v[2].y, m.v[2].z, 0.0f);
}

// The four side planes (w - x, w + x, w - y, w + y >= 0 in clip space) of a
// camera at eye with the rotation, as world planes (a, b, c, e) with unit
// normals pointing inside.
void SidePlanes(const Quaternion& rotation, const Vector& eye, float fov, float aspect, Vector planes[4])
{
    Matrix cameraToWorld;
    cameraToWorld.LoadQuaternionAndTranslation(rotation, eye);
    Matrix view;
    view.Inverse(cameraToWorld);
    Matrix projection;
    // The near and far values shape only the depth column, which is not read below, so they do not
    // affect the side planes.
    projection.LoadPerspectiveFovLH(fov, aspect > 0.0f ? aspect : 1.0f, 0.1f, 10000.0f);
    Matrix combined;
    combined.Mul(projection, view);  // view first, then projection
    // Column c of the row-vector transform gives clip coordinate c.
    auto column = [&combined](int c) {
        return Vector(combined.v[0][c], combined.v[1][c], combined.v[2][c], combined.v[3][c]);
    };
    const Vector x = column(0), y = column(1), w = column(3);
    planes[0] = w - x;
    planes[1] = w + x;
    planes[2] = w - y;
    planes[3] = w + y;
    for (int i = 0; i < 4; ++i) {
        // With unit normals, Dot3 plus w is a distance in world units and can be compared with
        // margin_.
        const float length = std::sqrt(planes[i].Dot3(planes[i]));
        if (length > 0.0f)
            planes[i].Mul(1.0f / length);
    }
}

}  // namespace

void VKTCameraHelper::ResetObjectsPositions()
{
    positions_.Clear();
    focusIndex_ = 1;
}

void VKTCameraHelper::AddObjectPosition(const Vector& position, bool focus)
{
    const int previous = positions_.Count();
    positions_.Add(position);
    // An index equal to the count means no optional point. After a reset, two plain points move it
    // to 1 and then 2; a focus point added next is stored at 2, and later plain points leave it
    // there.
    if (focus)
        focusIndex_ = previous;
    else if (focusIndex_ >= previous)
        focusIndex_ = positions_.Count();
}

bool VKTCameraHelper::CalculateCamLookAtPosAndDispAlongViewDir(const Quaternion& rotation, float fov, float aspect,
                                                               float startDistance, Vector& lookAt, float maxDistance,
                                                               float* distance) const
{
    if (!distance || positions_.IsEmpty())
        return false;
    if (positions_.Count() == 1) {
        lookAt = positions_[0];
        *distance = startDistance;
        return true;
    }
    const Vector forward = Forward(rotation);
    const Vector back = -forward;
    BoundingBox4 box = BoundingBox4::INVALID;
    for (const Vector& p : positions_)
        box.Expand(p);
    Vector target;
    box.GetCenter(target);
    // The look-at point is put on the plane y = 0; the single-point case above keeps the point's
    // own height.
    target.y = 0.0f;

    Vector planes[4];
    SidePlanes(rotation, target + back * startDistance, fov, aspect, planes);
    float needed = 0.0f;
    for (const Vector& p : positions_) {
        for (const Vector& plane : planes) {
            const float along = plane.Dot3(back);
            if (along == 0.0f)
                continue;
            // Moving back by t changes a point's plane distance by -t * along, so this is the t at
            // which it equals the margin. With along -0.5, a plane distance of -30 and margin 20,
            // t is -50 / -0.5 = 100.
            const float t = (plane.Dot3(p - target) - margin_) / along;
            if (t > needed)
                needed = t;
        }
    }
    // Without an optional point the cap is not applied, and the needed distance is returned even
    // above maxDistance.
    if (needed > maxDistance && focusIndex_ < positions_.Count()) {
        SidePlanes(rotation, target + back * maxDistance, fov, aspect, planes);
        const Vector& p = positions_[focusIndex_];
        for (const Vector& plane : planes) {
            const float along = plane.Dot3(back);
            if (along == 0.0f)
                continue;
            const float t = (plane.Dot3(p - target) - margin_) / along;
            if (t <= maxDistance)
                continue;
            // Sliding the camera by d along h, the horizontal part of the outward normal, adds d *
            // uh to this distance. With s 5, margin 20 and uh 0.5, the shift is 30.
            const float s = plane.Dot3(p) + plane.w;
            const Vector u(-plane.x, -plane.y, -plane.z, 0.0f);
            Vector h(u.x, 0.0f, u.z, 0.0f);
            const float hLength = std::sqrt(h.Dot3(h));
            if (hLength == 0.0f)
                continue;
            h.Mul(1.0f / hLength);
            const float uh = u.Dot3(h);
            if (uh != 0.0f)
                target.MulAdd(h, (margin_ - s) / uh);
        }
        lookAt = target;
        *distance = maxDistance;
        return true;
    }
    lookAt = target;
    *distance = needed > startDistance ? needed : startDistance;
    return true;
}

void VKTCameraHelper::CalculateCamPosition(const Vector& lookAt, const Quaternion& rotation, float distance,
                                           Vector& out)
{
    out = lookAt - Forward(rotation) * distance;
    out.w = lookAt.w;
}

bool VKTCameraHelper::Fit(const Quaternion& rotation, float fov, float startDistance, float maxDistance, Vector& lookAt,
                          float* distance) const
{
    const uint32_t height = gGame.GetScreenHeight();
    // Converting before dividing keeps the fraction: 1920 by 1080 gives about 1.78, not 1.
    const float aspect = height ? float(gGame.GetScreenWidth()) / float(height) : 1.0f;
    return CalculateCamLookAtPosAndDispAlongViewDir(rotation, fov, aspect, startDistance, lookAt, maxDistance,
                                                    distance);
}
