#pragma once
// SFXDefinition: one visual effect - an ordered list of element definitions
// (SFXElementDefinitions.h), how long its entity lingers after it finished
// and a scale for every element. An SFX template owns it and stores it right
// after the template's properties, as its own property payload:
//   "Element definitions"    u32 count, then per element 0 (none) or
//                            1 + class name + 0 + the element's properties
//   "Delete timeout"         f32, seconds
//   "Scale for all elements" vector
// An element class the factory does not know is logged and read as a null
// entry; the stored form records no element length, so nothing after it
// can be found: the rest of the list stays null and the definition keeps
// its default timeout and scale (the elements before it play).
//
// Every definition is in one process-wide list (guarded by a recursive
// mutex) so that the renderer's reset can rebuild every playing effect
// (RebuildAllInstances). Each definition keeps the list of the players (the
// SFX render objects) that play it (application thread); it reaches them,
// and the renderer it drains before a change, only through SFXDefinitionPlayer
// and the installed flush, so a program that only reads and writes
// definitions (the content tools) links no playback.
//
// Application thread; the render thread reads a definition while its
// effects play, so every change drains the render thread first.

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>
#include <functional>

class BinaryReader;
class SFXDefinition;
class SFXElementDefinition;

// A playing copy of a definition (the SFX render object): rebuilt when the
// definition changes. Application thread.
class SFXDefinitionPlayer {
public:
    // Builds the instances again from the definition at the identity owner
    // matrix, continuing the cursors with copyState.
    virtual void RebuildFrom(SFXDefinition* definition, bool copyState) = 0;

protected:
    ~SFXDefinitionPlayer() = default;
};

class SFXDefinition final : public RTTIPropertiesBase {
public:
    // Empty, "Delete timeout" 1 s, unit scale; appended to the global list.
    SFXDefinition();
    // Deletes the elements and leaves the global list.
    ~SFXDefinition() override;
    SFXDefinition(const SFXDefinition&) = delete;
    SFXDefinition& operator=(const SFXDefinition&) = delete;
    TOVRIN_REFLECTED_CLASS(SFXDefinition)

    // --- stored form ------------------------------------------------------------------------------
    // Reads the payload; an unknown element class ends the list (see above)
    // and the reader moves to the end of its data. False only for a payload
    // cut short before the list.
    bool ReadStored(BinaryReader& reader, uint32_t flags);
    void OnBeforeDeserialize(uint32_t flags) override;
    // Owners, pass masks and every element prepared (mode 1 unless flags carry 4).
    void OnAfterDeserialize(uint32_t flags) override;
    void OnPropertyChanged(const char* propertyName) override;

    // --- resources (application thread) -------------------------------------------------------------
    void ReleaseResources(uint32_t mode);
    void PreloadResources();
    void SetResourceFlags(uint32_t flags);
    // Prepares every element again (mode 1: at once) and recomputes the masks.
    void PrepareAll(uint32_t mode);
    // Deletes disabled and null elements, keeping the order of the rest, and
    // rebuilds the playing effects.
    void RemoveDisabledElements();

    // --- playing effects ------------------------------------------------------------------------------
    void LinkRenderObject(SFXDefinitionPlayer* object);
    void UnlinkRenderObject(SFXDefinitionPlayer* object);
    // Every attached render object rebuilds its instances (identity matrix).
    // Answers the number of effects rebuilt.
    int RebuildInstances(bool copyState);
    // The renderer's reset: every effect of every definition rebuilds its
    // instances with their state. The list is copied under its lock and the
    // effects are rebuilt outside it: rebuilding waits for the render thread,
    // which must never wait for this lock in turn. Answers the number of
    // effects rebuilt.
    static int RebuildAllInstances();
    static uint32_t GetLiveCount();

    // --- state ---------------------------------------------------------------------------------------------
    const DynArray<SFXElementDefinition*>& GetElements() const { return elements; }
    // OR of the elements' pass masks and auxiliary flags.
    uint32_t GetPassMask() const { return passMask_; }
    bool UsesAuxiliaryPass() const { return auxiliaryPass_; }
    // Rendering flags the SFX entity raises: the pass mask, plus 0x100 for
    // the auxiliary pass.
    uint32_t GetFlags() const { return passMask_ | (auxiliaryPass_ ? 0x100u : 0u); }
    // The owner's world matrix with its axes times "Scale for all elements";
    // unscaled: the axes normalised first.
    void BuildOwnerMatrices(const Matrix& owner, Matrix& scaled, Matrix& unscaled) const;

    DynArray<SFXElementDefinition*> elements;  // "Element definitions"
    float deleteTimeout = 1.0f;                // "Delete timeout"
    Vector scaleForAll = Vector(1, 1, 1, 1);   // "Scale for all elements"

    // How the renderer is drained before a change; tests replace it. The
    // default is the render side's drain (SetDefaultRendererFlush: the SFX
    // render objects install one that ends the task batch of the running
    // renderer and waits for it); without one nothing plays a definition and
    // nothing is drained.
    static void SetRendererFlush(std::function<void()> flush);
    static void SetDefaultRendererFlush(void (*flush)());
    static void FlushRenderer();

private:
    void RecomputeMasks();

    uint32_t passMask_ = 0;
    bool auxiliaryPass_ = false;
    DynArray<SFXDefinitionPlayer*> renderObjects_;
    SFXDefinition* previous_ = nullptr;
    SFXDefinition* next_ = nullptr;
};
