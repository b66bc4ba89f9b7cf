#pragma once
// In-game UI: an entity (type ENTITY_INGAMEUI, 11) that shows a UI element
// tree, normally a screen, in the 3-D world, drawn on the top face of the
// entity's unit box and moved, turned and scaled with the entity. UI point
// (x, y, z) lands on the entity-local point (2x / Size.x - 1,
// 1 - 2z / Size.z, 1 - 2y / Size.y): UI (0, 0) is the corner (-1, 1, 1),
// UI x runs along the entity's x axis, UI y against its z axis.
//
// The entity owns its element: it releases it when it is replaced and when
// the entity goes. An element released elsewhere is noticed at once (the
// entity's weak reference is reset in the element's release), and the
// entity's rendering context is deleted before the element's own
// destruction reaches the render thread, so it never draws a released
// element. The in-game UI takes no touches.
//
// Threads: application thread; the rendering context draws on the render
// thread.

#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

class TovrinRenderer;
class UIElement;

class InGameUITemplate : public EntityTemplate {
public:
    TOVRIN_REFLECTED_CLASS(InGameUITemplate)

    InGameUITemplate();
    const char* GetClassName() const override { return "InGameUITemplate"; }
    // The class registered as "InGameUIEntity" (InGameUIEntity in the engine).
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "InGameUIEntity"; }
    // Refuses a "Size" with a component that is 0 or not finite (the UI
    // could not be mapped onto the box): the load fails and the size is
    // the default again.
    bool LoadClassData(FileReader& reader, uint32_t version) override;

    const Vector& GetSize() const { return size_; }
    void SetSize(const Vector& size) { size_ = size; }
    // All three components finite and not 0.
    static bool IsUsableSize(const Vector& size);

private:
    Vector size_ = Vector(100.0f, 100.0f, 100.0f, 0.0f);
};

// The entity's schema: its descriptor under "InGameUIEntity" and none of
// its behaviour. The content tools create it (UIInGameTemplate.cpp); the
// engine registers InGameUIEntity under the same name (UIClasses.h).
class InGameUIEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(InGameUIEntitySchema)
};

class InGameUIEntity : public InGameUIEntitySchema {
public:
    InGameUIEntity();
    // Releases the attached element.
    ~InGameUIEntity() override;

    // Attaches the tree (the old one is released; null detaches). The same
    // element again changes nothing.
    void SetUIElement(UIElement* element);
    UIElement* GetUIElement() const { return element_.Get(); }

    // With an element (and a usable template size): the context that draws
    // it; none otherwise.
    EntityRenderingContext* CreateRenderingContext() override;

    // The matrix the UI is drawn under for an entity world matrix.
    static Matrix UIMatrix(const Matrix& world, const Vector& size);
    // Render thread, inside the scene's pass: draws the tree on the top face
    // of an entity with that world matrix, mirrored state and colour, seen
    // by the renderer's current camera (what the rendering context does).
    static void DrawTree(TovrinRenderer& renderer, UIElement& element, const Matrix& world, const Vector& size,
                         const Vector& color, bool entityMirrored);

private:
    // The weak reference that tells the entity when its element is released
    // elsewhere.
    class ElementReference : public SafePointer<UIElement> {
    public:
        explicit ElementReference(InGameUIEntity& owner) : owner_(owner) {}
        void Reset() override;

    private:
        InGameUIEntity& owner_;
    };

    ElementReference element_{*this};
};
