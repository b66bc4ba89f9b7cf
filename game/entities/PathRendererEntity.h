#pragma once
// VKTPathRendererEntity (entity type 261): a route drawn as a smooth ribbon
// over a road graph. A scene script builds it segment by segment from pairs
// of connected flags ("BeginPath", "AddGraphSegment", "FinishPath"), then
// keeps telling it where the squad is ("ResetSquadPosition",
// "UpdateSquadPosition"); the ribbon shows from the squad (or from the first
// marked point, whichever comes first) on.
//
// Route points: x, y, z and w = the point's sideways offset (to the right
// of travel); a negative w marks the point (the magnitude is the offset).
// Samples lie every 2.5 units along each connection, exact from both ends
// (the remainder falls in the middle). FinishPath smooths the route with a
// Gaussian of the template's "Smoothness" over up to nine neighbours each
// side (wrapping on a closed route, one whose ends lie within 0.1; sharp
// turns are not smoothed across), pushes each point sideways by its offset,
// measures the length up to the first marked point and takes the box of the
// points (raised by 1000) as its bounds.
//
// BuildPathRibbon is the ribbon's geometry, as the render side uploads it:
// one quad of four 28-byte vertices per segment, quantised to the route's
// box (see PathRibbonVertex); nothing for fewer than three points.
//
// The template (VKTPathRendererTemplate) holds the look of the tactical
// and the battlefield view: texture, blend mode, width, height above the
// road, depth offset, colour, the signal (a light pulse running ahead of the
// squad: its colour, pause and speed) and the texture's mapping scale (its
// schema, PathRendererSchemas.h, which the content tools cook with). It
// loads the two textures and the program of the shader family "VKTPathV2"
// (variant "QUANTISED") when it is loaded and after every property change.
//
// The render object (PathRendererRenderObject.h) gets the finished route and
// every new squad distance as commands.
//
// Application thread (scene scripts); BuildPathRibbon is pure.

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "game/entities/PathRendererSchemas.h"

#include <cstdint>
#include <vector>

class FlagEntity;
class LinkedShaderProgram;
class ShaderSource;
class TextureResource;
class VKTPathRendererRenderObject;

class VKTPathRendererTemplate : public VKTPathRendererTemplateSchema {
public:
    static constexpr const char* kShaderFamily = "VKTPathV2";
    static constexpr const char* kShaderOptions = "QUANTISED";

    ~VKTPathRendererTemplate() override;
    // A VKTPathRendererEntity.
    Entity* CreateEntityInstance() override;
    // The base load; when it succeeds, the look's resources are loaded on this thread.
    bool LoadBinaryTemplate() override;
    // The resources are loaded again, then the entities are told.
    void OnPropertyChanged(const char* propertyName) override;

    // --- resources -----------------------------------------------------------------------
    // Releases them and loads them again (RESOURCELOAD_NOW on this thread,
    // RESOURCELOAD_WAIT on the resource thread). Nothing without shader
    // definitions or resources (tools, tests).
    void ReloadResources(int loadMode);
    void ReleaseResources();
    // The view's texture; null when it has none.
    TextureResource* GetTexture(bool battlefield) const { return textures_[battlefield ? 1 : 0]; }
    // One program serves both views. Null when it could not be made.
    LinkedShaderProgram* GetProgram() const { return program_; }

private:
    TextureResource* textures_[2] = {};
    ShaderSource* sources_[2] = {};
    LinkedShaderProgram* program_ = nullptr;
};

// One ribbon vertex: both ends of its segment (quantised x, y, z and the
// route distance x 2.5, each 16 bits), the corner, both ends' side
// directions (x and z as bytes; B's inverted when the route turns back after
// it) and mark distances.
struct PathRibbonVertex {
    uint16_t a[4];
    uint16_t b[4];
    uint8_t corner[4];
    uint8_t sides[4];
    uint8_t marks[4];
};
static_assert(sizeof(PathRibbonVertex) == 28, "the ribbon's vertex is 28 bytes");

struct PathRibbon {
    std::vector<PathRibbonVertex> vertices;
    std::vector<uint16_t> indices;
    BoundingBox4 box;       // the quantisation box
    float totalLength = 0;  // of the route
};

// The ribbon of a finished route (nothing for fewer than three points).
void BuildPathRibbon(const DynArray<Vector>& points, bool closed, PathRibbon& out);

class VKTPathRendererEntity : public VKTPathRendererEntitySchema {
public:
    static constexpr float kSampleSpacing = 2.5f;
    static constexpr int kMaxPoints = 65536;
    static constexpr uint32_t kNoMark = 0xFFFFFFFFu;

    // The render object, with the route and the distances.
    EntityRenderingContext* CreateRenderingContext() override;
    bool HasDynamicRenderingContext() const override { return true; }

    // --- script methods ------------------------------------------------------------------
    void BeginPath();
    // Nothing unless both flags exist, share their graph and are joined by a
    // connection of positive length.
    void AddGraphSegment(FlagEntity* start, FlagEntity* end, float offset, bool markStart, bool negateFirst,
                         bool negateEnd);
    void FinishPath();
    // Takes effect when the ribbon is next built.
    void SetBattlefieldMode(bool battlefield) { battlefield_ = battlefield; }
    void ResetSquadPosition(const Vector& position, const Vector& direction);
    void UpdateSquadPosition(const Vector& position);

    // --- state ---------------------------------------------------------------------------
    const DynArray<Vector>& GetPoints() const { return points_; }
    bool IsClosed() const { return closed_; }
    bool IsBattlefieldMode() const { return battlefield_; }
    uint32_t GetFirstMarkIndex() const { return firstMarkIndex_; }
    float GetLengthToMark() const { return lengthToMark_; }
    float GetSquadDistance() const { return squadDistance_; }
    // min(length to the first mark, squad distance): where the ribbon starts.
    float GetShownDistance() const { return shownDistance_; }
    VKTPathRendererRenderObject* GetRenderObject() const;

private:
    void Smooth();
    float LengthUpTo(int index) const;
    void StoreSquadDistance(float distance);

    DynArray<Vector> points_;
    Vector pendingEnd_ = Vector(0, 0, 0, 0);
    bool hasPendingEnd_ = false;
    uint32_t firstMarkIndex_ = kNoMark;
    float lengthToMark_ = 3.402823466e+38f;
    float squadDistance_ = 0.0f;
    float shownDistance_ = 0.0f;
    int segmentIndex_ = 0;
    float lengthBeforeSegment_ = 0.0f;
    bool closed_ = false;
    bool battlefield_ = false;
};
