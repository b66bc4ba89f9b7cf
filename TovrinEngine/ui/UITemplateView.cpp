#include "ui/UITemplateView.h"

#include "ui/UICommand.h"

#include "render/FeatureTask.h"
#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"
#include "render/mesh/MeshRenderData.h"

#include "core/base/GameConsole.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/sfx/SFXRenderObject.h"

UITemplateView::UITemplateView(const char* templateName)
{
    className_.Set("UITemplateView");
    if (templateName)
        SetTemplate(templateName, nullptr);
}

void UITemplateView::OnRelease()
{
    UIElement::OnRelease();
    ReleaseEffect();
    if (template_)
        template_->DecreaseUsageCount();
    template_ = nullptr;
}

void UITemplateView::ReleaseEffect()
{
    if (effect_)
        effect_->Release();
    effect_ = nullptr;
}

void UITemplateView::SetTemplate(const char* name)
{
    ReleaseEffect();
    if (template_)
        template_->DecreaseUsageCount();
    template_ = name ? TemplateRegistry::FindTemplateByName(name, TEMPLATELOAD_CREATE) : nullptr;
    MeshRenderData* mesh = nullptr;
    BoundingBox4 box;
    if (template_) {
        template_->IncreaseUsageCount();
        if (EntityTypeHierarchy::IsKindOf(template_->GetType(), ENTITY_MESH)) {
            auto* meshTemplate = dynamic_cast<MeshTemplate*>(template_);
            mesh = meshTemplate ? meshTemplate->GetRenderData() : nullptr;
            if (mesh)
                box = mesh->GetLocalBox();
        }
    }
    UICommand<&UITemplateView::ExecuteCommand> command(UICOMMAND_TEMPLATEVIEW_SET_MESH, this,
                                                       kPointerBytes + 2 * kVectorBytes);
    command.Write(mesh);
    command.Write(box.Min);
    command.Write(box.Max);
}

void UITemplateView::SetTemplate(const char* name, const char* presetName)
{
    SetTemplate(name);
    PostPreset(presetName);
}

void UITemplateView::SetShaderPreset(const char* presetName)
{
    PostPreset(presetName);
}

void UITemplateView::PostPreset(const char* presetName)
{
    if (!template_ || !EntityTypeHierarchy::IsKindOf(template_->GetType(), ENTITY_MESH))
        return;
    const int index = presetName ? static_cast<MeshTemplate*>(template_)->FindShaderPreset(presetName) : 0;
    UICommand<&UITemplateView::ExecuteCommand> command(UICOMMAND_TEMPLATEVIEW_SET_PRESET, this, 4);
    command.Write(int32_t(index < 0 ? 0 : index));
}

void UITemplateView::Restart()
{
    ReleaseEffect();
    auto* effect = template_ && EntityTypeHierarchy::IsKindOf(template_->GetType(), ENTITY_SFX)
                       ? static_cast<SFXTemplate*>(template_)
                       : nullptr;
    if (effect && effect->GetDefinition()) {
        // A player of its own, outside the scene's grid, on the engine clock
        // (the UI plays on while the game is paused).
        effect_ = new SFXRenderObject(0, nullptr, SFXOBJECT_NO_SECTOR_GRID | SFXOBJECT_CLOCK_A, false);
        effect_->SetDefinition(effect->GetDefinition(), Matrix::ONE, false);
        effect_->Start(false, false);
    }
    UICommand<&UITemplateView::ExecuteCommand> command(UICOMMAND_TEMPLATEVIEW_SET_EFFECT, this, kPointerBytes);
    command.Write(effect_);
}

void UITemplateView::BreakLoop(const char* loopName)
{
    if (effect_)
        effect_->BreakLoop(loopName);
}

void UITemplateView::SetLocalMatrix(const Matrix& matrix)
{
    UICommand<&UITemplateView::ExecuteCommand> command(UICOMMAND_TEMPLATEVIEW_SET_MATRIX, this, kMatrixBytes);
    command.Write(matrix);
}

void UITemplateView::LocalRotateWithOffset(float time, const Quaternion& rotation, const Vector& translation,
                                           uint32_t flags, int32_t channel)
{
    QueueAction(new UITemplateTurnAction(time, rotation, translation, flags, channel));
}

void UITemplateView::SetResourceFlags(uint32_t flags)
{
    if (template_)
        template_->SetResourceFlags(flags);
}

void UITemplateView::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                            const UIFadeParameters*)
{
    if (SFXRenderObject* effect = drawnEffect_.Get()) {
        Matrix placed;
        placed.Mul(world, templateMatrix_);
        effect->SetTransformNow(placed, mirrored);
        Vector tint = color;
        effect->Draw(placed, &tint, 0, SFXPASS_IMMEDIATE, 0);
    }
    if (!mesh_)
        return;
    InstancedMeshTaskPayload payload;
    payload.mesh = mesh_;
    payload.instance.Mul(world, templateMatrix_);
    payload.second = payload.instance;
    payload.color = color;
    payload.presetIndex = presetIndex_;
    payload.mirrored = mirrored ? 1 : 0;
    renderer.RunFeatureTask(FeatureTask(RENDERTASK_DRAW_INSTANCED_MESH, payload));
}

SFXRenderObject* UITemplateView::GetDrawnEffect() const
{
    return drawnEffect_.Get();
}

void UITemplateView::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UITemplateView* view = in.Get<UITemplateView*>();
    switch (code) {
    case UICOMMAND_TEMPLATEVIEW_SET_MESH: {
        MeshRenderData* mesh = in.Get<MeshRenderData*>();
        const Vector min = in.Get<Vector>();
        const Vector max = in.Get<Vector>();
        if (!in.Ok() || !view)
            return;
        view->mesh_ = mesh;
        view->meshBox_.Min = min;
        view->meshBox_.Max = max;
        return;
    }
    case UICOMMAND_TEMPLATEVIEW_SET_PRESET: {
        const int32_t preset = in.Get<int32_t>();
        if (in.Ok() && view)
            view->presetIndex_ = uint32_t(preset);
        return;
    }
    case UICOMMAND_TEMPLATEVIEW_SET_EFFECT: {
        SFXRenderObject* effect = in.Get<SFXRenderObject*>();
        if (in.Ok() && view)
            view->drawnEffect_.Set(effect);
        return;
    }
    case UICOMMAND_TEMPLATEVIEW_SET_MATRIX: {
        const Matrix matrix = in.Get<Matrix>();
        if (in.Ok() && view)
            view->templateMatrix_ = matrix;
        return;
    }
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UITemplateView: unknown command %u", code); return;
    }
}

// --- the turn action --------------------------------------------------------------------------------

UITemplateTurnAction::UITemplateTurnAction(float duration, const Quaternion& rotation, const Vector& translation,
                                           uint32_t flags, int32_t channel)
    : UIAction(duration, flags, channel), targetRotation_(rotation), targetTranslation_(translation)
{
}

void UITemplateTurnAction::OnStart()
{
    if (!Owner().IsUITemplateView())
        return;
    const Matrix& matrix = static_cast<UITemplateView&>(Owner()).GetTemplateMatrix();
    startRotation_.LoadMatrix(matrix);
    startTranslation_ = matrix.v[3];
}

void UITemplateTurnAction::Apply(float progress)
{
    if (!Owner().IsUITemplateView())
        return;
    Quaternion rotation;
    rotation.Slerp(startRotation_, targetRotation_, progress);
    const float keep = 1.0f - progress;
    const Vector translation(startTranslation_.x * keep + targetTranslation_.x * progress,
                             startTranslation_.y * keep + targetTranslation_.y * progress,
                             startTranslation_.z * keep + targetTranslation_.z * progress, 1.0f);
    Matrix matrix;
    matrix.LoadQuaternionAndTranslation(rotation, translation);
    static_cast<UITemplateView&>(Owner()).SetTemplateMatrix(matrix);
}
