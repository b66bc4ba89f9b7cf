/*
 * Builds a drawable route from flag-to-flag segments and tracks how far a squad has come along it.
 * The entity expects BeginPath, then AddGraphSegment for each stretch, then FinishPath, which
 * appends the last end, smooths, measures and recreates the rendering context. Afterwards
 * ResetSquadPosition finds the squad's segment and UpdateSquadPosition moves on from there; both
 * pass their result through StoreSquadDistance to the render object. Each route point keeps its
 * place in xyz, while w carries the sideways offset and, by a negative sign, a mark.
 * BuildPathRibbon turns such points into quads, and the template holds the textures and shader
 * program.
 */
#include "game/entities/PathRendererEntity.h"

#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererRenderObject.h"

#include "core/math/Matrix.h"
#include "core/resources/ResourceManager.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"
#include "scene/roads/FlagEntity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLargestFloat = 3.402823466e+38f;
// Gaussian weights of the smoothing: g[i] = exp(-i^2 / (2 s^2)) / (s sqrt(2 pi)).
constexpr int kKernel = 10;
// A turn sharper than this (the dot of the two legs) is not smoothed across.
constexpr float kSharpTurn = -0.3f;
// Squared, so ends less than 0.1 apart make a closed route.
constexpr float kClosedDistance2 = 0.01f;
constexpr float kQuantum = 32767.0f;

// Replaces w by 1, so that the offset and mark sign stored there cannot leak into distances,
// directions or boxes.
Vector Position(const Vector& p)
{
    return Vector(p.x, p.y, p.z, 1.0f);
}

float SegmentLength(const Vector& a, const Vector& b)
{
    return Position(a).Distance(Position(b));
}

// The unit direction to the right of travel from a to b, on the ground.
Vector SideOf(const Vector& a, const Vector& b)
{
    Vector d = Position(b) - Position(a);
    d.w = 0.0f;
    Vector side;
    side.Cross(Vector(0, 1, 0, 0), d);
    // A vertical or zero-length step has no sideways direction. The zero vector returned here
    // avoids normalising a zero length, and callers then simply add no offset.
    if (side.Length2() <= 0.0f)
        return Vector(0, 0, 0, 0);
    side.Normalize();
    return side;
}

// Maps -1..1 to 0..255: -1 gives 0, 0 gives 127 and 1 gives 255.
uint8_t SideByte(float value)
{
    return uint8_t(255.0f * std::clamp(0.5f * value + 0.5f, 0.0f, 1.0f));
}

// Maps minimum to 0 and minimum + size to 32767. The size must not be zero; BuildPathRibbon
// ensures this by padding its box.
uint16_t Quantise(float value, float minimum, float size)
{
    return uint16_t(std::clamp((value - minimum) / size * kQuantum, 0.0f, kQuantum));
}

// Stores 2.5 steps per unit of length, so 100 units become 250. Beyond about 13106 units the value
// stays at 32767 instead of wrapping.
uint16_t RouteDistance(float length)
{
    return uint16_t(std::min(length * 2.5f, kQuantum));
}

}  // namespace

// --- the template ------------------------------------------------------------------------------------------

VKTPathRendererTemplate::~VKTPathRendererTemplate()
{
    ReleaseResources();
}

Entity* VKTPathRendererTemplate::CreateEntityInstance()
{
    return new VKTPathRendererEntity;
}

bool VKTPathRendererTemplate::LoadBinaryTemplate()
{
    // The base must load first, because the texture names and other properties read below come
    // from the template.
    if (!EntityTemplate::LoadBinaryTemplate())
        return false;
    ReloadResources(RESOURCELOAD_NOW);
    return true;
}

void VKTPathRendererTemplate::OnPropertyChanged(const char* propertyName)
{
    ReloadResources(RESOURCELOAD_WAIT);
    EntityTemplate::OnPropertyChanged(propertyName);
}

// Clears each pointer after letting go of it, so the destructor and every reload can call this in
// whatever state the last load left.
void VKTPathRendererTemplate::ReleaseResources()
{
    gShaderManager.ReleaseProgram(program_);
    program_ = nullptr;
    for (TextureResource*& texture : textures_) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    for (ShaderSource*& source : sources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

void VKTPathRendererTemplate::ReloadResources(int loadMode)
{
    ReleaseResources();
    // Without both managers the template stays empty: the old resources are already gone and
    // program_ is null.
    if (!gShaderManager.IsLoaded() || !gResourceManager.IsStarted())
        return;
    const NameString* names[2] = {&texture_, &bfTexture_};
    for (int i = 0; i < 2; ++i) {
        if (names[i]->IsEmpty())
            continue;
        textures_[i] = static_cast<TextureResource*>(
            gResourceManager.GetResource(RESOURCE_TEXTURE, names[i]->c_str(), 0, true, 0));
        if (textures_[i])
            textures_[i]->Load(loadMode);
    }
    // The program is made only when both shader sources are there; otherwise program_ keeps the
    // null set by ReleaseResources.
    if (gShaderManager.LoadShader(kShaderFamily, kShaderOptions, sources_[0], sources_[1], loadMode, 1, 0) &&
        sources_[0] && sources_[1])
        program_ = gShaderManager.GetProgram(sources_[0]->GetVertexShader(), sources_[1]->GetFragmentShader(), false);
}

// --- the entity --------------------------------------------------------------------------------------------

EntityRenderingContext* VKTPathRendererEntity::CreateRenderingContext()
{
    auto* object = new VKTPathRendererRenderObject(GetReusableId(), this);
    // StoreSquadDistance can only reach an object that already exists, so a new one is given the
    // whole current state here.
    object->PostRoute(points_, closed_, shownDistance_, squadDistance_);
    return object;
}

VKTPathRendererRenderObject* VKTPathRendererEntity::GetRenderObject() const
{
    return static_cast<VKTPathRendererRenderObject*>(GetRenderingContext());
}

void VKTPathRendererEntity::BeginPath()
{
    points_.Release();
    hasPendingEnd_ = false;
    shownDistance_ = squadDistance_ = 0.0f;
    closed_ = false;
    segmentIndex_ = 0;
    lengthBeforeSegment_ = 0.0f;
    firstMarkIndex_ = kNoMark;
    // Until FinishPath measures the route, this leaves the shown distance uncapped.
    lengthToMark_ = kLargestFloat;
}

// Appends samples of the path between two neighbouring flags. The end point is held back in
// pendingEnd_, since a following segment starts there; each call replaces it and FinishPath adds
// the last one. Flags that are missing, have no parent or have different parents add nothing.
void VKTPathRendererEntity::AddGraphSegment(FlagEntity* start, FlagEntity* end, float offset, bool markStart,
                                            bool negateFirst, bool negateEnd)
{
    if (!start || !end || !start->GetParent() || start->GetParent() != end->GetParent())
        return;
    const float length = start->GetNeighbourDistance(end);
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0.0f))
        return;
    // The offset must stay above zero, because the sign of w is the mark and a negated zero would
    // not compare as negative.
    offset = std::max(offset, 0.000001f);
    int samples = int(std::floor(length / kSampleSpacing));
    samples = std::max(0, std::min(samples, kMaxPoints - points_.Count()));
    // Holds the index the next sample will get. The count never falls while segments are added, so
    // the earliest mark wins.
    if (markStart && uint32_t(points_.Count()) < firstMarkIndex_)
        firstMarkIndex_ = uint32_t(points_.Count());
    const int first = points_.Count();
    const int half = samples / 2;
    // The pose's position row: the transformed point (w 1).
    Matrix pose;
    const auto pointAt = [&](float distance) {
        start->GetGlobalPositionOnPath(end, distance, pose, false, nullptr);
        return pose.v[3];
    };
    const auto sampleAt = [&](float distance) {
        const Vector p = pointAt(distance);
        return Vector(p.x, p.y, p.z, offset);
    };
    // The first half is spaced from the start and the rest back from the end, which leaves the
    // remainder in the middle. With a length of 5.5 spacings there are 5 samples, at 0, 1, 2.5,
    // 3.5 and 4.5 spacings.
    for (int k = 0; k < half; ++k)
        points_.Add(sampleAt(kSampleSpacing * float(k)));
    for (int k = samples - half; k >= 1; --k)
        points_.Add(sampleAt(length - kSampleSpacing * float(k)));
    if (negateFirst && points_.Count() > first)
        points_[first].w = -points_[first].w;
    // The end keeps the transformed point's w, not the offset.
    pendingEnd_ = pointAt(length);
    if (negateEnd)
        pendingEnd_.w = -pendingEnd_.w;
    hasPendingEnd_ = true;
}

void VKTPathRendererEntity::FinishPath()
{
    // Clamped before the end is appended, so a route without a mark gets the index of that end and
    // is measured over its full length.
    firstMarkIndex_ = std::min(firstMarkIndex_, uint32_t(points_.Count()));
    if (!points_.IsEmpty() && hasPendingEnd_ && points_.Count() < kMaxPoints)
        points_.Add(pendingEnd_);
    hasPendingEnd_ = false;
    if (points_.Count() >= 2)
        Smooth();
    // Measured after smoothing, since Smooth moves the points and squad distances are taken along
    // the moved route.
    lengthToMark_ = LengthUpTo(int(firstMarkIndex_));
    BoundingBox4 box(Vector(0, 0, 0, 1), Vector(0, 0, 0, 1));
    for (int k = 0; k < points_.Count(); ++k) {
        if (k == 0)
            box.Set(Position(points_[0]), Position(points_[0]));
        else
            box.Expand(Position(points_[k]));
    }
    box.Max.y += 1000.0f;
    SetLocalBoundingBox(box);
    RefreshRenderingTransformAndCells();
    // Comes last, because CreateRenderingContext hands over the finished points and closed_.
    RecreateRenderingContext(true);
}

// Replaces each point by a Gaussian mean of itself and up to nine pairs of neighbours, then shifts
// it sideways by its averaged offset. Needs at least two points.
void VKTPathRendererEntity::Smooth()
{
    const int n = points_.Count();
    const VKTPathRendererTemplate* look = dynamic_cast<const VKTPathRendererTemplate*>(GetTemplate());
    const float s = look ? look->GetSmoothness() : 3.2f;
    float g[kKernel];
    for (int i = 0; i < kKernel; ++i)
        g[i] = std::exp(-float(i * i) / (2.0f * s * s)) / (s * 2.5066283f);
    closed_ = Position(points_[0]).Distance2(Position(points_[n - 1])) < kClosedDistance2;

    // Both passes need the unsmoothed values, while points_ is overwritten further down.
    const DynArray<Vector> original = points_;
    const auto at = [&](int index) {
        // The double remainder wraps negative indices: with n = 20, index -1 gives 19. On an open
        // route the caller keeps the index in range.
        const Vector& p = original[closed_ ? (index % n + n) % n : index];
        // The absolute value keeps mark signs from cancelling offsets in the mean.
        return Vector(p.x, p.y, p.z, std::fabs(p.w));
    };
    DynArray<Vector> smoothed;
    smoothed.Resize(n);
    for (int k = 0; k < n; ++k) {
        const Vector self = at(k);
        Vector sum = self * g[0];
        float weight = g[0];
        int pairs = 0;
        for (int i = 1; i < kKernel; ++i) {
            // Neighbours are used in pairs, so an open route stops at the first distance that
            // leaves it on either side; larger ones would leave it too.
            if (!closed_ && (k - i < 0 || k + i >= n))
                break;
            const Vector before = at(k - i);
            const Vector after = at(k + i);
            // The legs are not normalised, so their length counts: a full reversal with legs of 1
            // gives -1 and is skipped, with legs of 0.5 it gives -0.25 and is kept.
            if ((Position(self) - Position(before)).Dot3(Position(after) - Position(self)) < kSharpTurn)
                continue;
            sum = sum + (before + after) * g[i];
            weight += 2.0f * g[i];
            ++pairs;
        }
        // Dividing by the weights actually used keeps the mean correct when pairs were skipped.
        Vector mean = sum * (1.0f / weight);
        // Fades the offset in near open ends and sharp turns. On a straight open route the end
        // points have no pairs and stay in place, the next ones get 1/3 and 2/3, and from the
        // fourth on it is full.
        mean.w *= std::min(1.0f, float(pairs) / 3.0f);
        smoothed[k] = mean;
    }
    // Each point steps sideways by its offset, to the right of travel.
    for (int k = 0; k + 1 < n; ++k) {
        const Vector side = SideOf(smoothed[k], smoothed[k + 1]);
        points_[k] = Position(smoothed[k]) + side * smoothed[k].w;
        // The original w goes back in, because its sign is still needed as the mark by
        // BuildPathRibbon.
        points_[k].w = original[k].w;
    }
    if (closed_) {
        // Copies the shifted first point so that the loop joins exactly; the last point still gets
        // its own w below.
        points_[n - 1] = points_[0];
    } else {
        const Vector side = SideOf(smoothed[n - 2], smoothed[n - 1]);
        points_[n - 1] = Position(smoothed[n - 1]) + side * smoothed[n - 1].w;
    }
    points_[n - 1].w = original[n - 1].w;
}

// Sums the segments before the point at index. Index 0 gives 0, and an index past the end gives
// the whole length.
float VKTPathRendererEntity::LengthUpTo(int index) const
{
    float length = 0.0f;
    for (int k = 0; k + 1 <= index && k + 1 < points_.Count(); ++k)
        length += SegmentLength(points_[k], points_[k + 1]);
    return length;
}

// Searches the whole route for the squad's segment and sets segmentIndex_ with
// lengthBeforeSegment_, which must always describe the same point. Short and closed routes, and
// those with no segment heading along direction, start at 0.
void VKTPathRendererEntity::ResetSquadPosition(const Vector& position, const Vector& direction)
{
    const int n = points_.Count();
    segmentIndex_ = 0;
    lengthBeforeSegment_ = 0.0f;
    if (n < 2 || closed_) {
        StoreSquadDistance(0.0f);
        return;
    }
    const Vector p = Position(position);
    int nearest = -1;
    float nearest2 = kLargestFloat;
    for (int k = 0; k + 1 < n; ++k) {
        if (direction.Dot3(Position(points_[k + 1]) - Position(points_[k])) <= 0.0f)
            continue;
        const float d2 = Position(points_[k]).Distance2(p);
        if (d2 < nearest2) {
            nearest2 = d2;
            nearest = k;
        }
    }
    if (nearest < 0) {
        StoreSquadDistance(0.0f);
        return;
    }
    int k = nearest;
    // The nearest point may lie ahead of the squad. If the previous point is closer than the next
    // one, the squad is taken to be on the segment before.
    if (k > 0 && Position(points_[k - 1]).Distance(p) < Position(points_[k + 1]).Distance(p))
        --k;
    segmentIndex_ = k;
    lengthBeforeSegment_ = LengthUpTo(k);
    const float toA = Position(points_[k]).Distance(p);
    const float toB = Position(points_[k + 1]).Distance(p);
    // Splits the segment by the ratio of the two distances: 3 from A and 1 from B on a segment of
    // 4 gives 3. The test avoids 0/0.
    const float along = toA + toB > 0.0f ? toA / (toA + toB) * SegmentLength(points_[k], points_[k + 1]) : 0.0f;
    StoreSquadDistance(lengthBeforeSegment_ + along);
}

// Moves the stored segment forward while its end is nearer than its start, so a call costs only
// the segments passed. It never steps back; that takes ResetSquadPosition.
void VKTPathRendererEntity::UpdateSquadPosition(const Vector& position)
{
    const int n = points_.Count();
    if (n < 2) {
        StoreSquadDistance(0.0f);
        return;
    }
    const Vector p = Position(position);
    // Keeps k + 1 a valid index.
    int k = std::min(segmentIndex_, n - 2);
    while (k < n - 2 && Position(points_[k + 1]).Distance2(p) < Position(points_[k]).Distance2(p)) {
        lengthBeforeSegment_ += SegmentLength(points_[k], points_[k + 1]);
        ++k;
    }
    segmentIndex_ = k;
    float distance = lengthBeforeSegment_;
    const Vector segment = Position(points_[k + 1]) - Position(points_[k]);
    const float length2 = segment.Length2();
    if (length2 > 0.001f)
        distance += (p - Position(points_[k])).Dot3(segment) / std::sqrt(length2);
    StoreSquadDistance(distance);
}

void VKTPathRendererEntity::StoreSquadDistance(float distance)
{
    squadDistance_ = distance;
    // The shown distance stops at the first mark, while squadDistance_ runs on.
    shownDistance_ = std::min(lengthToMark_, distance);
    if (VKTPathRendererRenderObject* object = GetRenderObject())
        object->PostDistances(shownDistance_, squadDistance_);
}

// --- the ribbon ----------------------------------------------------------------------------------------------

void BuildPathRibbon(const DynArray<Vector>& points, bool closed, PathRibbon& out)
{
    out.vertices.clear();
    out.indices.clear();
    out.totalLength = 0.0f;
    const int n = points.Count();
    if (n < 3)
        return;
    // Side bytes and mark distances of each point.
    std::vector<uint8_t> sides(static_cast<size_t>(2 * n), 0);
    for (int k = 0; k + 1 < n; ++k) {
        const Vector side = SideOf(points[k], points[k + 1]);
        sides[size_t(2 * k)] = SideByte(side.x);
        sides[size_t(2 * k + 1)] = SideByte(side.z);
    }
    // The last point starts no segment, so it borrows a side: from the first segment on a closed
    // route, from the last one on an open route.
    const int from = closed ? 0 : n - 2;
    sides[size_t(2 * (n - 1))] = sides[size_t(2 * from)];
    sides[size_t(2 * (n - 1) + 1)] = sides[size_t(2 * from + 1)];
    std::vector<uint8_t> marks(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        if (points[k].w < 0.0f) {
            marks[size_t(k)] = 0;
            continue;
        }
        // Marked points get 0, others the distance to the nearest marked point within four places
        // either way. The cap of 40 fits the byte: 40 * 6.375 = 255, and 20 gives 127.
        float nearest = 40.0f;
        for (int j = -4; j <= 4; ++j) {
            int m = k + j;
            if (j == 0)
                continue;
            if (closed)
                m = (m % n + n) % n;
            else if (m < 0 || m >= n)
                continue;
            if (points[m].w < 0.0f)
                nearest = std::min(nearest, Position(points[k]).Distance(Position(points[m])));
        }
        marks[size_t(k)] = uint8_t(nearest * 6.375f);
    }
    // The quantisation box and the running lengths.
    BoundingBox4 box(Position(points[0]), Position(points[0]));
    for (int k = 1; k < n; ++k)
        box.Expand(Position(points[k]));
    // The padding makes every side at least 2 long, so a flat or straight route does not divide by
    // zero in Quantise.
    box.Min = box.Min - Vector(1, 1, 1, 0);
    box.Max = box.Max + Vector(1, 1, 1, 0);
    const Vector size = box.Max - box.Min;
    std::vector<float> along(static_cast<size_t>(n), 0.0f);
    for (int k = 1; k < n; ++k)
        along[size_t(k)] = along[size_t(k - 1)] + SegmentLength(points[k - 1], points[k]);
    const auto quantised = [&](int k, uint16_t to[4]) {
        to[0] = Quantise(points[k].x, box.Min.x, size.x);
        to[1] = Quantise(points[k].y, box.Min.y, size.y);
        to[2] = Quantise(points[k].z, box.Min.z, size.z);
        to[3] = RouteDistance(along[size_t(k)]);
    };
    // 16-bit indices: at most 16384 quads.
    const int segments = std::min(n - 1, 16384);
    static const uint8_t kCorners[4][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    out.vertices.reserve(size_t(4 * segments));
    out.indices.reserve(size_t(6 * segments));
    for (int k = 0; k < segments; ++k) {
        PathRibbonVertex v{};
        quantised(k, v.a);
        quantised(k + 1, v.b);
        v.sides[0] = sides[size_t(2 * k)];
        v.sides[1] = sides[size_t(2 * k + 1)];
        v.sides[2] = sides[size_t(2 * (k + 1))];
        v.sides[3] = sides[size_t(2 * (k + 1) + 1)];
        // The route turns back after B: B's side points the other way.
        const int next = k + 2 < n ? k + 2 : (closed ? (k + 2) % n : -1);
        if (next >= 0 &&
            (Position(points[k + 1]) - Position(points[k])).Dot3(Position(points[next]) - Position(points[k + 1])) <
                0.0f) {
            // Subtracting from 255 mirrors the direction: 255, meaning +1, becomes 0, meaning -1.
            v.sides[2] = uint8_t(255 - v.sides[2]);
            v.sides[3] = uint8_t(255 - v.sides[3]);
        }
        v.marks[0] = marks[size_t(k)];
        v.marks[1] = marks[size_t(k + 1)];
        const uint16_t base = uint16_t(4 * k);
        // All four vertices carry the data of both segment ends and differ only in corner.
        for (int c = 0; c < 4; ++c) {
            v.corner[0] = kCorners[c][0];
            v.corner[1] = kCorners[c][1];
            out.vertices.push_back(v);
        }
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            out.indices.push_back(uint16_t(base + index));
    }
    out.box = box;
    // Covers every point, even when the quad limit cut the ribbon short.
    out.totalLength = along[size_t(n - 1)];
}
