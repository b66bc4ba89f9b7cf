#pragma once
// InstancedDrawBatch (gInstancedDrawBatch): collects the rigid mesh instances
// a pass draws, sorts them so that instances of one mesh with the same preset
// and mirroring are adjacent, and draws each run with one program and state
// set-up per mesh part followed by one draw call per instance
// (MeshRenderData::DrawInstances).
//
// The scene pass opens the batch around its deferred pass (Begin, Flush);
// mesh render objects, SFX mesh elements and the instanced mesh tasks add
// their instances. Anything added while no batch is open, with bone
// matrices or with a negative pass is drawn at once as a group of one with
// its own pass and render flags. A full batch (512 records) is drawn and
// opened again. Runs are drawn with the pass and render flags of Begin and
// the desaturation scale of their first record (MeshRenderData::DrawGroup).
//
// Render thread only.

#include "render/mesh/MeshRenderData.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class TovrinRenderer;

class InstancedDrawBatch {
public:
    static constexpr uint32_t kCapacity = 512;

    struct Record {
        Matrix instance;
        Matrix second;  // kept with the instance; not read when drawing
        Vector color;
        float desaturationScale;
        MeshRenderData* mesh;
        uint32_t value;  // kept; not read when drawing
        uint32_t preset;
        uint8_t mirrored;
    };

    void Begin(uint32_t pass, uint32_t renderFlags);
    // True when the instance is held by the open batch; false when it was
    // drawn at once (closed batch, bones given, negative pass) or no mesh.
    bool Add(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& instance, const Matrix& second,
             const Vector& color, float desaturationScale, bool mirrored, uint32_t preset, const Matrix3x4* bones,
             uint32_t boneCount, uint32_t value, int pass, uint32_t renderFlags);
    // Draws what is held and closes the batch.
    void Flush(TovrinRenderer& renderer);

    bool IsActive() const { return active_; }
    uint32_t GetCount() const { return count_; }
    // Runs drawn since the last Begin (statistics, tests).
    uint32_t GetRunsDrawn() const { return runsDrawn_; }

    // The order runs are drawn in: mesh, then preset, then mirrored, each
    // descending. True when a goes before b.
    static bool DrawsBefore(const Record& a, const Record& b);

private:
    void DrawHeld(TovrinRenderer& renderer);

    bool active_ = false;
    uint32_t count_ = 0;
    uint32_t pass_ = 0;
    uint32_t renderFlags_ = 0;
    uint32_t runsDrawn_ = 0;
    Record records_[kCapacity];
    MeshInstance instances_[kCapacity];  // one run's instances as they are drawn
};

extern InstancedDrawBatch gInstancedDrawBatch;
