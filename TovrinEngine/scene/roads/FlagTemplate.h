#pragma once
// FlagTemplate: the template of road flags (entity class "FlagEntity", type
// 2). Its only property, "Size", scales the flag's marker box (the
// "Static bounding box" that flags take as their local box) and its editor
// drawing. Application thread only.

#include "scene/EntityTemplate.h"

class FlagTemplate : public EntityTemplate {
public:
    FlagTemplate();

    TOVRIN_REFLECTED_CLASS(FlagTemplate)
    // Rescales the marker box, then tells every flag of the template.
    void OnPropertyChanged(const char* propertyName) override;

    const char* GetClassName() const override { return "FlagTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "FlagEntity"; }
    // Editor drawing: a flag marker in the template's colour (white when
    // flags contain 2); the first scales the matrix by "Size".
    int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra) override;
    int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags) override;

    float GetSize() const { return size_; }
    void SetSize(float size) { size_ = size; }

private:
    void PostFlagDrawing(const Matrix& matrix, uint32_t flags) const;

    float size_ = 1.0f;
};
