#include "render/mesh/InstancedDrawBatch.h"

#include <algorithm>

InstancedDrawBatch gInstancedDrawBatch;

bool InstancedDrawBatch::DrawsBefore(const Record& a, const Record& b)
{
    const auto meshA = reinterpret_cast<uintptr_t>(a.mesh);
    const auto meshB = reinterpret_cast<uintptr_t>(b.mesh);
    if (meshA != meshB)
        return meshA > meshB;
    if (a.preset != b.preset)
        return a.preset > b.preset;
    return a.mirrored > b.mirrored;
}

void InstancedDrawBatch::Begin(uint32_t pass, uint32_t renderFlags)
{
    active_ = true;
    count_ = 0;
    pass_ = pass;
    renderFlags_ = renderFlags;
    runsDrawn_ = 0;
}

bool InstancedDrawBatch::Add(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& instance,
                             const Matrix& second, const Vector& color, float desaturationScale, bool mirrored,
                             uint32_t preset, const Matrix3x4* bones, uint32_t boneCount, uint32_t value, int pass,
                             uint32_t renderFlags)
{
    if (!mesh)
        return false;
    const bool hasBones = bones && boneCount > 0;
    if (!active_ || hasBones || pass < 0) {
        const MeshInstance single{instance, color};
        MeshRenderData::GroupDraw draw;
        draw.preset = preset;
        draw.mirrored = mirrored;
        draw.desaturationScale = desaturationScale;
        draw.pass = uint32_t(pass);
        draw.renderFlags = renderFlags;
        draw.bones = hasBones ? bones : nullptr;
        draw.boneCount = hasBones ? boneCount : 0;
        mesh->DrawGroup(renderer, &single, 1, draw);
        return false;
    }
    if (count_ == kCapacity) {
        DrawHeld(renderer);
        count_ = 0;
    }
    records_[count_++] = {instance, second, color, desaturationScale, mesh, value, preset, uint8_t(mirrored ? 1 : 0)};
    return true;
}

void InstancedDrawBatch::Flush(TovrinRenderer& renderer)
{
    active_ = false;
    DrawHeld(renderer);
    count_ = 0;
}

void InstancedDrawBatch::DrawHeld(TovrinRenderer& renderer)
{
    // Fewer than three records keep the order they came in.
    if (count_ >= 3)
        std::stable_sort(records_, records_ + count_, DrawsBefore);
    uint32_t first = 0;
    while (first < count_) {
        const Record& head = records_[first];
        uint32_t end = first + 1;
        while (end < count_ && records_[end].mesh == head.mesh && records_[end].preset == head.preset &&
               records_[end].mirrored == head.mirrored)
            ++end;
        for (uint32_t i = first; i < end; ++i)
            instances_[i - first] = {records_[i].instance, records_[i].color};
        MeshRenderData::GroupDraw draw;
        draw.preset = head.preset;
        draw.mirrored = head.mirrored != 0;
        draw.desaturationScale = head.desaturationScale;
        draw.pass = pass_;
        draw.renderFlags = renderFlags_;
        head.mesh->DrawGroup(renderer, instances_, end - first, draw);
        ++runsDrawn_;
        first = end;
    }
}
