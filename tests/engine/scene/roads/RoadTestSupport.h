#pragma once
// Road fixtures: a graph with flag children made from held templates, and a
// brute-force reference of a leg (dense sampling of its Catmull-Rom pieces)
// against which the flag's own answers are checked.

#include "engine/scene/SceneTestSupport.h"
#include "scene/roads/ArcLengthCache.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"

#include <vector>

namespace roadtest {

class RoadTest : public scenetest::SceneTest {
protected:
    void SetUp() override;

    GraphEntity* MakeGraph(const Matrix& location = Matrix::ONE);
    FlagEntity* MakeFlag(GraphEntity* graph, const Vector& position, const char* name = nullptr);
    // A one-way leg with interior points; lengths are recomputed.
    FlagEntityConnection* Join(FlagEntity* from, FlagEntity* to, const std::vector<Vector>& points = {});

    FlagTemplate* flagTemplate_ = nullptr;
    GraphTemplate* graphTemplate_ = nullptr;
};

// A leg sampled densely: points and the road distance of each.
struct LegSamples {
    std::vector<Vector> points;
    std::vector<float> distances;
};

// Samples every piece of the leg from start to connection's destination at
// samplesPerPiece steps, with before/after as the outer neighbours.
LegSamples SampleLeg(const FlagEntity* start, const FlagEntityConnection& connection, const Vector& before,
                     const Vector& after, int samplesPerPiece);
// The point of the samples at a road distance (linear between samples).
Vector PointAtDistance(const LegSamples& samples, float distance);
// The road distance of the sample nearest to point.
float NearestDistance(const LegSamples& samples, const Vector& point);

}  // namespace roadtest
