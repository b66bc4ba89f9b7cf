#pragma once
// GraphTemplate: the template of road networks (entity class "GraphEntity",
// type 3). It holds the look of the drawn road band (width, texture, blend
// mode, how much road one texture repeat covers, whether dead-end curve ends
// are drawn) and the template path of the flags a new graph starts with.
// Application thread only.

#include "core/text/NameString.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class GraphTemplate : public EntityTemplate {
public:
    GraphTemplate();
    ~GraphTemplate() override;

    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }

    const char* GetClassName() const override { return "GraphTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "GraphEntity"; }

    // "Node template": full template path of the flags a new graph creates.
    const NameString& GetNodeTemplate() const { return nodeTemplate_; }
    void SetNodeTemplate(const char* path) { nodeTemplate_.Set(path); }
    float GetWidth() const { return width_; }
    void SetWidth(float width) { width_ = width; }
    const NameString& GetTexture() const { return texture_; }
    // 0 "None" .. 8 "Min", as the renderer numbers blend modes.
    uint32_t GetBlendMode() const { return blendMode_; }
    float GetMappingSize() const { return mappingSize_; }
    bool CutsOffNastyEnds() const { return cutOffNastyEnds_; }
    void SetCutOffNastyEnds(bool cut) { cutOffNastyEnds_ = cut; }

private:
    NameString nodeTemplate_;
    float width_ = 1.0f;
    NameString texture_;
    uint32_t blendMode_ = 0;
    float mappingSize_ = 10.0f;
    bool cutOffNastyEnds_ = false;
};
