#pragma once
// VerySimpleCharacterController: moves a character, modelled as a sphere,
// for scripts: directly by a velocity (Move), or along a path that the tile
// path search finds on the scene's walk map (MoveToPoint, then Tick every
// frame). It can also test whether a point is reachable, push itself out of
// another sphere, and be confined to an oriented box (move constraints).
//
// Model. A move gathers the collision triangles around the sphere (the move
// constraints and the triangles of nearby mesh entities, CharacterContactSource.h)
// and sweeps the sphere against them; on a hit it slides along the obstacle
// for the rest of the way (at most one slide). Every move is followed by a
// small lift and a settle back down onto whatever is below, so the sphere
// follows the ground. Path following itself ignores collisions. The driven
// entity, when there is one, is kept at the sphere's centre minus its offset.
//
// Application thread only. Each controller is independent.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/navigation/CharacterContactSource.h"
#include "scene/navigation/TilePathSearch.h"
#include "scene/navigation/WalkMapAdapter.h"

#include <cstdint>

class Entity;

// A triangle with its plane: unit normal (x, y, z) and d (w), n . p + d = 0
// on the plane. A plane of (0, 0, 0, 0) is ignored.
struct CharacterContact {
    Vector corners[3];
    Vector plane;
};

// What the controller shows while "Render pathfinder debug" is on (the
// engine's debug point list installs itself here).
class CharacterPathDebug {
public:
    virtual ~CharacterPathDebug() = default;
    // points: count x (x, y, z).
    virtual void ShowPath(const float* points, uint32_t count) = 0;
    virtual void Clear() = 0;
};

enum CharacterControllerState : uint32_t {
    CHARACTERSTATE_IDLE = 0,
    CHARACTERSTATE_SEARCHING = 1,
    CHARACTERSTATE_FOLLOWING = 2,
    CHARACTERSTATE_TESTING = 3,
};

class VerySimpleCharacterController {
public:
    static constexpr uint32_t kCellsPerTick = 2048;

    // The sphere starts at the entity's global position + (0, radius, 0).
    explicit VerySimpleCharacterController(Entity* entity, float radius = 0.25f);
    ~VerySimpleCharacterController();
    VerySimpleCharacterController(const VerySimpleCharacterController&) = delete;
    VerySimpleCharacterController& operator=(const VerySimpleCharacterController&) = delete;

    // --- set-up ------------------------------------------------------------------------
    // Creates the path searcher once (needed by MoveToPoint and TestReachability).
    void InitPathfinder();
    // The walk map searched: the scene's (the entity manager's) unless one is set here.
    void SetWalkMap(const WalkMapCells* map) { walkMapOverride_ = map; }
    void SetPathMovementVelocity(float speed) { pathVelocity_ = speed; }
    void SetFallSpeed(float speed) { fallSpeed_ = speed; }
    void SetStepHeight(float height) { stepHeight_ = height; }
    // The sphere cannot leave the box of corners +-1 under the matrix.
    void SetMoveConstraints(const Matrix& box);
    void ResetMoveConstaints() { constraints_.Clear(); }
    // Debug output (may be null) and whether to show paths.
    static void SetPathDebug(CharacterPathDebug* debug, bool enabled);

    // --- per frame ------------------------------------------------------------------------
    // Path work: search slices, then following (see the state names).
    void Tick();
    // A swept move by velocity x the smooth game clock's last step; stops path work.
    void Move(const Vector& velocity);
    // Stops path work; the sphere and the entity go to the point.
    void SetPosition(const Vector& point);
    // Pushes the sphere out of another sphere (centre, radius) across the
    // direction's line, ignoring one entity in the collision.
    void MoveAwayFromMySphere(const Vector& centre, const Vector& direction, float radius, Entity* ignore);

    // --- paths ---------------------------------------------------------------------------------
    // Starts a search to the point; false (stopped) when it cannot start.
    bool MoveToPoint(const Vector& point, float maxCost = 400.0f);
    // Stops path work and starts a search; false (result false) when it cannot start.
    bool TestReachability(const Vector& point, float maxCost = 400.0f);
    // Follows the last reachability test's path when it found one.
    void MoveToLastReachablePoint();
    void Stop(bool resetSearcher = true);

    // --- queries --------------------------------------------------------------------------------
    const Vector& GetPosition() const { return position_; }
    bool IsIdle() const { return state_ == CHARACTERSTATE_IDLE; }
    uint32_t GetState() const { return state_; }
    bool HasBeenFollowingPathRecently(float seconds = 0.3f) const;
    const Vector& GetLastPathSegmentDirection() const { return lastSegmentDirection_; }
    bool GetReachabilityTestResult() const { return reachable_ != 0; }
    const Vector& GetReachablePoint() const { return reachablePoint_; }
    const DynArray<TilePathPoint>& GetPath() const { return path_; }
    Entity* GetEntity() const { return entity_.Get(); }
    float GetRadius() const { return radius_; }

    // --- collision (exposed for tests and tools) -------------------------------------------------
    // Gathers the contacts in box; answers the number of mesh triangles
    // gathered, plus one when there are move constraints (0: nothing to hit).
    int GatherContacts(const BoundingBox4& box, const Entity* ignore);
    const DynArray<CharacterContact>& GetContacts() const { return contacts_; }
    // The first contact of the sphere at centre moving along unit direction
    // over length; false when none.
    bool SweepSphere(const CharacterContact& contact, const Vector& centre, const Vector& direction, float length,
                     float& t, Vector& normal) const;
    // The Gaussian smoothing of a path (exposed for tests).
    static void SmoothPath(DynArray<TilePathPoint>& path);

private:
    const WalkMapCells* GetWalkMap();
    void Sweep(const Vector& direction, float distance, bool groundMode);
    void Lift() { position_ += up_ * stepHeight_; }
    void Settle(bool gravity);
    void PlaceEntity();
    // One step along the path; false when the path is finished.
    bool PathStep();
    void ResetPathProgress();
    void ShowDebugPath();
    void ClearDebugPath();
    static CharacterContact MakeContact(const Vector& p0, const Vector& p1, const Vector& p2);

    Vector position_ = Vector(0, 0, 0, 1);
    Vector offset_;
    Vector up_ = Vector(0, 1, 0, 0);
    float radius_;
    float fallSpeed_ = 10.0f;
    float stepHeight_ = 0.01f;
    DynArray<CharacterContact> contacts_;
    SafePointer<Entity> entity_;
    TilePathSearch* searcher_ = nullptr;
    DynArray<TilePathPoint> path_;
    Time lastFollowingTime_;
    DynArray<CharacterContact> constraints_;
    uint32_t state_ = CHARACTERSTATE_IDLE;
    float pathVelocity_ = 1.0f;
    Vector lastSegmentDirection_ = Vector(0, 0, 0, 0);
    float segmentRemainder_ = 0.0f;
    int pathIndex_ = 0;
    Vector reachablePoint_ = Vector(0, 0, 0, 1);
    uint8_t reachable_ = 0;

    const WalkMapCells* walkMapOverride_ = nullptr;
    WalkMapAdapter sceneWalkMap_;
    DynArray<CharacterTriangle> scratchTriangles_;
};
