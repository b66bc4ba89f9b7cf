#pragma once
// UITemplateView: a mesh or an effect template drawn inside the UI (a unit
// in the HQ panel, a trophy in a menu, a glow over a button): drawn with the
// element's drawing matrix times a template matrix of its own, in the UI's
// camera. A mesh draws its geometry with one of its shader presets; an
// effect plays in a player of its own (an SFX render object) that Restart
// makes and starts, on the engine clock. The view keeps one usage count of
// its template on the application side; the render side draws the geometry
// the template owns and holds the player through a safe pointer. A template
// that is neither draws nothing.
//
// Threads: as UIElement.

#include "ui/UIAction.h"
#include "ui/UIElement.h"

#include "core/containers/SafePointer.h"
#include "core/math/Quaternion.h"

class EntityTemplate;
class MeshRenderData;
class SFXRenderObject;

class UITemplateView : public UIElement {
public:
    // The template of that name (null: none) with its default preset.
    explicit UITemplateView(const char* templateName = nullptr);
    bool IsUITemplateView() const override { return true; }

    // --- application thread ------------------------------------------------------------
    // Takes the template (a usage count) and posts its geometry and box
    // (none for an unknown name or a template that is not a mesh).
    void SetTemplate(const char* name);
    // The same, then the named shader preset (unknown names: preset 0).
    void SetTemplate(const char* name, const char* presetName);
    void SetShaderPreset(const char* presetName);
    EntityTemplate* GetTemplate() const { return template_; }
    // An effect template plays from its start in a new player (the old one
    // is released); nothing for other templates.
    void Restart();
    // Ends the named loop of the playing effect (null: every loop).
    void BreakLoop(const char* loopName);
    SFXRenderObject* GetEffect() const { return effect_; }
    void SetLocalMatrix(const Matrix& matrix);
    // Turns the template matrix to the rotation and translation over the
    // time (the flags as given).
    void LocalRotateWithOffset(float time, const Quaternion& rotation, const Vector& translation, uint32_t flags = 0,
                               int32_t channel = 0);
    void SetResourceFlags(uint32_t flags) override;

    // --- render thread -------------------------------------------------------------------
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    const Matrix& GetTemplateMatrix() const { return templateMatrix_; }
    void SetTemplateMatrix(const Matrix& matrix) { templateMatrix_ = matrix; }
    MeshRenderData* GetMesh() const { return mesh_; }
    SFXRenderObject* GetDrawnEffect() const;
    uint32_t GetPresetIndex() const { return presetIndex_; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void OnRelease() override;

private:
    void PostPreset(const char* presetName);
    void ReleaseEffect();

    // application half
    EntityTemplate* template_ = nullptr;
    SFXRenderObject* effect_ = nullptr;
    // render half
    Matrix templateMatrix_ = Matrix::ONE;
    MeshRenderData* mesh_ = nullptr;
    BoundingBox4 meshBox_;
    uint32_t presetIndex_ = 0;
    SafePointer<SFXRenderObject> drawnEffect_;
};

// The turn of a template view: from its template matrix's rotation and
// translation to the target ones (the rotation along the shorter arc).
class UITemplateTurnAction final : public UIAction {
public:
    UITemplateTurnAction(float duration, const Quaternion& rotation, const Vector& translation, uint32_t flags,
                         int32_t channel);
    void OnStart() override;
    void Apply(float progress) override;

private:
    Quaternion startRotation_;
    Vector startTranslation_;
    Quaternion targetRotation_;
    Vector targetTranslation_;
};
