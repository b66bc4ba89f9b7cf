/*
 * Owns an effect's elements and keeps the state derived from them, the pass masks and the players'
 * instances, in step with changes. Loading replaces the elements, gives them their owner and
 * prepares them; property edits and the removal of disabled elements drain the renderer and end by
 * rebuilding the players. Entries of the element list may be null, so walks over it check each
 * one. The process-wide list and live count share one mutex, which is never held while players
 * rebuild.
 */
#include "scene/sfx/SFXDefinition.h"

#include "core/containers/IntrusiveList.h"

#include "scene/sfx/SFXElementDefinitions.h"

#include "core/base/GameConsole.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The process-wide list of definitions.
std::recursive_mutex& ListMutex()
{
    // A function static is constructed on first use, so a definition made during static
    // initialisation already finds a working mutex.
    static std::recursive_mutex mutex;
    return mutex;
}
IntrusiveList<SFXDefinition> gDefinitions;
uint32_t gLiveCount = 0;

std::function<void()>& FlushFunction()
{
    static std::function<void()> flush;
    return flush;
}
std::atomic<void (*)()> gDefaultFlush{nullptr};

// Serialisation flag: read without loading resources.
constexpr uint32_t kNoResourceLoad = 4;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(SFXDefinition, "SFXDefinition", ReflectionRoot)
{
    using C = SFXDefinition;
    // ReadStored looks up the other two properties by their exact names, so renaming one here
    // requires the same change there.
    descriptor->AddProperty(MakePolyPointerArrayProperty("Element definitions", &C::elements));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Delete timeout", &C::deleteTimeout));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_VECTOR>("Scale for all elements", &C::scaleForAll, PROPERTYFLAG_LAYOUT));
}

SFXDefinition::SFXDefinition()
{
    std::lock_guard<std::recursive_mutex> guard(ListMutex());
    gDefinitions.Append(this, &SFXDefinition::previous_, &SFXDefinition::next_);
    ++gLiveCount;
}

SFXDefinition::~SFXDefinition()
{
    // The elements are deleted before the list lock is taken, so their destructors run without
    // holding it.
    for (SFXElementDefinition*& element : elements) {
        delete element;
        element = nullptr;
    }
    elements.Clear();
    std::lock_guard<std::recursive_mutex> guard(ListMutex());
    gDefinitions.Remove(this, &SFXDefinition::previous_, &SFXDefinition::next_);
    --gLiveCount;
}

uint32_t SFXDefinition::GetLiveCount()
{
    std::lock_guard<std::recursive_mutex> guard(ListMutex());
    return gLiveCount;
}

void SFXDefinition::SetRendererFlush(std::function<void()> flush)
{
    FlushFunction() = std::move(flush);
}

void SFXDefinition::SetDefaultRendererFlush(void (*flush)())
{
    gDefaultFlush.store(flush, std::memory_order_release);
}

void SFXDefinition::FlushRenderer()
{
    // An installed function replaces the default drain entirely; installing an empty one brings
    // the default back.
    if (FlushFunction()) {
        FlushFunction()();
        return;
    }
    if (void (*flush)() = gDefaultFlush.load(std::memory_order_acquire))
        flush();
}

// --- stored form -------------------------------------------------------------------------------------------

bool SFXDefinition::ReadStored(BinaryReader& reader, uint32_t flags)
{
    // This comes before the deletion below because the drain it performs stops the render thread
    // from reading the old elements.
    OnBeforeDeserialize(flags);
    for (SFXElementDefinition*& element : elements)
        delete element;
    elements.Clear();
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        return false;
    // Every element takes at least its marker byte.
    if (count > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SFXDefinition: %u elements do not fit in the payload", count);
        return false;
    }
    // The count was checked against the remaining bytes, so a corrupt one cannot cause a huge
    // allocation. Filling the list with nulls first fixes its length: if the third of five
    // elements fails, entries 0 and 1 are set and 2 to 4 stay null.
    for (uint32_t i = 0; i < count; ++i)
        elements.Add(nullptr);
    // Clearing this ends the reading early without making the call fail: what was read up to then
    // is kept and the result is still true.
    bool complete = true;
    for (uint32_t i = 0; i < count && complete; ++i) {
        uint8_t marker = 0;
        if (!reader.ReadU8(marker))
            return false;
        // A zero marker has no name or properties behind it; the next element's marker follows at
        // once.
        if (marker == 0)
            continue;
        const char* name = nullptr;
        uint32_t length = 0;
        if (!reader.TakeText(name, length))
            return false;
        RTTIPropertiesBase* made = ClassFactory::Create(name);
        // The cast of a null pointer is null, so the one check below covers both an unknown class
        // and a known class that is no element. In the second case the object is deleted without a
        // message.
        auto* element = dynamic_cast<SFXElementDefinition*>(made);
        if (!element) {
            if (!made)
                gConsole.PrintErrorf(CHANNEL_DATA,
                                     "Class factory cannot create an object of class %s. Some objects cannot be "
                                     "deserialized properly.",
                                     name);
            delete made;
            complete = false;
            break;
        }
        // An element whose data ends before the element does is not kept
        // half read: its entry stays null, as for an unknown class.
        if (!element->DeserializeFromBuffer(reader, flags)) {
            gConsole.PrintErrorf(CHANNEL_DATA, "SFXDefinition: element %u (%s) could not be read whole and is left out",
                                 i, name);
            delete element;
            complete = false;
            break;
        }
        elements[int(i)] = element;
    }
    if (complete) {
        const ClassDescriptor* descriptor = GetStaticClassDescriptor();
        // The values are read in stored order, and a failure on the first skips the second, whose
        // position would then be unknown.
        for (const char* name : {"Delete timeout", "Scale for all elements"})
            if (complete && !descriptor->FindProperty(name)->ReadBinary(reader, this, flags))
                complete = false;
    }
    // Nothing after an element that could not be read can be located: the
    // rest of the definition's data is passed over.
    if (!complete)
        reader.Take(reader.GetRemaining());
    // This also runs after an incomplete read, so the elements that were kept still get their
    // owner and are prepared.
    OnAfterDeserialize(flags);
    return true;
}

void SFXDefinition::OnBeforeDeserialize(uint32_t flags)
{
    // Flag 4 skips the drain as well as the loading of resources.
    if (!(flags & kNoResourceLoad))
        FlushRenderer();
}

void SFXDefinition::OnAfterDeserialize(uint32_t flags)
{
    // Owners are set before PrepareAll, so each element already knows its definition when Prepare
    // runs.
    for (SFXElementDefinition* element : elements)
        if (element)
            element->SetOwner(this);
    PrepareAll((flags & kNoResourceLoad) ? 0 : 1);
}

void SFXDefinition::OnPropertyChanged(const char* propertyName)
{
    RTTIPropertiesBase::OnPropertyChanged(propertyName);
    FlushRenderer();
    // An edit may have put new elements in the list, so the owner is set again on all of them.
    for (SFXElementDefinition* element : elements)
        if (element)
            element->SetOwner(this);
    PrepareAll(1);
    // Without copied state the playing effects do not continue their cursors after an edit, unlike
    // after a renderer reset.
    RebuildInstances(false);
}

void SFXDefinition::RecomputeMasks()
{
    // The masks are built from nothing each time, so bits of removed elements disappear. Elements
    // with masks 1 and 4 give 5, and GetFlags answers 0x105 if either uses the auxiliary pass.
    passMask_ = 0;
    auxiliaryPass_ = false;
    for (const SFXElementDefinition* element : elements) {
        if (!element)
            continue;
        passMask_ |= element->GetPassMask();
        auxiliaryPass_ = auxiliaryPass_ || element->UsesAuxiliaryPass();
    }
}

void SFXDefinition::PrepareAll(uint32_t mode)
{
    for (SFXElementDefinition* element : elements)
        if (element)
            element->Prepare(mode);
    // The masks are collected only after every element has been prepared.
    RecomputeMasks();
}

// --- resources -----------------------------------------------------------------------------------------------------

void SFXDefinition::ReleaseResources(uint32_t mode)
{
    for (SFXElementDefinition* element : elements)
        if (element)
            element->ReleaseResources(mode);
}

void SFXDefinition::PreloadResources()
{
    FlushRenderer();
    for (SFXElementDefinition* element : elements)
        if (element)
            element->PreloadResources();
}

void SFXDefinition::SetResourceFlags(uint32_t flags)
{
    for (SFXElementDefinition* element : elements)
        if (element)
            element->SetResourceFlags(flags);
}

void SFXDefinition::RemoveDisabledElements()
{
    FlushRenderer();
    DynArray<SFXElementDefinition*> kept;
    for (SFXElementDefinition* element : elements) {
        // Null entries take the else branch too, where deleting null does nothing, and so drop out
        // of the list.
        if (element && element->enabled)
            kept.Add(element);
        else
            delete element;
    }
    // Until this assignment the old list still holds pointers to deleted elements, so nothing may
    // walk it earlier. Only pointers are copied; the kept elements themselves stay where they are.
    elements = kept;
    RecomputeMasks();
    RebuildInstances(false);
}

// --- playing effects ------------------------------------------------------------------------------------------------

void SFXDefinition::LinkRenderObject(SFXDefinitionPlayer* object)
{
    // The player is not owned and not checked for duplicates: one linked twice is rebuilt twice
    // and must be unlinked twice.
    renderObjects_.Add(object);
}

void SFXDefinition::UnlinkRenderObject(SFXDefinitionPlayer* object)
{
    for (int i = 0; i < renderObjects_.Count(); ++i) {
        if (renderObjects_[i] == object) {
            renderObjects_.RemoveAt(i);
            // Leaving at the first match avoids continuing the walk over a list whose entries have
            // shifted. An unlinked object that is not in the list is ignored.
            return;
        }
    }
}

int SFXDefinition::RebuildInstances(bool copyState)
{
    // A rebuild may not change the list under the walk: it is copied first.
    std::vector<SFXDefinitionPlayer*> objects(renderObjects_.begin(), renderObjects_.end());
    // The copy holds plain pointers, so a rebuild must not destroy another player of this
    // definition.
    for (SFXDefinitionPlayer* object : objects)
        object->RebuildFrom(this, copyState);
    return int(objects.size());
}

int SFXDefinition::RebuildAllInstances()
{
    // Rebuilding waits for the render thread; whatever that thread waits for
    // in turn (a template loading on the resource thread makes definitions)
    // must be able to take the lock meanwhile.
    std::vector<SFXDefinition*> definitions;
    {
        std::lock_guard<std::recursive_mutex> guard(ListMutex());
        // The next_ links may be followed only under the lock, as definitions can be created on
        // other threads.
        for (SFXDefinition* d = gDefinitions.first; d; d = d->next_)
            definitions.push_back(d);
    }
    // Definitions die on the application thread, the one running this.
    int rebuilt = 0;
    // State is copied so that effects carry on where they were. Three definitions with 2, 0 and 1
    // players answer 3.
    for (SFXDefinition* definition : definitions)
        rebuilt += definition->RebuildInstances(true);
    return rebuilt;
}

void SFXDefinition::BuildOwnerMatrices(const Matrix& owner, Matrix& scaled, Matrix& unscaled) const
{
    const float s[3] = {scaleForAll.x, scaleForAll.y, scaleForAll.z};
    // Copying the whole matrix first carries over row 3, the translation, which the loop over the
    // three axes leaves unscaled.
    scaled = owner;
    unscaled = owner;
    for (int i = 0; i < 3; ++i) {
        scaled.v[i] = owner.v[i] * s[i];
        const Vector& r = owner.v[i];
        const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // Dividing by the length removes the owner's own scale and leaves the definition's. For an
        // axis (0, 2, 0) and a factor of 3, scaled gets (0, 6, 0) and unscaled (0, 3, 0). A
        // zero-length axis is copied as it is, which avoids a division by zero.
        unscaled.v[i] = length > 0.0f ? owner.v[i] * (s[i] / length) : owner.v[i];
    }
}
