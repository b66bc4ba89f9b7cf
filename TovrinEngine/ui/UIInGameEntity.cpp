#include "ui/UIInGameEntity.h"

#include "ui/UIDrawing.h"
#include "ui/UIElement.h"

#include "scene/EntityRenderingContext.h"
#include "scene/kinds/KindTemplateDefaults.h"

#include "render/TovrinRenderer.h"

namespace {

// The rendering-state bit that submits the entity to the forward pass.
constexpr uint32_t kForwardPassFlag = 0x20;

// Draws the entity's UI tree on the render thread.
class InGameUIRenderingContext : public EntityRenderingContext {
public:
    InGameUIRenderingContext(uint32_t id, Entity* entity, UIElement* element, const Vector& size)
        : EntityRenderingContext(id, entity, 0), element_(element), size_(size)
    {
    }

    void Draw(const Matrix& matrix, const void* /*passData*/, uint32_t /*flags*/, uint32_t /*a*/,
              uint32_t /*b*/) override
    {
        TovrinRenderer* renderer = TovrinRenderer::GetInstance();
        if (renderer && element_)
            InGameUIEntity::DrawTree(*renderer, *element_, matrix, size_, GetBaseColor(), IsMirrored());
    }

private:
    UIElement* element_;
    Vector size_;
};

}  // namespace

// --- InGameUIEntity ------------------------------------------------------------------------------

InGameUIEntity::InGameUIEntity() = default;

InGameUIEntity::~InGameUIEntity()
{
    DeleteRenderingContext();
    UIElement* element = element_.Get();
    element_.Set(nullptr);
    if (element)
        element->Release();
}

void InGameUIEntity::ElementReference::Reset()
{
    SafePointer<UIElement>::Reset();
    // Released elsewhere: the context goes before the element's destruction
    // (posted after this) can reach the render thread.
    owner_.DeleteRenderingContext();
}

void InGameUIEntity::SetUIElement(UIElement* element)
{
    UIElement* old = element_.Get();
    if (element == old)
        return;
    DeleteRenderingContext();
    element_.Set(element);
    if (old)
        old->Release();
    RecreateRenderingContext(true);
}

Matrix InGameUIEntity::UIMatrix(const Matrix& world, const Vector& size)
{
    const Vector& r0 = world.v[0];
    const Vector& r1 = world.v[1];
    const Vector& r2 = world.v[2];
    const Vector& r3 = world.v[3];
    const float sx = 2.0f / size.x;
    const float sy = -2.0f / size.y;
    const float sz = -2.0f / size.z;
    Matrix ui;
    ui.v[0] = Vector(r0.x * sx, r0.y * sx, r0.z * sx, r0.w * sx);
    ui.v[1] = Vector(r2.x * sy, r2.y * sy, r2.z * sy, r2.w * sy);
    ui.v[2] = Vector(r1.x * sz, r1.y * sz, r1.z * sz, r1.w * sz);
    ui.v[3] = Vector(r3.x + r1.x + r2.x - r0.x, r3.y + r1.y + r2.y - r0.y, r3.z + r1.z + r2.z - r0.z,
                     r3.w + r1.w + r2.w - r0.w);
    return ui;
}

void InGameUIEntity::DrawTree(TovrinRenderer& renderer, UIElement& element, const Matrix& world, const Vector& size,
                              const Vector& color, bool entityMirrored)
{
    // The quad batches project with the renderer's UI matrix, which the
    // screens set to their own layout camera: while the board draws it is
    // the scene camera's view x projection (the quads' corners are world
    // points), and the screens' matrices come back afterwards.
    UIDrawing::FlushBatches(renderer);
    const Matrix screenA = renderer.GetUIMatrixA();
    const Matrix screenB = renderer.GetUIMatrixB();
    Matrix viewProjection;
    UIRenderState::GetViewProjection(renderer, viewProjection);
    renderer.SetCurrentUIMatrices(viewProjection, viewProjection);
    // The UI mapping swaps two axes (it mirrors), and so does the screens'
    // camera with y growing downwards, which the walk's culling is made
    // for; the scene's camera does not, so the two cancel and the tree is
    // walked as mirrored as the entity itself.
    UIDrawing::Walk(renderer, element, UIMatrix(world, size), color, entityMirrored, nullptr);
    UIDrawing::FlushBatches(renderer);
    renderer.SetCurrentUIMatrices(screenA, screenB);
}

EntityRenderingContext* InGameUIEntity::CreateRenderingContext()
{
    UIElement* element = element_.Get();
    const InGameUITemplate* ui = dynamic_cast<const InGameUITemplate*>(GetTemplate());
    const bool draws = element && ui && InGameUITemplate::IsUsableSize(ui->GetSize());
    // The board is drawn in the scene's forward pass, over what is behind it.
    entitykinds::ChangeEnforcedRenderingFlags(*this, kForwardPassFlag, draws ? kForwardPassFlag : 0u);
    if (!draws)
        return nullptr;
    return new InGameUIRenderingContext(GetReusableId(), this, element, ui->GetSize());
}
