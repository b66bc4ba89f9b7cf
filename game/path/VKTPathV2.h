#pragma once
// VKTPathV2: the road network the squad drives on and the route it will
// take through it. One instance, owned by the game application object.
//
// The graph. BuildFromScene reads the flags of the scene's road graphs whose
// script class is "VKTPathGraphEntity": a flag where a single road passes
// (one way in and one out, or a two-way road straight through) becomes one
// connector per direction of travel (two twins on a two-way road), every
// other flag a junction with up to four exits, one per compass quadrant
// (PathElements.h). Each junction has one selected exit; following the
// selected exits from the squad's next element is the route.
//
// The route. SetRoute places the squad (start position, the element just
// passed, the next one, its heading); every route change corrects the route
// (a junction that would send the squad back the way it came, through a
// closed exit or into a U-turn is turned) and rebuilds the ribbon. The
// player switches a junction on the tactical map (SwitchJunctionNear), which
// reverses a loop when the route runs round one; scripted actions open and
// close connections.
//
// The ribbon (VKTPathMesh.cpp, VKTPathDrawing.cpp). Every route change
// builds a triangle strip along the route - trimmed segments, quarter-circle
// arcs at turns, gaps at switchable junctions in the tactical view - and an
// arrow over every switchable junction; the render thread keeps both in its
// buffers and draws them each frame with a pattern scrolling along the
// route. View mode 0 is the tactical view (line texture, arrows, gaps),
// 1 the battle view (dotted texture, additive, no arrows).
//
// Checkpoint section (SaveState): u32 junction count, per junction i32
// selected, f32 distance, u8 open[4]; u32 connector count, per connector
// i32 direction. An element reference is a u32: a junction's index with
// bit 31 set, a connector's index, 0xFFFFFFFF for none.
//
// Application thread, except HandleCommand and Draw on the render thread.

#include "game/path/PathElements.h"

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <functional>
#include <vector>

class CommandQueue;
class FileReader;
class FileWriter;
class GLVertexBuffer;
class LinkedShaderProgram;
class ShaderSource;
class TextureResource;
class TovrinRenderer;

enum PathViewMode : int {
    PATHVIEW_TACTICAL = 0,
    PATHVIEW_BATTLE = 1,
};

// One vertex of the ribbon and the arrows: position, u = route length at the
// vertex (arrows: 0 or 1), v = 0 on the left edge, 1 on the right.
struct PathVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(PathVertex) == 20, "a path vertex is 20 bytes");

// A countdown marker: the squad reaches the junction in seconds.
struct PathEtaMarker {
    Vector position;
    float seconds;
};

class VKTPathV2 {
public:
    static constexpr const char* kGraphScriptClass = "VKTPathGraphEntity";
    static constexpr const char* kShaderFamily = "VKTPathV2";
    // The tactical map's tap radius.
    static constexpr float kSwitchRadius = 40.0f;
    static constexpr uint32_t kMaxStripVertices = 65536;
    static constexpr uint32_t kMaxArrows = 256;
    static constexpr float kTurnRadius = 11.0f;
    static constexpr float kGapTrim = 10.0f;
    // The route length a quarter circle of the turn radius adds.
    static constexpr float kArcLength = 17.2787596f;

    enum TextureSlot : int {
        TEXTURESLOT_ARROW = 0,
        TEXTURESLOT_LINE = 1,
        TEXTURESLOT_DOTS = 2,
        TEXTURESLOT_COUNT = 3,
    };
    enum Command : uint32_t {
        COMMAND_CREATE_BUFFERS = 0,
        COMMAND_DESTROY_BUFFERS = 1,
        COMMAND_STRIP = 2,    // u32 count, PathVertex* (the render thread frees it), u8 view mode
        COMMAND_ARROWS = 3,   // u32 count, PathVertex* (4 per arrow)
        COMMAND_DRAW = 4,     // f32 scroll
        COMMAND_TEXTURE = 5,  // u32 slot, TextureResource* (referenced), Vector a, Vector b
        COMMAND_COLORS = 6,   // Vector a, Vector b
    };

    // Empty graph and route, visible. With a running renderer the program of
    // kShaderFamily is loaded and the render side's buffers are created.
    VKTPathV2();
    // The empty route, the texture slots cleared, the buffers destroyed (and
    // waited for), the program released.
    ~VKTPathV2();
    VKTPathV2(const VKTPathV2&) = delete;
    VKTPathV2& operator=(const VKTPathV2&) = delete;

    // --- the graph --------------------------------------------------------------------------
    // Rebuilds the graph from the scene's road graphs; the ribbon too with buildMesh.
    void BuildFromScene(bool buildMesh);
    // Forgets the graph and the route (heading none, tactical view, length
    // and scroll 0); the now empty ribbon is posted with buildMesh.
    void Clear(bool buildMesh);
    int GetJunctionCount() const { return int(junctions_.size()); }
    int GetConnectorCount() const { return int(connectors_.size()); }
    PathJunction* GetJunction(int index)
    {
        return index >= 0 && index < GetJunctionCount() ? &junctions_[size_t(index)] : nullptr;
    }
    PathConnector* GetConnector(int index)
    {
        return index >= 0 && index < GetConnectorCount() ? &connectors_[size_t(index)] : nullptr;
    }
    int IndexOf(const PathElement* element) const;
    // Every flag position on X and Z; Y unlimited (the tactical camera).
    const BoundingBox4& GetBoundingBox() const { return box_; }

    // --- the route --------------------------------------------------------------------------
    // Places the squad: without a next element the junction nearest to the
    // start position is taken. The route is corrected, the ribbon rebuilt and
    // the scroll set to the route's length.
    void SetRoute(const Vector* startPosition, PathElement* previous, PathElement* next, int heading, int viewMode);
    // The tactical map's tap: the nearest switchable junction strictly
    // within radius reverses the loop the route runs round, or else turns to
    // its next usable exit. False while a modal panel pauses the game or when
    // no such junction is near.
    bool SwitchJunctionNear(const Vector* position, float radius);
    // Opens or closes the road between two neighbouring junctions (both
    // ways). False for an index out of range, the same junction twice or
    // junctions that are not neighbours. The caller rebuilds the ribbon.
    bool SetConnectionOpen(int junctionA, int junctionB, bool open);
    // False for a junction index or direction out of range.
    bool SetExitOpen(int junction, int direction, bool open);
    // After every route change (SetRoute and the switch do it).
    void CorrectRoute();
    // The junction takes the first exit after its selected one, counting in
    // steps of one quadrant from step, that is open, leads somewhere and is
    // not the way back along the route. Unchanged when none qualifies.
    void TurnJunction(PathJunction* junction, int step);
    // When the route leaves the junction, runs round a loop and returns to
    // it, the loop's junctions are switched so that the squad drives the loop
    // the other way. Whether it applied.
    bool ReverseLoopAt(PathJunction* junction);

    int FindNearestNodeIndex(const Vector* position) const;
    PathElement* FindNearestPathPoint(const Vector* position);
    static PathElement* GetNextElement(PathElement* element) { return element ? element->GetNext() : nullptr; }
    bool IsOnRoute(const PathElement* element) const;
    PathElement* GetNextRouteElement() const { return next_; }
    PathElement* GetPreviousRouteElement() const { return previous_; }
    int GetHeading() const { return heading_; }
    int GetViewMode() const { return viewMode_; }
    float GetRouteLength() const { return routeLength_; }

    // --- ETA markers ------------------------------------------------------------------------
    // Seconds the squad needs to reach the junction at the units
    // configuration's "SquadSpeed" (0 without a positive speed).
    float GetEta(const PathJunction* junction) const;
    // The markers of the junctions on the route: with the session's
    // "ETAMarkersNodes", counted from the earliest junction named there
    // (none when none of them is on the route); without nodes from the start.
    // Nothing while the session's "ETAMarkersVisible" is off.
    void UpdateEtaMarkers();
    const std::vector<PathEtaMarker>& GetEtaMarkers() const { return etaMarkers_; }
    bool AreEtaMarkersShown() const { return visible_; }

    // --- checkpoint -------------------------------------------------------------------------
    bool SaveState(FileWriter& out) const;
    // False, nothing changed, when the section is cut or its counts are not
    // this graph's (another scene).
    bool LoadState(FileReader& in);
    bool WriteElementRef(FileWriter& out, const PathElement* element) const;
    // Null for none, an index beyond the graph, or a cut file.
    PathElement* ReadElementRef(FileReader& in);

    // --- the ribbon (VKTPathMesh.cpp, VKTPathDrawing.cpp) ----------------------------------
    // Rebuilds the strip and the arrows from the route and posts them.
    void BuildMesh();
    // The geometry of the last build, as posted.
    const std::vector<PathVertex>& GetStripVertices() const { return strip_; }
    const std::vector<PathVertex>& GetArrowVertices() const { return arrows_; }
    void SetTexture(int slot, const char* textureName, const Vector* paramA, const Vector* paramB);
    void SetColors(const Vector* colorA, const Vector* colorB);
    void SetPathVisible(bool visible);
    bool IsPathVisible() const { return visible_; }
    // Once per frame: the scroll advances by the speed (engine clock) and
    // wraps after the route and its tail; the ribbon is drawn with it.
    // Nothing while hidden.
    void UpdateScroll(float elapsedSeconds);
    void SetScrollParams(float speed, float tailFactor)
    {
        scrollSpeed_ = speed;
        scrollTail_ = tailFactor;
    }
    float GetScroll() const { return scroll_; }
    // Half-widths of the ribbon in the tactical and the battle view.
    void SetHalfWidths(float tactical, float battle)
    {
        halfWidths_[PATHVIEW_TACTICAL] = tactical;
        halfWidths_[PATHVIEW_BATTLE] = battle;
    }
    // The game's textures, parameters and colours of the ribbon.
    void ConfigureDefaultLook();

    // While above zero the tactical map's taps are refused (a modal panel of
    // the main screen is open); installed by the screen's owner.
    void SetModalPauseQuery(std::function<int()> query) { modalPauseCount_ = std::move(query); }

    // --- render thread ---------------------------------------------------------------------------
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    // Ribbons drawn since the start (tests).
    uint32_t GetDrawCount() const { return render_.drawCount; }

private:
    // --- route walks ---
    void ClearScratch();
    PathJunction* FindFirstRouteJunction(int& arrivalDirection);
    bool IsUTurn(const PathJunction* from, const PathJunction* to) const;
    PathElement* WayBack(const PathElement* element);
    // --- mesh ---
    float HalfWidth() const { return halfWidths_[viewMode_ == PATHVIEW_BATTLE ? 1 : 0]; }
    void AddSegment(const Vector& from, const Vector& to, float startTrim, float endTrim);
    void AddTurnArc(const Vector& corner, int fromDir, int toDir, float radius);
    void AppendVertex(const Vector& p, float u, float v);
    void BuildArrows();
    // --- render side ---
    bool RendererRunning() const;
    void PostGeometry(Command command, const std::vector<PathVertex>& vertices, uint32_t count);
    void Draw(TovrinRenderer& renderer);

    std::vector<PathJunction> junctions_;
    std::vector<PathConnector> connectors_;
    BoundingBox4 box_;
    Vector start_ = Vector(0, 0, 0, 1);
    PathElement* previous_ = nullptr;
    PathElement* next_ = nullptr;
    int heading_ = PATHDIR_NONE;
    int viewMode_ = PATHVIEW_TACTICAL;
    float routeLength_ = 0.0f;
    bool visible_ = true;
    std::vector<PathEtaMarker> etaMarkers_;
    std::function<int()> modalPauseCount_;

    // --- drawing, application side ---
    bool stripBroken_ = true;
    float halfWidths_[2] = {1.0f, 1.0f};
    float scroll_ = 0.0f;
    float scrollSpeed_ = 120.0f;
    float scrollTail_ = 1.0f;
    std::vector<PathVertex> strip_;
    std::vector<PathVertex> arrows_;
    TextureResource* textures_[TEXTURESLOT_COUNT] = {};
    ShaderSource* sources_[4] = {};
    LinkedShaderProgram* programs_[2] = {};  // ribbon, arrows
    bool renderObjectsCreated_ = false;

    // --- drawing, render side ---
    struct RenderSide {
        GLVertexBuffer* arrowBuffer = nullptr;
        GLVertexBuffer* stripBuffer = nullptr;
        uint32_t arrowCount = 0;
        uint32_t stripCount = 0;
        int viewMode = PATHVIEW_TACTICAL;
        TextureResource* textures[TEXTURESLOT_COUNT] = {};
        Vector paramA[TEXTURESLOT_COUNT] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
        Vector paramB[TEXTURESLOT_COUNT] = {Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)};
        Vector colors[2] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
        float scroll = 0.0f;
        uint32_t drawCount = 0;
    };
    RenderSide render_;
};
