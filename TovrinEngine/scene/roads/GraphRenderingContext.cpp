/*
 * Draws a graph's road band from unit shapes repeated in shared buffers, each copy stamped with an
 * instance index, while the real positions travel as uniform vectors. Construction snapshots the
 * template's look and takes a reference to each program and the texture, so a later template
 * reload cannot remove them from a live context. Draw makes sure the buffers exist, sets the
 * states common to both piece kinds and works out one colour. Straight and curved pieces then pass
 * through the same batching routine, which differs for them only in its counts.
 */
#include "scene/roads/GraphRenderingContext.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureResource.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"

#include <vector>

namespace {

// The graph's sampler: clamped across the band, repeated along it.
constexpr uint32_t kGraphSamplerFlags = 2;
constexpr float kHighlight = 2.0f;
constexpr uint32_t kFloatsPerVertex = 3;
constexpr uint32_t kStraightVertices = 4;
// 63 steps need 64 lower/upper pairs, hence 128 vertices per curve. Eight curves make 1024
// vertices, well within the 16-bit indices.
constexpr uint32_t kCurveVertices = 2 * (GraphRenderingContext::kCurveSteps + 1);
constexpr uint32_t kArrowVertices = 3;

// The render thread's shared buffers.
struct SharedBuffers {
    GLVertexBuffer* straightVertices = nullptr;
    GLIndexBuffer* straightIndices = nullptr;
    GLVertexBuffer* curveVertices = nullptr;
    GLIndexBuffer* curveIndices = nullptr;
    GLVertexBuffer* arrowVertices = nullptr;
};
SharedBuffers gShared;

// The records go to the program as one run of vectors.
static_assert(sizeof(GraphStraightPiece) == 2 * sizeof(Vector), "a straight piece is two vectors");
// DrawPieces steps through the records as a plain vector array, so padding in either struct would
// shift every piece after the first.
static_assert(sizeof(GraphCurvePiece) == 4 * sizeof(Vector), "a curve piece is four vectors");

// The instance index is stored as a float because all three values share one float attribute;
// numbers this small convert exactly.
void AddVertex(std::vector<float>& out, float along, float side, uint32_t instance)
{
    out.push_back(along);
    out.push_back(side);
    out.push_back(float(instance));
}

}  // namespace

// Owns the geometry from the first line on, whichever way the constructor leaves.
GraphRenderingContext::GraphRenderingContext(uint32_t id, GraphEntity* entity, uint32_t constructionFlags,
                                             GraphGeometry* geometry)
    : EntityRenderingContext(id, entity, constructionFlags), geometry_(geometry)
{
    const EntityTemplate* entityTemplate = entity ? entity->GetTemplate() : nullptr;
    // The type test has to precede the cast to GraphTemplate below. Returning here leaves the
    // programs and texture at their null defaults.
    if (!entityTemplate || !EntityTypeHierarchy::IsKindOf(entityTemplate->GetType(), ENTITY_GRAPH)) {
        delete geometry_;
        geometry_ = nullptr;
        return;
    }
    const auto* graphTemplate = static_cast<const GraphTemplate*>(entityTemplate);
    width_ = graphTemplate->GetWidth();
    const float mappingSize = graphTemplate->GetMappingSize();
    // A mapping size of 4 gives 0.25; a size of 0 gives 0 instead of a division by zero.
    inverseMappingSize_ = mappingSize != 0.0f ? 1.0f / mappingSize : 0.0f;
    blendMode_ = graphTemplate->GetBlendMode();
    for (int i = 0; i < GRAPHPROGRAM_COUNT; ++i) {
        programs_[i] = graphTemplate->GetProgram(i);
        if (programs_[i])
            gShaderManager.AddProgramRef(programs_[i]);
    }
    texture_ = graphTemplate->GetTextureResource();
    if (texture_)
        texture_->AddRef();
}

GraphRenderingContext::~GraphRenderingContext()
{
    delete geometry_;
    for (LinkedShaderProgram* program : programs_)
        gShaderManager.ReleaseProgram(program);
    if (texture_)
        texture_->Release();
}

// --- shared buffers ---------------------------------------------------------------------------------

void GraphRenderingContext::CreateSharedBuffers(TovrinRenderer& renderer)
{
    // Dropping the old set first lets this be called again without leaking buffers.
    DestroySharedBuffers();
    std::vector<float> vertices;
    std::vector<uint16_t> indices;

    for (uint32_t i = 0; i < kStraightInstances; ++i) {
        AddVertex(vertices, 0.0f, -0.5f, i);
        AddVertex(vertices, 1.0f, -0.5f, i);
        AddVertex(vertices, 1.0f, 0.5f, i);
        AddVertex(vertices, 0.0f, 0.5f, i);
        const uint16_t base = uint16_t(kStraightVertices * i);
        // Two triangles share the diagonal from corner 0 to corner 2; instance 1 gets indices 4,
        // 5, 6 and 4, 6, 7.
        for (uint16_t corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + corner));
    }
    gShared.straightVertices =
        renderer.CreateVertexBuffer(uint32_t(vertices.size() * sizeof(float)), 0, vertices.data());
    gShared.straightIndices =
        renderer.CreateIndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), 0, indices.data());

    // A strip of lower (L) and upper (U) vertices: pair j is (Lj, Uj).
    vertices.clear();
    indices.clear();
    for (uint32_t i = 0; i < kCurveInstances; ++i) {
        // The inclusive bound adds the closing pair at exactly 1, so a strip reaches the end of
        // its piece.
        for (uint32_t j = 0; j <= kCurveSteps; ++j) {
            const float along = float(j) / float(kCurveSteps);
            AddVertex(vertices, along, -0.5f, i);
            AddVertex(vertices, along, 0.5f, i);
        }
        const uint32_t base = kCurveVertices * i;
        for (uint32_t j = 0; j < kCurveSteps; ++j) {
            // Step 0 of instance 1 has base 128: lower 128, upper 129, next pair 130 and 131,
            // giving triangles 128, 131, 129 and 128, 130, 131. Neighbouring steps reuse the pair
            // between them.
            const uint16_t lower = uint16_t(base + 2 * j);
            const uint16_t upper = uint16_t(lower + 1);
            const uint16_t nextLower = uint16_t(lower + 2);
            const uint16_t nextUpper = uint16_t(lower + 3);
            for (uint16_t index : {lower, nextUpper, upper, lower, nextLower, nextUpper})
                indices.push_back(index);
        }
    }
    gShared.curveVertices = renderer.CreateVertexBuffer(uint32_t(vertices.size() * sizeof(float)), 0, vertices.data());
    gShared.curveIndices = renderer.CreateIndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), 0, indices.data());

    vertices.clear();
    // Base corners at 0 and the tip at 1. No vertex is shared, so arrows have no index buffer.
    for (uint32_t i = 0; i < kArrowInstances; ++i) {
        AddVertex(vertices, 0.0f, -0.5f, i);
        AddVertex(vertices, 0.0f, 0.5f, i);
        AddVertex(vertices, 1.0f, 0.0f, i);
    }
    gShared.arrowVertices = renderer.CreateVertexBuffer(uint32_t(vertices.size() * sizeof(float)), 0, vertices.data());
}

void GraphRenderingContext::DestroySharedBuffers()
{
    TovrinRenderer::ReleaseBuffer(gShared.straightVertices);
    TovrinRenderer::ReleaseBuffer(gShared.straightIndices);
    TovrinRenderer::ReleaseBuffer(gShared.curveVertices);
    TovrinRenderer::ReleaseBuffer(gShared.curveIndices);
    TovrinRenderer::ReleaseBuffer(gShared.arrowVertices);
}

bool GraphRenderingContext::HasSharedBuffers()
{
    // One pointer answers for the whole set because CreateSharedBuffers fills all five in a single
    // call.
    return gShared.straightVertices != nullptr;
}

// --- drawing ----------------------------------------------------------------------------------------------

void GraphRenderingContext::Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t, uint32_t)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!geometry_ || !renderer)
        return;
    if (!HasSharedBuffers())
        CreateSharedBuffers(*renderer);

    // A texture that is missing or still loading is passed as null, and the band is drawn
    // regardless.
    const GLTexture* texture = texture_ && texture_->IsLoaded() ? texture_->GetTexture() : nullptr;
    renderer->SetTexture(0, texture, kGraphSamplerFlags);
    renderer->SetBlendMode(blendMode_);
    renderer->SetCullMode(CULLMODE_NONE);
    renderer->SetDepthState(DEPTHFUNC_LESS_EQUAL, false, 0.0f, 0.0f);

    const Vector pass = passData ? *static_cast<const Vector*>(passData) : Vector(1, 1, 1, 1);
    // Highlighting replaces the base colour but is still multiplied by the pass colour.
    const Vector own =
        (flags & kGraphDrawHighlighted) ? Vector(kHighlight, kHighlight, kHighlight, kHighlight) : GetBaseColor();
    const Vector color = own * pass;

    const DynArray<GraphStraightPiece>& straight = geometry_->straightPieces;
    // The emptiness test also protects the access to element 0, whose address starts the vector
    // run.
    if (!straight.IsEmpty())
        DrawPieces(*renderer, programs_[GRAPHPROGRAM_STRAIGHT], gShared.straightVertices, gShared.straightIndices,
                   &straight[0].start, uint32_t(straight.Count()), 2, kStraightInstances, kStraightVertices, 2, matrix,
                   color);
    const DynArray<GraphCurvePiece>& curves = geometry_->curvePieces;
    if (!curves.IsEmpty())
        DrawPieces(*renderer, programs_[GRAPHPROGRAM_CURVE], gShared.curveVertices, gShared.curveIndices,
                   &curves[0].points[0], uint32_t(curves.Count()), 4, kCurveInstances, kCurveVertices, 2 * kCurveSteps,
                   matrix, color);

    // Unbinding keeps later GL code from picking up this attribute array or these buffers by
    // accident.
    gGL.DisableVertexAttribArray(0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool GraphRenderingContext::DrawPieces(TovrinRenderer& renderer, LinkedShaderProgram* program,
                                       const GLVertexBuffer* vertices, const GLIndexBuffer* indices,
                                       const Vector* records, uint32_t pieceCount, uint32_t vectorsPerPiece,
                                       uint32_t piecesPerBatch, uint32_t verticesPerPiece, uint32_t trianglesPerPiece,
                                       const Matrix& matrix, const Vector& color) const
{
    // Leaves before touching any GL state, so one unusable program does not stop the other kind of
    // piece from being drawn.
    if (!program || program->GetProgramName() == 0 || !vertices || !indices)
        return false;
    // VertexAttribPointer records the buffer bound at that moment, so the bind must come first;
    // its null pointer then means offset 0 in that buffer.
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertices->GetName());
    gGL.EnableVertexAttribArray(0);
    gGL.VertexAttribPointer(0, GLint(kFloatsPerVertex), GL_FLOAT, GL_FALSE, GLsizei(kFloatsPerVertex * sizeof(float)),
                            nullptr);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    // The program has to be current before its uniforms are set.
    renderer.UseProgram(program);
    program->SetUniform(SHADERUNIFORM_GRAPH_PARAMS, Vector(width_, inverseMappingSize_, 0.0f, 0.0f));
    program->SetTransform(renderer, matrix, 1);
    program->SetColor(color);
    // 70 straight pieces go out as 32, 32 and 6. The last batch starts at vector 128, uploads 12
    // vectors and draws 24 vertices as 12 triangles. Every batch reuses the buffers from instance
    // 0, so its upload must come before its draw.
    for (uint32_t first = 0; first < pieceCount; first += piecesPerBatch) {
        const uint32_t count = pieceCount - first < piecesPerBatch ? pieceCount - first : piecesPerBatch;
        program->SetUniform(SHADERUNIFORM_CONTROL_POINTS, records + first * vectorsPerPiece, count * vectorsPerPiece);
        renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, count * verticesPerPiece, 0, count * trianglesPerPiece);
    }
    return true;
}
