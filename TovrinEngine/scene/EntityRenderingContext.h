#pragma once
// EntityRenderingContext: what the renderer draws of an entity - a snapshot of
// its transform, bounds, colours and visibility owned by the render thread.
//
// Model. The entity builds its render object on the application thread
// (Entity::CreateRenderingContext) and from then on never touches its fields:
// every change is an object command (RENDERTASK_OBJECT_COMMAND) whose payload is
//   handler, u32 0, u32 command code, the object, the arguments
// (pointers at the host's width), applied by the render thread between the
// frame's tasks in posting order, so the object needs no lock. Release is
// command 2: the object is deleted on the render thread after every command
// posted before it. While no renderer runs (tests, tools) there is no render
// thread to own the object, and a command is applied at once on the calling
// thread instead.
//
// The object enters the renderer's sector grid (cells of the entity manager's
// world box and cell size) with commands 0 and 3 and leaves it when it is
// destroyed; construction flag 1 keeps it out of the grid.
//
// The drawing operations (Draw, DrawOutline, the second and reduced passes)
// belong to the derived kinds (meshes, SFX, particles, graphs, UI objects);
// the base draws nothing.

#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class CommandQueue;
class SceneRenderPass;
class Entity;
class TovrinRenderer;
struct RenderSectorGrid;

enum EntityRenderingContextCommand : uint32_t {
    RENDERCONTEXTCOMMAND_PLACE = 0,
    RENDERCONTEXTCOMMAND_COPYPASS = 1,
    RENDERCONTEXTCOMMAND_RELEASE = 2,
    RENDERCONTEXTCOMMAND_TRANSFORM = 3,
    RENDERCONTEXTCOMMAND_LAYER = 4,
    RENDERCONTEXTCOMMAND_BASECOLOR = 6,
    RENDERCONTEXTCOMMAND_LOCALCOLOR = 7,
    RENDERCONTEXTCOMMAND_VISIBLE = 8,
};

enum EntityRenderingContextFlag : uint32_t {
    RENDERCONTEXTFLAG_NOSECTORGRID = 1,  // never enters the renderer's sector grid
};

class EntityRenderingContext : public SafePointerTarget {
public:
    // Application thread, inside the entity's CreateRenderingContext. With an
    // entity the snapshot is taken from it and its template; without one the
    // object has identity matrices, the unit box and white colours.
    EntityRenderingContext(uint32_t id, Entity* entity, uint32_t constructionFlags);
    // Leaves every cell of its sector rectangle (render thread).
    ~EntityRenderingContext() override;
    EntityRenderingContext(const EntityRenderingContext&) = delete;
    EntityRenderingContext& operator=(const EntityRenderingContext&) = delete;

    // --- virtual operations, in this order after the SafePointerTarget ones ---------
    // Application thread: posts command 2; the only way to dispose of the object.
    virtual void Release();
    // The bounds as last computed on the render thread; the base has none.
    virtual bool GetCurrentBounds(BoundingBox4& out) const;
    // Render thread: deletes the object.
    virtual void DestroyOnRenderThread();
    // The renderer's second draw kind; the base draws nothing.
    virtual void DrawSecondPass(const Matrix& matrix, uint32_t flags);
    virtual uint32_t GetOutlineFlags(uint32_t passFlags) const;
    virtual void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passArgumentA,
                      uint32_t passArgumentB);
    virtual uint32_t DrawOutline(const Matrix& matrix, uint32_t flags);
    virtual void DrawReduced(const Matrix& matrix, uint32_t flags);
    // Render thread: the transform or the sector cells changed.
    virtual void OnPlaced() {}
    // Render thread, from the scene pass's fake-shadow collection: the
    // object's blob (and projected) shadow quads; the base casts none.
    virtual void AddFakeShadows(uint32_t /*flags*/) {}
    // Render thread, from the scene pass before it draws: the object's
    // dynamic lights join the frame's lights (effects' light elements).
    virtual void SubmitFrameLights(SceneRenderPass& /*pass*/, uint32_t /*flags*/) {}

    // --- commands (application thread; each posts one object command) ----------------
    // Virtual, after the operations above, so that the entity reaches them
    // through its context alone: a program that only declares entities (the
    // content tools) links none of the posting.
    virtual void PostPlace();                                        // 0
    virtual void PostCopyPass(const EntityRenderingContext* other);  // 1
    virtual void PostTransform(const Matrix& world, const Matrix& inverseWorld, uint8_t mirrored,
                               const BoundingBox4& localBox);  // 3
    virtual void PostLayer(uint8_t layerId);                   // 4
    virtual void PostBaseColor(const Vector& color);           // 6
    virtual void PostLocalColor(const Vector& color);          // 7
    virtual void PostVisible(bool visible);                    // 8
    // Submits the object to the running renderer's frame with the flags;
    // nothing while no renderer runs.
    virtual void SubmitToRenderer(uint32_t flags);

    // --- drawing (render thread) ----------------------------------------------------------
    // Stamps the frame and draws with the world matrix, turned towards the
    // camera when the face-camera mode asks for it.
    void Render(const void* passData, uint32_t flags, uint32_t passArgumentA, uint32_t passArgumentB);
    uint32_t RenderOutline(uint32_t flags);
    void RenderReduced(uint32_t flags);
    // A new transform set by the render thread itself (an object a UI
    // element draws where the element is): the placement follows at once.
    void SetTransformNow(const Matrix& world, bool mirrored);

    // --- the snapshot (render thread once constructed) ----------------------------------
    uint32_t GetId() const { return id_; }
    uint32_t GetConstructionFlags() const { return constructionFlags_; }
    const Matrix& GetWorldMatrix() const { return worldMatrix_; }
    const Matrix& GetInverseWorldMatrix() const { return inverseWorldMatrix_; }
    const BoundingBox4& GetLocalBoundingBox() const { return localBox_; }
    // The local box under the world matrix (axis-aligned bounds).
    BoundingBox4 GetWorldBoundingBox() const;
    uint32_t GetPassMask() const { return passMask_; }
    uint32_t GetBlockRenderingMask() const { return blockRenderingMask_; }
    uint8_t GetMinimumQuality() const { return minimumQuality_; }
    uint8_t GetLayerId() const { return layerId_; }
    uint32_t GetFaceCameraMode() const { return faceCameraMode_; }
    float GetFaceCameraOffset() const { return faceCameraOffset_; }
    bool IsMirrored() const { return mirrored_ != 0; }
    bool IsHidden() const { return hidden_ != 0; }
    const Vector& GetBaseColor() const { return baseColor_; }
    const Vector& GetLocalColor() const { return localColor_; }
    uint32_t GetRandomId() const { return randomId_; }
    float GetSortOffset() const { return sortOffset_; }
    // The forward pass's render queue (0..13) the object is drawn in when it
    // is submitted with flag 0x20; derived kinds choose theirs at construction.
    static constexpr uint32_t kDefaultRenderQueue = 5;
    uint32_t GetRenderQueue() const { return renderQueue_; }
    void SetRenderQueue(uint32_t queue) { renderQueue_ = queue; }
    const int32_t* GetSectorRectangle() const { return sectorRectangle_; }
    uint32_t GetFrameStamp() const { return frameStamp_; }

    // The pass mask of an entity's "Rendering pass" (0..3); 3 for any other value.
    static uint32_t PassMaskOf(uint8_t renderingPass);

private:
    struct CommandArguments;

    // Sends a command to the render thread, or applies it here when no
    // renderer runs.
    void Post(uint32_t command, const CommandArguments& arguments);
    // The command's effect (render thread, or the only thread without a renderer).
    void Apply(TovrinRenderer* renderer, uint32_t command, const CommandArguments& arguments);
    // Commands 0 and 3: moves the object between the cells of the grid.
    void Place(RenderSectorGrid* grid);
    void LeaveSectorGrid(RenderSectorGrid* grid);
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    static uint32_t ArgumentBytes(uint32_t command);
    Matrix DrawMatrix() const;

    uint32_t id_;
    uint32_t constructionFlags_;
    Matrix worldMatrix_ = Matrix::ONE;
    Matrix inverseWorldMatrix_ = Matrix::ONE;
    BoundingBox4 localBox_ = BoundingBox4::UNITCUBE3D;
    uint32_t passMask_ = 3;
    uint32_t blockRenderingMask_ = 0;
    uint8_t minimumQuality_ = 0;
    uint8_t layerId_ = 0;
    uint32_t faceCameraMode_ = 0;
    float faceCameraOffset_ = 0.0f;
    uint8_t mirrored_ = 0;
    uint8_t hidden_ = 0;
    Vector baseColor_ = Vector(1, 1, 1, 1);
    Vector localColor_ = Vector(1, 1, 1, 1);
    uint32_t randomId_ = 0;
    float sortOffset_ = 0.0f;
    uint32_t renderQueue_ = kDefaultRenderQueue;
    int32_t sectorRectangle_[4] = {-1, -1, -1, -1};
    uint32_t frameStamp_ = 0;
};
