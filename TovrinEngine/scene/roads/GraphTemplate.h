#pragma once
// GraphTemplate: the template of road networks (entity class "GraphEntity",
// type 3). It holds the look of the drawn road band (width, texture, blend
// mode, how much road one texture repeat covers, whether dead-end curve ends
// are drawn) and the template path of the flags a new graph starts with.
// Application thread only.
//
// The look becomes GPU objects when the template is loaded and again after
// each property change: the band's texture and the "Graph" shader family in
// three variants (straight pieces, curved pieces "CATMULL_ROM", arrows
// "ARROW"; the first two with "TEXTURE" when there is a texture), each
// linked into a program. The graphs' render objects take their own
// references to them. Without running shader definitions (tools, tests
// without a renderer) there is no look and the band is not drawn.

#include "core/text/NameString.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class LinkedShaderProgram;
class ShaderSource;
class TextureResource;

// The template's data: the road's look and its descriptor, without the
// shader programs and texture. The content tools register it under
// "GraphTemplate" (its entities are made by their registered class).
class GraphTemplateSchema : public EntityTemplate {
public:
    GraphTemplateSchema();
    TOVRIN_REFLECTED_CLASS(GraphTemplateSchema)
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

protected:
    NameString nodeTemplate_;
    float width_ = 1.0f;
    NameString texture_;
    uint32_t blendMode_ = 0;
    float mappingSize_ = 10.0f;
    bool cutOffNastyEnds_ = false;
};

class GraphTemplate : public GraphTemplateSchema {
public:
    GraphTemplate() = default;
    ~GraphTemplate() override;

    Entity* CreateEntityInstance() override;
    // The base load; when it succeeds, the look is loaded on this thread.
    bool LoadBinaryTemplate() override;
    // The look is reloaded (on the resource thread, waiting), then the base
    // hook tells every graph of the template.
    void OnPropertyChanged(const char* propertyName) override;

    // --- the look ------------------------------------------------------------------------
    // Releases the old look and loads the new one with the load mode
    // (RESOURCELOAD_NOW at once on this thread, RESOURCELOAD_WAIT on the
    // resource thread).
    void ReloadLook(int loadMode);
    void ReleaseLook();
    // GRAPHPROGRAM_STRAIGHT, _CURVE or _ARROW (GraphRenderingContext.h); null
    // when it could not be made.
    LinkedShaderProgram* GetProgram(int which) const;
    TextureResource* GetTextureResource() const { return textureResource_; }

private:
    TextureResource* textureResource_ = nullptr;
    // Vertex and fragment source of each program, in program order.
    ShaderSource* sources_[6] = {};
    LinkedShaderProgram* programs_[3] = {};
};
