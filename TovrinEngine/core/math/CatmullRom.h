#pragma once
// Catmull-Rom spline pieces through four control points: the piece runs from
// P1 (t = 0) to P2 (t = 1), P0 and P3 shaping its tangents. Roads between
// flags and their drawn strips are made of such pieces. All four lanes follow
// the same formula; distances use x, y and z.

#include "core/math/Vector.h"

// The point of the piece at t.
Vector CatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);

// The derivative of that point with respect to t.
Vector CatmullRomTangent(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);

struct CatmullRomClosestPoint {
    Vector point;         // the nearest of the samples
    float t = 0.0f;       // its parameter
    float length = 0.0f;  // sampled arc length from P1 to it
};

// Samples the piece at t = i / 128 for i = 0..128 and answers the sample
// nearest to query (ties keep the earlier sample) with the polyline length up
// to it.
CatmullRomClosestPoint ClosestPointOnCatmullRom(const Vector& query, const Vector& p0, const Vector& p1,
                                                const Vector& p2, const Vector& p3);
