#pragma once
// VKTCameraHelper: places a camera so that a set of points fits into its
// view (a script class; scripts make one with Instance and own it). Points
// are required or optional; the last optional one is what the look-at point
// may be shifted sideways to keep in view when the needed distance is
// beyond the maximum. The margin (20 at construction) keeps the points that
// far inside each side plane of the view.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class VKTCameraHelper {
public:
    static VKTCameraHelper* Instance() { return new VKTCameraHelper(); }

    // No points; the focus (optional) index becomes 1.
    void ResetObjectsPositions();
    // Appends the point; focus: it becomes the optional point, else the
    // optional index follows the count while no point is optional.
    void AddObjectPosition(const Vector& position, bool focus);
    // The look-at point and the distance along the view direction that keep
    // every point in view of a camera with that rotation, field of view
    // (degrees) and aspect (width / height), starting at startDistance and
    // at most maxDistance (see the source for the steps). False without
    // points or without an out distance.
    bool CalculateCamLookAtPosAndDispAlongViewDir(const Quaternion& rotation, float fov, float aspect,
                                                  float startDistance, Vector& lookAt, float maxDistance,
                                                  float* distance) const;
    // lookAt - forward * distance, forward the third row of the rotation.
    static void CalculateCamPosition(const Vector& lookAt, const Quaternion& rotation, float distance, Vector& out);
    void SetScreenEdgeDistOffset(float offset) { margin_ = offset; }

    // The script form: the aspect of the Game's screen; distance goes in
    // and comes back (the script's second result).
    bool Fit(const Quaternion& rotation, float fov, float startDistance, float maxDistance, Vector& lookAt,
             float* distance) const;

    int GetFocusIndex() const { return focusIndex_; }
    int GetPositionCount() const { return positions_.Count(); }

private:
    DynArray<Vector> positions_;
    int focusIndex_ = 0;
    float margin_ = 20.0f;
};
