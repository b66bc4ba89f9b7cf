/*
 * Builds small road graphs for tests and works out a leg's geometry by brute force. The fixture
 * makes graphs and flags from two held templates and links flags one way. SampleLeg turns a
 * finished leg into a polyline with running distances, which PointAtDistance and NearestDistance
 * then read in opposite directions.
 */
#include "RoadTestSupport.h"

#include "core/math/CatmullRom.h"

#include <limits>

namespace roadtest {

void RoadTest::SetUp()
{
    SceneTest::SetUp();
    // The cache is shared through Get(), so it starts empty here and no length from an earlier
    // test can answer for this one's legs.
    ArcLengthCache::Get().Reset();
    flagTemplate_ = Hold(new FlagTemplate);
    graphTemplate_ = Hold(new GraphTemplate);
}

GraphEntity* RoadTest::MakeGraph(const Matrix& location)
{
    auto* graph = static_cast<GraphEntity*>(MakeFrom(graphTemplate_));
    graph->SetLocalLocationMatrix(location);
    return graph;
}

FlagEntity* RoadTest::MakeFlag(GraphEntity* graph, const Vector& position, const char* name)
{
    auto* flag = static_cast<FlagEntity*>(MakeFrom(flagTemplate_, graph, name));
    flag->SetLocalPosition(position);
    return flag;
}

FlagEntityConnection* RoadTest::Join(FlagEntity* from, FlagEntity* to, const std::vector<Vector>& points)
{
    from->AddConnection(to);
    FlagEntityConnection* connection = from->FindConnection(to);
    // Drops any points the new connection starts with, so the leg has exactly the given ones.
    connection->GetControlPoints().Release();
    for (const Vector& point : points)
        connection->AddControlPoint(point);
    from->RecalculateConnections();
    // Looked up again, so the result does not rely on the recalculation leaving the connection
    // where it was.
    return from->FindConnection(to);
}

LegSamples SampleLeg(const FlagEntity* start, const FlagEntityConnection& connection, const Vector& before,
                     const Vector& after, int samplesPerPiece)
{
    // The leg as a list Q, S, C0..Cn-1, E, N: piece i runs from entry i to i + 1.
    std::vector<Vector> list;
    list.push_back(before);
    list.push_back(start->GetPosition());
    for (int i = 0; i < connection.GetControlPointCount(); ++i)
        list.push_back(connection.GetControlPoint(i).GetPoint());
    list.push_back(connection.GetDestination()->GetPosition());
    list.push_back(after);

    LegSamples samples;
    samples.points.push_back(list[1]);
    samples.distances.push_back(0.0f);
    double travelled = 0.0;
    // With two control points the list has six entries and i runs from 1 to 3, giving three
    // pieces.
    for (size_t i = 1; i + 2 < list.size(); ++i) {
        // Starts at 1 because the previous piece already stored the shared joint; a repeated point
        // would add a zero span.
        for (int s = 1; s <= samplesPerPiece; ++s) {
            const Vector p =
                CatmullRom(list[i - 1], list[i], list[i + 1], list[i + 2], float(s) / float(samplesPerPiece));
            travelled += samples.points.back().Distance(p);
            samples.points.push_back(p);
            samples.distances.push_back(float(travelled));
        }
    }
    return samples;
}

Vector PointAtDistance(const LegSamples& samples, float distance)
{
    for (size_t i = 1; i < samples.points.size(); ++i) {
        if (samples.distances[i] >= distance) {
            const float span = samples.distances[i] - samples.distances[i - 1];
            // Coincident samples have no span to divide by. Otherwise, distance 3 between samples
            // at 2 and 4 gives f = 0.5.
            const float f = span > 0.0f ? (distance - samples.distances[i - 1]) / span : 0.0f;
            Vector p;
            p.Lerp(samples.points[i - 1], samples.points[i], f);
            return p;
        }
    }
    return samples.points.back();
}

float NearestDistance(const LegSamples& samples, const Vector& point)
{
    float best = std::numeric_limits<float>::max();
    float distance = 0.0f;
    for (size_t i = 0; i < samples.points.size(); ++i) {
        const float d2 = samples.points[i].Distance2(point);
        // Squared distances suffice for comparing, and the strict test keeps the earlier sample on
        // a tie.
        if (d2 < best) {
            best = d2;
            distance = samples.distances[i];
        }
    }
    return distance;
}

}  // namespace roadtest
