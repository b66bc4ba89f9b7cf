/*
 * Turns requests to activate a scene parameter box into requests to its template, and keeps the
 * scene root's record of the active box in step. A normal activation writes the box's GUID into
 * the root; the default and after-load paths read it back, look the box up and activate it again.
 */
#include "scene/SceneParametersEntity.h"

#include "core/reflection/ClassDescriptor.h"
#include "render/scene/SceneParameterReceiver.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersTemplate.h"

SceneParametersTemplate* SceneParametersEntity::GetSceneParametersTemplate() const
{
    return dynamic_cast<SceneParametersTemplate*>(GetTemplate());
}

void SceneParametersEntity::UpdateBlockRenderingMask()
{
    Entity::UpdateBlockRenderingMask();
    const SceneEntity* root = SceneEntity::GetRoot();
    // Without the zero test, a box that has no GUID would match a root whose active box is unset.
    if (!root || GetGUID().IsZero() || !(root->GetActiveSceneParamBox() == GetGUID()))
        return;
    // A blend time of zero stays zero; only a negative one is replaced by "Attack time".
    if (SceneParametersTemplate* parameters = GetSceneParametersTemplate())
        parameters->Activate(0, 0.0f);
}

void SceneParametersEntity::Activate(uint32_t flags, float blendSeconds)
{
    // An override leaves the root's GUID alone, so ActivateDefaultSceneParams can still find the
    // scene's own box.
    if (!(flags & ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE)) {
        if (SceneEntity* root = SceneEntity::GetRoot())
            root->SetActiveSceneParamBox(GetGUID());
    }
    if (SceneParametersTemplate* parameters = GetSceneParametersTemplate())
        parameters->Activate(flags, blendSeconds);
}

void SceneParametersEntity::ActivateDefaultSceneParams(uint32_t flags, float blendSeconds)
{
    const SceneEntity* root = SceneEntity::GetRoot();
    if (!root || root->GetActiveSceneParamBox().IsZero())
        return;
    Entity* box = gEntityManager.GetActiveSceneParamsEntity(root->GetActiveSceneParamBox());
    if (auto* parameters = dynamic_cast<SceneParametersEntity*>(box))
        parameters->Activate(flags, blendSeconds);
}

void SceneParametersEntity::DeactivateOverrideParams()
{
    GetSceneParameterReceiver().QueueUpdate(nullptr, 0.0f, ACTIVATESCENEPARAMSETFLAG_OVERRIDEMODE);
}

// The scene root's activation of its parameter box lives with the boxes' activation.
void SceneEntity::ActivateSceneParameters()
{
    Entity* box = gEntityManager.GetActiveSceneParamsEntity(activeSceneParamBox_);
    // A missing entity and one of another class both give null here and fall through to the empty
    // set.
    if (auto* parameters = dynamic_cast<SceneParametersEntity*>(box)) {
        parameters->Activate(ACTIVATESCENEPARAMSETFLAG_KILLOVERRIDEMODEIFANY, 0.0f);
        return;
    }
    GetSceneParameterReceiver().QueueUpdate(
        nullptr, 0.0f, ACTIVATESCENEPARAMSETFLAG_BYSYSTEMTIME | ACTIVATESCENEPARAMSETFLAG_KILLOVERRIDEMODEIFANY);
}
