// The route's ribbon: one triangle strip along the route (pieces that must
// not join are separated by degenerate triangles) and the arrows over the
// switchable junctions, built on the application thread after every route
// change and handed to the render thread.

#include "game/path/VKTPathV2.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Sixteen steps of pi / 32 make a quarter turn, so the divisor 32 in AddTurnArc has to change
// together with this count.
constexpr int kArcSteps = 16;
constexpr float kArrowHalfSize = 8.0f;
constexpr float kArrowLift = 1.0f;
constexpr size_t kInitialStripCapacity = 2048;

Vector Horizontal(float x, float z)
{
    return Vector(x, 0, z, 0);
}

}  // namespace

void VKTPathV2::AppendVertex(const Vector& p, float u, float v)
{
    strip_.push_back({p.x, p.y, p.z, u, v});
}

// The trims cut the ends of the leg to leave room for arcs and gaps: a leg of 100 with trims of 20
// and 15 is drawn 65 long. Vertices that do not fit under kMaxStripVertices are left out, but
// routeLength_ still grows, so junction distances do not depend on the strip's capacity.
void VKTPathV2::AddSegment(const Vector& from, const Vector& to, float startTrim, float endTrim)
{
    Vector d = to - from;
    d.w = 0.0f;
    const float length = d.Length();
    d = length > 0.0f ? d * (1.0f / length) : Vector(0, 0, 0, 0);
    const Vector a = from + d * startTrim;
    const Vector b = to - d * endTrim;
    // The drawn length, negative when the trims overlap: a leg of 10 with two trims of 6 gives -2.
    // Below 1 nothing is drawn and the strip restarts, yet the signed value is added so that the
    // overlap comes off the route length again. Two equal points give a zero d and add 0.
    const float m = d.Dot3(b - a);
    if (m < 1.0f) {
        stripBroken_ = true;
        routeLength_ += m;
        return;
    }
    Vector side = Horizontal(-d.z, d.x);
    side.Normalize();
    side = side * HalfWidth();
    // A first piece needs its four corners, a restart four more to get across, and a leg that
    // continues the strip only its two far corners, because it shares the last pair.
    const size_t needed = stripBroken_ ? (strip_.empty() ? 4u : 8u) : 2u;
    if (strip_.size() + needed < kMaxStripVertices) {
        if (!stripBroken_) {
            AppendVertex(b - side, routeLength_ + m, 0.0f);
            AppendVertex(b + side, routeLength_ + m, 1.0f);
        } else {
            if (!strip_.empty()) {
                // Repeating the next to last vertex and then the new first corner gives each
                // triangle between the pieces two equal corners, so nothing is filled across the
                // gap. The four extra vertices are an even number, which keeps the winding of the
                // triangles after them.
                const PathVertex join = strip_.size() >= 2 ? strip_[strip_.size() - 2] : strip_.back();
                strip_.push_back(join);
                strip_.push_back(join);
                AppendVertex(a - side, routeLength_, 0.0f);
                AppendVertex(a - side, routeLength_, 0.0f);
            }
            AppendVertex(a - side, routeLength_, 0.0f);
            AppendVertex(a + side, routeLength_, 1.0f);
            AppendVertex(b - side, routeLength_ + m, 0.0f);
            AppendVertex(b + side, routeLength_ + m, 1.0f);
            stripBroken_ = false;
        }
    }
    routeLength_ += m;
}

// Rounds a corner with a quarter circle that starts radius before it and ends radius past it. At
// the last step sin is 1 and cos is 0, so p is e + f * radius + t * radius, which equals corner +
// t * radius. Unless both directions are valid, neither vertices nor length are added.
void VKTPathV2::AddTurnArc(const Vector& corner, int fromDir, int toDir, float radius)
{
    if (!IsPathDirection(fromDir) || !IsPathDirection(toDir))
        return;
    const Vector f = PathDirectionVector(fromDir);
    const Vector t = PathDirectionVector(toDir);
    const Vector e = corner - f * radius;
    // The sign follows the side of the turn and keeps v = 0 on the same edge as in AddSegment.
    // Going +Z and turning to +X, g is positive and across starts near -t, so p - side lies
    // towards +X, as b - side does on a +Z leg.
    const float g = (t.x * f.z - t.z * f.x) > 0.0f ? HalfWidth() : -HalfWidth();
    const bool join = stripBroken_ && strip_.size() >= 2;
    const size_t needed = size_t(2 * kArcSteps) + (join ? 6u : 0u);
    const bool fits = strip_.size() + needed < kMaxStripVertices;
    if (join && fits) {
        const PathVertex previous = strip_[strip_.size() - 2];
        strip_.push_back(previous);
        strip_.push_back(previous);
        for (int i = 0; i < 3; ++i)
            AppendVertex(e - t * g, routeLength_, 0.0f);
        AppendVertex(e + t * g, routeLength_, 1.0f);
        stripBroken_ = false;
    }
    for (int i = 1; i <= kArcSteps; ++i) {
        const float angle = float(i) * kPi / 32.0f;
        const float s = std::sin(angle);
        const float c = 1.0f - std::cos(angle);
        const Vector p = e + f * (radius * s) + t * (radius * c);
        Vector across = f * c + t * (s - 1.0f);
        across.w = 0.0f;
        across.Normalize();
        const Vector side = across * g;
        routeLength_ += radius * kPi / 32.0f;
        if (fits) {
            AppendVertex(p - side, routeLength_, 0.0f);
            AppendVertex(p + side, routeLength_, 1.0f);
        }
    }
}

// Walks the route up to three times with onRoute as the mark that ends a loop, so the marks are
// cleared before each walk. The last walk leaves them set for IsOnRoute and UpdateEtaMarkers to
// read until the next build.
void VKTPathV2::BuildMesh()
{
    stripBroken_ = true;
    routeLength_ = 0.0f;
    for (PathJunction& j : junctions_)
        j.onRoute = false;
    for (PathConnector& c : connectors_)
        c.onRoute = false;

    // The route once round: where it closes on itself, if it does.
    PathElement* closing = nullptr;
    for (PathElement* e = next_; e; e = e->GetNext()) {
        if (e->onRoute) {
            closing = e;
            break;
        }
        e->onRoute = true;
    }
    // If previous_ is the element that leads back into the closing one, the last walk draws its
    // leg anyway, and a lead would lie on top of it.
    const bool leadDrawn = previous_ && (!previous_->onRoute || previous_->GetNext() != closing);

    for (PathJunction& j : junctions_) {
        j.onRoute = false;
        j.switchable = false;
    }
    for (PathConnector& c : connectors_)
        c.onRoute = false;
    strip_.clear();
    strip_.reserve(kInitialStripCapacity);
    const bool tactical = viewMode_ == PATHVIEW_TACTICAL;

    // The lead: from the squad to its next element.
    if (leadDrawn && next_ && std::sqrt((next_->position - start_).Length2()) > 0.001f) {
        const bool straight = next_->direction == heading_;
        const float turnTrim = straight ? 0.0f : kTurnRadius;
        if (next_->IsJunction() && tactical) {
            AddSegment(start_, next_->position, kGapTrim, kGapTrim);
            stripBroken_ = true;
            routeLength_ += straight ? 2.0f * kGapTrim : kArcLength;
        } else {
            const float startTrim = !next_->IsJunction() && tactical ? kGapTrim : turnTrim;
            AddSegment(start_, next_->position, startTrim, turnTrim);
            if (!straight)
                AddTurnArc(next_->position, heading_, next_->direction, kTurnRadius);
        }
    }

    // Switchable junctions: more than one usable exit besides the way back.
    int entry = heading_;
    // This has to be complete before drawing, because the drawing walk looks ahead at
    // m->switchable to place the gaps. A junction entered heading +Z does not count its -Z exit:
    // with open roads to +Z, -Z and +X it has two usable exits and is switchable.
    for (PathElement* e = next_; e && !e->onRoute; e = e->GetNext()) {
        e->onRoute = true;
        if (e->IsJunction()) {
            auto* j = static_cast<PathJunction*>(e);
            int usable = 0;
            for (int d = 0; d < 4; ++d)
                if ((!IsPathDirection(entry) || d != ReversePathDirection(entry)) && j->outputs[d] && j->open[d])
                    ++usable;
            j->switchable = usable > 1;
        }
        entry = e->direction;
    }
    for (PathJunction& j : junctions_)
        j.onRoute = false;
    for (PathConnector& c : connectors_)
        c.onRoute = false;

    // The route, element by element.
    int previousDirection = heading_;
    for (PathElement* o = next_; o && !o->onRoute;) {
        o->onRoute = true;
        if (o->IsJunction())
            static_cast<PathJunction*>(o)->distance = routeLength_;
        PathElement* m = o->GetNext();
        if (!m)
            break;
        const int od = o->direction;
        const int md = m->direction;
        const bool gap = tactical && m->IsJunction() && static_cast<PathJunction*>(m)->switchable;
        const float endTrim = gap ? kGapTrim : (md != od ? kTurnRadius : 0.0f);
        const float startTrim = o->IsJunction() && tactical ? kGapTrim : (od == previousDirection ? 0.0f : kTurnRadius);
        AddSegment(o->position, m->position, startTrim, endTrim);
        if (gap) {
            stripBroken_ = true;
            // A gap gets no vertices but still counts as route: the two trims when going straight
            // on, kArcLength when turning.
            routeLength_ += md == od ? 2.0f * kGapTrim : kArcLength;
        } else if (md != od) {
            AddTurnArc(m->position, od, md, kTurnRadius);
        }
        previousDirection = od;
        o = m;
    }

    PostGeometry(COMMAND_STRIP, strip_, uint32_t(strip_.size()));
    BuildArrows();
}

void VKTPathV2::BuildArrows()
{
    arrows_.clear();
    if (viewMode_ == PATHVIEW_TACTICAL) {
        for (const PathJunction& j : junctions_) {
            if (!j.switchable || !IsPathDirection(j.direction))
                continue;
            if (arrows_.size() / 4 >= kMaxArrows)
                break;
            // Direction 0 gives r along +Z and q along +X, direction 1 gives r along +X and q
            // along -Z, so the v = 0 edge of the quad faces the selected exit. The quad is 16
            // units wide.
            const float angle = float(j.direction) * kPi * 0.5f;
            const float s = std::sin(angle);
            const float c = std::cos(angle);
            const Vector r = Vector(s, 0, c, 0) * kArrowHalfSize;
            const Vector q = Vector(c, 0, -s, 0) * kArrowHalfSize;
            const Vector centre = j.position + Vector(0, kArrowLift, 0, 0);
            const Vector corners[4] = {centre + r - q, centre + r + q, centre + q - r, centre - q - r};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i)
                arrows_.push_back({corners[i].x, corners[i].y, corners[i].z, uv[i][0], uv[i][1]});
        }
    }
    PostGeometry(COMMAND_ARROWS, arrows_, uint32_t(arrows_.size() / 4));
}
