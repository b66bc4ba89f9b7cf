/*
 * Carries an entity's drawable state to the render thread and keeps the object registered in the
 * cells of the renderer's sector grid. The constructor copies entity and template values directly;
 * later changes go from a Post method through a command to HandleCommand, which rebuilds the
 * arguments and calls Apply. With no running renderer, Post calls Apply itself, with no grid.
 * Place compares the stored sector rectangle with a new one and edits just the cells that differ,
 * so that rectangle must match the object's real cell membership. The drawing entry points build
 * one matrix and hand it to virtual draw methods.
 */
#include "scene/EntityRenderingContext.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/threads/CommandQueue.h"
#include "render/TovrinRenderer.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

// Arguments of one command, as they travel in the task payload after the
// object pointer:
// | code | arguments                                                     | bytes (64-bit) |
// |------|---------------------------------------------------------------|----------------|
// | 0, 2 | none                                                          | 0              |
// | 1    | the other render object (pointer, may be null)                | 8              |
// | 3    | world matrix 64, inverse 64, mirrored u8, local box 32        | 161            |
// | 4, 8 | u8 (layer id / 1 show, 0 hide)                                | 1              |
// | 6, 7 | Vector                                                        | 16             |
struct EntityRenderingContext::CommandArguments {
    // One struct serves every command: a sender fills the fields its command uses and the rest
    // keep their defaults. Only the used fields are written to the payload.
    const EntityRenderingContext* other = nullptr;
    Matrix world;
    Matrix inverseWorld;
    uint8_t byteValue = 0;
    BoundingBox4 box;
    Vector color;
};

namespace {

// An entity property's binary form, for the few values the entity keeps to
// itself ("Sort offset", "Sort offset from Template").
template <class T>
bool ReadEntityProperty(const Entity& entity, const char* name, T& out)
{
    const PropertyDescriptor* property = entity.GetClassDescriptor()->FindProperty(name);
    if (!property)
        return false;
    uint8_t bytes[16];
    // With a null buffer the call yields just the size. That size must equal sizeof(T) and fit the
    // 16-byte buffer before the second call writes anything. On failure out is left untouched, so
    // a default set by the caller stands.
    const uint32_t size = property->WriteBinary(nullptr, &static_cast<const RTTIPropertiesBase&>(entity), 0);
    if (size != sizeof(T) || size > sizeof(bytes))
        return false;
    property->WriteBinary(bytes, &static_cast<const RTTIPropertiesBase&>(entity), 0);
    std::memcpy(&out, bytes, sizeof(T));
    return true;
}

// Ranges are {x begin, z begin, x end, z end}, ends exclusive. Only the ends are lowered, so the
// empty range of -1s passes through unchanged. A range that begins past the grid ends up with
// begin >= end, and loops over it run zero times.
void ClampRange(int32_t range[4], uint32_t countX, uint32_t countZ)
{
    if (range[2] > int32_t(countX))
        range[2] = int32_t(countX);
    if (range[3] > int32_t(countZ))
        range[3] = int32_t(countZ);
}

// Turns a cell coordinate into 0..count. The negated test also sends NaN to 0, and both bounds are
// checked before the cast because converting an out-of-range float to an integer is undefined. The
// result may equal count, which is valid as an exclusive end but not as a cell index.
int32_t CellOf(float value, uint32_t count)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= float(count))
        return int32_t(count);
    return int32_t(value);
}

// Binary search for the first entry whose object address is not below the given one, or Count() if
// there is none. Cell lists must therefore stay sorted by address. std::less is used because the
// built-in < gives no guaranteed order for unrelated pointers.
int LowerBound(const DynArray<RenderSectorEntry>& list, const EntityRenderingContext* object)
{
    int low = 0;
    int high = list.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::less<const EntityRenderingContext*>()(list[middle].object, object))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Half-open test: {1, 0, 3, 2} holds x 1 and 2, z 0 and 1. A negative first value marks the empty
// range, which holds no cell.
bool RangeHolds(const int32_t range[4], int32_t x, int32_t z)
{
    return range[0] >= 0 && x >= range[0] && x < range[2] && z >= range[1] && z < range[3];
}

}  // namespace

// Bit 0 is set in every result; the passes differ in the higher bits: 5 is bits 0 and 2, 7 is bits
// 0 to 2, 13 is bits 0, 2 and 3, and the default 3 is bits 0 and 1.
uint32_t EntityRenderingContext::PassMaskOf(uint8_t renderingPass)
{
    switch (renderingPass) {
    case 1: return 5;
    case 2: return 7;
    case 3: return 13;
    default: return 3;
    }
}

// Fields are written directly rather than posted, since nothing else holds the object yet. The
// sector rectangle stays empty: the object enters the grid with its first Place, not here.
EntityRenderingContext::EntityRenderingContext(uint32_t id, Entity* entity, uint32_t constructionFlags)
    : id_(id), constructionFlags_(constructionFlags)
{
    if (!entity) {
        randomId_ = uint32_t(std::rand());
        return;
    }
    passMask_ = PassMaskOf(entity->GetRenderingPass());
    blockRenderingMask_ = entity->GetBlockRenderingMask();
    minimumQuality_ = entity->GetMinimumQuality();
    layerId_ = entity->GetLayer();
    randomId_ = entity->GetRandomId();
    worldMatrix_ = entity->GetGlobalLocationMatrix();
    inverseWorldMatrix_ = entity->GetInversedGlobalLocationMatrix();
    localBox_ = entity->GetLocalBoundingBox();
    mirrored_ = entity->IsMirrored() ? 1 : 0;
    hidden_ = entity->CheckFlag(ENTITYFLAG_HIDDEN | ENTITYFLAG_PENDINGREPLICATION) ? 1 : 0;
    const EntityTemplate* entityTemplate = entity->GetTemplate();
    // Starts as true so that, if the property cannot be read, an entity with a template still
    // takes the template's offset. If the entity's own offset is needed and cannot be read,
    // sortOffset_ stays 0.
    bool fromTemplate = true;
    ReadEntityProperty(*entity, "Sort offset from Template", fromTemplate);
    if (entityTemplate && fromTemplate)
        sortOffset_ = entityTemplate->GetSortOffset();
    else
        ReadEntityProperty(*entity, "Sort offset", sortOffset_);
    // Without a template the member defaults remain: face-camera mode 0, offset 0 and a white base
    // colour.
    if (entityTemplate) {
        faceCameraMode_ = entityTemplate->GetFaceCameraMode();
        faceCameraOffset_ = entityTemplate->GetFaceCameraOffset();
        baseColor_ = entityTemplate->GetWireframeColor().ToVector();
    }
}

// The grid cells hold raw pointers to this object, so it must be taken out of them before its
// memory goes away.
EntityRenderingContext::~EntityRenderingContext()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    LeaveSectorGrid(renderer ? &renderer->GetSectorGridOnRenderThread() : nullptr);
}

// --- virtual operations ----------------------------------------------------------------------

void EntityRenderingContext::Release()
{
    // The caller must not use the object after this. With no running renderer the command is
    // applied inside Post, and the object is already deleted when Release returns.
    Post(RENDERCONTEXTCOMMAND_RELEASE, CommandArguments());
}

bool EntityRenderingContext::GetCurrentBounds(BoundingBox4&) const
{
    return false;
}

void EntityRenderingContext::DestroyOnRenderThread()
{
    delete this;
}

void EntityRenderingContext::DrawSecondPass(const Matrix&, uint32_t)
{
}

uint32_t EntityRenderingContext::GetOutlineFlags(uint32_t) const
{
    return 0;
}

void EntityRenderingContext::Draw(const Matrix&, const void*, uint32_t, uint32_t, uint32_t)
{
}

uint32_t EntityRenderingContext::DrawOutline(const Matrix&, uint32_t)
{
    return 0;
}

void EntityRenderingContext::DrawReduced(const Matrix&, uint32_t)
{
}

// --- posting ---------------------------------------------------------------------------------

uint32_t EntityRenderingContext::ArgumentBytes(uint32_t command)
{
    // Must equal the sum of what Post writes for the command, not counting the object pointer. For
    // a transform that is 2 * 64 + 1 + 32 = 161 bytes.
    switch (command) {
    case RENDERCONTEXTCOMMAND_COPYPASS: return kPointerBytes;
    case RENDERCONTEXTCOMMAND_TRANSFORM: return 2 * kMatrixBytes + 1 + kBoxBytes;
    case RENDERCONTEXTCOMMAND_LAYER:
    case RENDERCONTEXTCOMMAND_VISIBLE: return 1;
    case RENDERCONTEXTCOMMAND_BASECOLOR:
    case RENDERCONTEXTCOMMAND_LOCALCOLOR: return kVectorBytes;
    default: return 0;
    }
}

// Sends the command header and object pointer through BeginObjectCommand, then the arguments. The
// object may be gone when this returns, if the command was a release applied on the spot.
void EntityRenderingContext::Post(uint32_t command, const CommandArguments& arguments)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(nullptr, command, arguments);
        return;
    }
    // When the command cannot be begun, no argument may be written, as the values would have no
    // command to belong to.
    if (!renderer->BeginObjectCommand(&EntityRenderingContext::HandleCommand, command, this, ArgumentBytes(command)))
        return;
    // The order and types of these writes must match the reads in HandleCommand; the two switches
    // and ArgumentBytes have to change together.
    switch (command) {
    case RENDERCONTEXTCOMMAND_COPYPASS: renderer->WriteTaskValue(arguments.other); break;
    case RENDERCONTEXTCOMMAND_TRANSFORM:
        renderer->WriteTaskValue(arguments.world);
        renderer->WriteTaskValue(arguments.inverseWorld);
        renderer->WriteTaskValue(arguments.byteValue);
        renderer->WriteTaskValue(arguments.box);
        break;
    case RENDERCONTEXTCOMMAND_LAYER:
    case RENDERCONTEXTCOMMAND_VISIBLE: renderer->WriteTaskValue(arguments.byteValue); break;
    case RENDERCONTEXTCOMMAND_BASECOLOR:
    case RENDERCONTEXTCOMMAND_LOCALCOLOR: renderer->WriteTaskValue(arguments.color); break;
    default: break;
    }
}

// Runs for each posted command when the render thread reaches it. The object pointer comes first
// in the payload, then the arguments. The chained ok stops at the first failed read, so later
// values are not taken from a broken payload.
void EntityRenderingContext::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    EntityRenderingContext* self = nullptr;
    CommandArguments arguments;
    bool ok = reader.ReadValue(self);
    switch (command) {
    case RENDERCONTEXTCOMMAND_COPYPASS: ok = ok && reader.ReadValue(arguments.other); break;
    case RENDERCONTEXTCOMMAND_TRANSFORM:
        ok = ok && reader.ReadValue(arguments.world) && reader.ReadValue(arguments.inverseWorld) &&
             reader.ReadValue(arguments.byteValue) && reader.ReadValue(arguments.box);
        break;
    case RENDERCONTEXTCOMMAND_LAYER:
    case RENDERCONTEXTCOMMAND_VISIBLE: ok = ok && reader.ReadValue(arguments.byteValue); break;
    case RENDERCONTEXTCOMMAND_BASECOLOR:
    case RENDERCONTEXTCOMMAND_LOCALCOLOR: ok = ok && reader.ReadValue(arguments.color); break;
    default: break;
    }
    // Nothing is applied from a partial payload: the object keeps its former state and the failure
    // is logged.
    if (!ok || !self) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "EntityRenderingContext: command %u arrived without its object or arguments", command);
        return;
    }
    self->Apply(&renderer, command, arguments);
}

// The switch must stay the last thing here, because a release destroys this object and no member
// may be touched afterwards. A null renderer gives a null grid, with which Place does nothing but
// call OnPlaced.
void EntityRenderingContext::Apply(TovrinRenderer* renderer, uint32_t command, const CommandArguments& arguments)
{
    RenderSectorGrid* grid = renderer ? &renderer->GetSectorGridOnRenderThread() : nullptr;
    switch (command) {
    case RENDERCONTEXTCOMMAND_PLACE: Place(grid); break;
    // The other object's mask is read now, not when the command was posted, so it includes changes
    // posted earlier. That object must still exist at this point.
    case RENDERCONTEXTCOMMAND_COPYPASS: passMask_ = arguments.other ? arguments.other->passMask_ : 0; break;
    case RENDERCONTEXTCOMMAND_RELEASE: DestroyOnRenderThread(); break;
    // All four values are stored before Place, which derives the world box from the new matrix and
    // local box.
    case RENDERCONTEXTCOMMAND_TRANSFORM:
        worldMatrix_ = arguments.world;
        inverseWorldMatrix_ = arguments.inverseWorld;
        mirrored_ = arguments.byteValue;
        localBox_ = arguments.box;
        Place(grid);
        break;
    case RENDERCONTEXTCOMMAND_LAYER: layerId_ = arguments.byteValue; break;
    case RENDERCONTEXTCOMMAND_BASECOLOR: baseColor_ = arguments.color; break;
    case RENDERCONTEXTCOMMAND_LOCALCOLOR: localColor_ = arguments.color; break;
    case RENDERCONTEXTCOMMAND_VISIBLE: hidden_ = arguments.byteValue ? 0 : 1; break;
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "EntityRenderingContext: unknown command %u", command); break;
    }
}

void EntityRenderingContext::PostPlace()
{
    Post(RENDERCONTEXTCOMMAND_PLACE, CommandArguments());
}

void EntityRenderingContext::PostCopyPass(const EntityRenderingContext* other)
{
    CommandArguments arguments;
    arguments.other = other;
    Post(RENDERCONTEXTCOMMAND_COPYPASS, arguments);
}

// The matrix, its inverse, the mirrored byte and the box travel in one command, so the render
// thread never draws with a mix of old and new values.
void EntityRenderingContext::PostTransform(const Matrix& world, const Matrix& inverseWorld, uint8_t mirrored,
                                           const BoundingBox4& localBox)
{
    CommandArguments arguments;
    arguments.world = world;
    arguments.inverseWorld = inverseWorld;
    arguments.byteValue = mirrored;
    arguments.box = localBox;
    Post(RENDERCONTEXTCOMMAND_TRANSFORM, arguments);
}

void EntityRenderingContext::PostLayer(uint8_t layerId)
{
    CommandArguments arguments;
    arguments.byteValue = layerId;
    Post(RENDERCONTEXTCOMMAND_LAYER, arguments);
}

void EntityRenderingContext::PostBaseColor(const Vector& color)
{
    CommandArguments arguments;
    arguments.color = color;
    Post(RENDERCONTEXTCOMMAND_BASECOLOR, arguments);
}

void EntityRenderingContext::PostLocalColor(const Vector& color)
{
    CommandArguments arguments;
    arguments.color = color;
    Post(RENDERCONTEXTCOMMAND_LOCALCOLOR, arguments);
}

void EntityRenderingContext::PostVisible(bool visible)
{
    CommandArguments arguments;
    arguments.byteValue = visible ? 1 : 0;
    Post(RENDERCONTEXTCOMMAND_VISIBLE, arguments);
}

// Not a posted command: the renderer is called directly, and the call is skipped until the
// renderer has started.
void EntityRenderingContext::SubmitToRenderer(uint32_t flags)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted())
        renderer->SubmitRenderObject(this, flags);
}

// --- the renderer's sector grid ----------------------------------------------------------------

BoundingBox4 EntityRenderingContext::GetWorldBoundingBox() const
{
    BoundingBox4 box;
    box.Transform3D(localBox_, worldMatrix_);
    return box;
}

// Bypasses the command queue, so it must run on the render thread. The inverse is computed here
// rather than supplied, and the local box is kept.
void EntityRenderingContext::SetTransformNow(const Matrix& world, bool mirrored)
{
    worldMatrix_ = world;
    inverseWorldMatrix_.Inverse(world);
    mirrored_ = mirrored ? 1 : 0;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    Place(renderer ? &renderer->GetSectorGridOnRenderThread() : nullptr);
}

// Finds the cells the world box covers on x and z, then adds or removes this object where
// membership changed. Every path ends in OnPlaced, even when no cell changes, because the
// transform may still be new.
void EntityRenderingContext::Place(RenderSectorGrid* grid)
{
    // The negated comparison rejects a zero, negative or NaN cell size before it is used as a
    // divisor.
    if ((constructionFlags_ & RENDERCONTEXTFLAG_NOSECTORGRID) || !grid || !grid->cells || !(grid->cellSize > 0.0f)) {
        OnPlaced();
        return;
    }
    const BoundingBox4 box = GetWorldBoundingBox();
    const float cell = grid->cellSize;
    // With cell size 10 and the grid starting at 0, a box from x 12 to 25 gives floor(1.2) = 1 and
    // floor(2.5) + 1 = 3, so cells 1 and 2. The added 1 makes the end exclusive and keeps the cell
    // that a maximum on a border touches.
    int32_t next[4] = {
        CellOf(std::floor((box.Min.x - grid->box.Min.x) / cell), grid->countX),
        CellOf(std::floor((box.Min.z - grid->box.Min.z) / cell), grid->countZ),
        CellOf(std::floor((box.Max.x - grid->box.Min.x) / cell) + 1.0f, grid->countX),
        CellOf(std::floor((box.Max.z - grid->box.Min.z) / cell) + 1.0f, grid->countZ),
    };
    // A box wholly outside the grid clamps to an equal begin and end, such as 0 and 0 or count and
    // count. It becomes four -1s, the one form of empty, so that the byte comparison below
    // recognises it.
    if (next[0] >= next[2] || next[1] >= next[3])
        next[0] = next[1] = next[2] = next[3] = -1;
    if (std::memcmp(next, sectorRectangle_, sizeof(next)) == 0) {
        OnPlaced();
        return;
    }
    // A rectangle stored against an older grid never reaches past this one.
    int32_t old[4] = {sectorRectangle_[0], sectorRectangle_[1], sectorRectangle_[2], sectorRectangle_[3]};
    ClampRange(old, grid->countX, grid->countZ);
    int32_t bounds[4];
    // Builds the rectangle around both ranges, x for i = 0 and z for i = 1. An empty range is left
    // out, since its -1s would distort the minimum and maximum.
    for (int i = 0; i < 2; ++i) {
        const bool oldEmpty = old[0] < 0;
        const bool nextEmpty = next[0] < 0;
        bounds[i] = oldEmpty ? next[i] : (nextEmpty ? old[i] : std::min(old[i], next[i]));
        bounds[i + 2] = oldEmpty ? next[i + 2] : (nextEmpty ? old[i + 2] : std::max(old[i + 2], next[i + 2]));
    }
    for (int32_t x = std::max(bounds[0], 0); x < bounds[2]; ++x) {
        for (int32_t z = std::max(bounds[1], 0); z < bounds[3]; ++z) {
            // Cells in both ranges or in neither are skipped. If x moves from [1, 3) to [2, 4),
            // cell 1 loses the object, cell 2 is untouched and cell 3 gains it.
            const bool inOld = RangeHolds(old, x, z);
            const bool inNext = RangeHolds(next, x, z);
            if (inOld == inNext)
                continue;
            // Cells are stored row by row along x: with countX 8, x 3 and z 2 give index 19.
            DynArray<RenderSectorEntry>& list = grid->cells[uint32_t(z) * grid->countX + uint32_t(x)].lists[0];
            const int at = LowerBound(list, this);
            if (inNext) {
                // Inserting at the lower bound keeps the list in address order, which later
                // searches rely on.
                list.Insert(at, RenderSectorEntry{id_, this, 0});
                continue;
            }
            // The search may return the end or a neighbour with a higher address, so the entry is
            // checked before it is removed.
            if (at < list.Count() && list[at].object == this)
                list.RemoveAt(at);
        }
    }
    // Stored once the cells are updated; the next Place and LeaveSectorGrid use it to find the
    // entries to remove.
    std::memcpy(sectorRectangle_, next, sizeof(next));
    OnPlaced();
}

// Can be called repeatedly: an empty rectangle returns at once, and the rectangle is reset even
// when there is no grid to clean.
void EntityRenderingContext::LeaveSectorGrid(RenderSectorGrid* grid)
{
    if (sectorRectangle_[0] < 0)
        return;
    if (grid && grid->cells) {
        int32_t range[4] = {sectorRectangle_[0], sectorRectangle_[1], sectorRectangle_[2], sectorRectangle_[3]};
        ClampRange(range, grid->countX, grid->countZ);
        for (int32_t x = range[0]; x < range[2]; ++x) {
            for (int32_t z = range[1]; z < range[3]; ++z) {
                DynArray<RenderSectorEntry>& list = grid->cells[uint32_t(z) * grid->countX + uint32_t(x)].lists[0];
                const int at = LowerBound(list, this);
                if (at < list.Count() && list[at].object == this)
                    list.RemoveAt(at);
            }
        }
    }
    sectorRectangle_[0] = sectorRectangle_[1] = sectorRectangle_[2] = sectorRectangle_[3] = -1;
}

// --- drawing ------------------------------------------------------------------------------------

Matrix EntityRenderingContext::DrawMatrix() const
{
    // Mode 0 needs no camera, so the stored matrix is returned as it is.
    if (faceCameraMode_ == 0)
        return worldMatrix_;
    // The camera's matrix is the inverse of the view matrix; identity stands in when there is no
    // renderer. The turned matrix is a separate result, so worldMatrix_, which also decides grid
    // placement, is not altered by drawing.
    Matrix camera = Matrix::ONE;
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        camera.Inverse(renderer->GetViewMatrix());
    Matrix turned;
    turned.ApplyFaceCameraMode(worldMatrix_, int(faceCameraMode_), camera, faceCameraOffset_);
    return turned;
}

// The frame stamp is set before Draw, so a derived Draw already sees the current value.
// RenderOutline and RenderReduced leave the stamp alone.
void EntityRenderingContext::Render(const void* passData, uint32_t flags, uint32_t passArgumentA,
                                    uint32_t passArgumentB)
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        frameStamp_ = renderer->GetFramesCompleted();
    Draw(DrawMatrix(), passData, flags, passArgumentA, passArgumentB);
}

uint32_t EntityRenderingContext::RenderOutline(uint32_t flags)
{
    return DrawOutline(DrawMatrix(), flags);
}

void EntityRenderingContext::RenderReduced(uint32_t flags)
{
    DrawReduced(DrawMatrix(), flags);
}
