#pragma once
// VKTPathRendererRenderObject: the render object of a route ribbon
// (VKTPathRendererEntity). Made on the application thread with the look of
// the entity's view (tactical or battlefield) from its template; from then on
// changed only by the entity's commands:
//   20 route      u32 count, Vector* points (freed here), u8 closed,
//                 f32 shown distance, f32 squad distance
//   21 distances  f32 shown distance, f32 squad distance
// On the route it builds the ribbon (BuildPathRibbon) into its vertex and
// index buffers; every draw runs the signal along it on the system clock.
// Without a running renderer a command applies at once on the calling thread
// and no GPU buffer is made (tools, tests).
//
// The shader family "VKTPathV2" in its "QUANTISED" variant draws the quads:
// attributes Position (A), Normal (B) as normalised u16, BlendWeight (the
// corner), Color (the side bytes) and Tangent (the mark bytes) as normalised
// bytes; UserVSHParams[0] (width, mapping scale, shown distance, signal
// position; distances in route units x 2.5 / 32767), UserVSHParams[1]
// (level), VertexDenormalizationBox (the quantisation box), UserPSHParams
// (colour, signal colour).

#include "game/entities/PathRendererEntity.h"

#include "core/math/Vector.h"
#include "scene/EntityRenderingContext.h"

#include <cstdint>

class GLIndexBuffer;
class GLVertexBuffer;
class LinkedShaderProgram;
class TextureResource;

// The light pulse running along the route: it starts at the shown distance,
// runs to the route's end at its velocity, then stays dark for the timeout
// and starts again.
struct PathSignalClock {
    static constexpr float kNone = 1000000.0f;
    float shownDistance = 0.0f;
    float squadDistance = 0.0f;
    float totalLength = 0.0f;
    float velocity = 200.0f;
    float timeout = 4.0f;
    double startSeconds = 0.0;

    // The signal's route distance (x 2.5 / 32767) at the time, or kNone while
    // none shows; a signal over for its timeout restarts at the time.
    float Advance(double nowSeconds);
};

class VKTPathRendererRenderObject : public EntityRenderingContext {
public:
    enum Command : uint32_t {
        COMMAND_ROUTE = 20,
        COMMAND_DISTANCES = 21,
    };

    // Application thread, inside the entity's CreateRenderingContext.
    VKTPathRendererRenderObject(uint32_t id, VKTPathRendererEntity* entity);
    ~VKTPathRendererRenderObject() override;

    // --- commands (application thread) -----------------------------------------------------
    void PostRoute(const DynArray<Vector>& points, bool closed, float shownDistance, float squadDistance);
    void PostDistances(float shownDistance, float squadDistance);

    // --- drawing (render thread) -------------------------------------------------------------
    // Nothing without segments or before the program is linked.
    void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passArgumentA,
              uint32_t passArgumentB) override;

    // --- state (render thread once made) -----------------------------------------------------
    const PathRibbon& GetRibbon() const { return ribbon_; }
    uint32_t GetSegmentCount() const { return uint32_t(ribbon_.indices.size() / 6); }
    const VKTPathRendererTemplate::Look& GetLook() const { return look_; }
    float GetScaledMappingScale() const { return mappingScale_; }
    float GetDepthBias() const { return depthBias_; }
    const PathSignalClock& GetSignal() const { return signal_; }
    // The distances as the program takes them (x 2.5 / 32767).
    float GetScaledShownDistance() const { return scaledShown_; }
    float GetScaledSquadDistance() const { return scaledSquad_; }
    uint32_t GetDrawCount() const { return drawCount_; }

private:
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    void ApplyRoute(const Vector* points, uint32_t count, bool closed);
    void ApplyDistances(float shownDistance, float squadDistance);

    VKTPathRendererTemplate::Look look_;
    Vector color_ = Vector(1, 1, 1, 1);
    Vector signalColor_ = Vector(4, 4, 4, 1);
    float mappingScale_ = 0.0f;
    float depthBias_ = 0.0f;
    float scaledShown_ = 0.0f;
    float scaledSquad_ = 0.0f;
    PathSignalClock signal_;
    PathRibbon ribbon_;
    TextureResource* texture_ = nullptr;
    LinkedShaderProgram* program_ = nullptr;
    GLVertexBuffer* vertexBuffer_ = nullptr;
    GLIndexBuffer* indexBuffer_ = nullptr;
    uint32_t drawCount_ = 0;
};
