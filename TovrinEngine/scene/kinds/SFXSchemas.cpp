// The SFX template and the SFX entity's data apart from the entity's
// behaviour: a program that only reads and writes SFX templates and scenes
// (the content tools) links no effect playback or particle spawner through
// them. The template reaches its definition through the installed effects
// system.

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"
#include "scene/kinds/SFXEntity.h"

namespace {

// The list carries its own end as a null entry, because the property call that uses it passes no
// count.
const char* const kPauseModeNames[] = {"Template default", "True", "False", nullptr};

// Null until a system is installed. A template constructed while it is null gets no definition and
// doesn't acquire one later here.
SFXEffectSystem* gEffectSystem = nullptr;

}  // namespace

// Changes only what later templates use. Each existing template stays with the system that made
// its definition, so a replaced system must live on until those templates are destroyed.
void SetSFXEffectSystem(SFXEffectSystem* system)
{
    gEffectSystem = system;
}

SFXEffectSystem* GetSFXEffectSystem()
{
    return gEffectSystem;
}

// --- SFXTemplate --------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXTemplate, "SFXTemplate", EntityTemplate)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active in pause mode", &SFXTemplate::activeInPauseMode_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Offscreen processing enabled", &SFXTemplate::offscreenProcessing_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Activation at start delay", &SFXTemplate::activationDelay_));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Constant BoundingBox Update Enabled", &SFXTemplate::constantBoundsUpdate_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Use FSE SFX Color Multiplier", &SFXTemplate::useFseColorMultiplier_));
    EntityTypeHierarchy::SetEntry(ENTITY_SFX, ENTITY_NULL, "SFXTemplate");
}

SFXTemplate::SFXTemplate()
{
    SetType(ENTITY_SFX);
    entitykinds::SetWireframeColor(*this, HDRColor(255, 0, 255, 255, 1.0f));
    // The creating system is remembered beside the definition, because the definition may only be
    // handled by the system that knows its contents. Without a system the template still works as
    // a plain EntityTemplate.
    if (gEffectSystem) {
        definition_ = gEffectSystem->CreateDefinition();
        definitionOwner_ = gEffectSystem;
    }
}

// Goes through definitionOwner_ and not gEffectSystem, which may by now be null or a different
// system.
SFXTemplate::~SFXTemplate()
{
    if (definition_ && definitionOwner_)
        definitionOwner_->DestroyDefinition(definition_);
    definition_ = nullptr;
}

// Writes the base template's bytes first and the definition directly behind them, and returns the
// sum. If the base takes 40 bytes and the definition 100, the definition starts at buffer + 40 and
// the result is 140.
uint32_t SFXTemplate::SerializeToBuffer(uint8_t* buffer, uint32_t flags) const
{
    const uint32_t written = EntityTemplate::SerializeToBuffer(buffer, flags);
    if (!definition_ || !definitionOwner_)
        return written;
    // A null buffer must stay null here: adding written to it would pass on an invalid address
    // that looks like a real one.
    return written + definitionOwner_->WriteDefinition(definition_, buffer ? buffer + written : nullptr, flags);
}

// Reads in the order SerializeToBuffer writes: base first, then definition. A failed base read
// stops before the definition is touched, and a template without a definition succeeds on the base
// part alone.
bool SFXTemplate::DeserializeFromBuffer(BinaryReader& reader, uint32_t flags)
{
    if (!EntityTemplate::DeserializeFromBuffer(reader, flags))
        return false;
    if (!definition_ || !definitionOwner_)
        return true;
    return definitionOwner_->ReadDefinition(definition_, reader, flags);
}

// Creates the entity by its class name, so this code needn't name the class that brings in effect
// playback.
Entity* SFXTemplate::CreateEntityInstance()
{
    return CreateRegisteredEntity(GetEntityClassName());
}

// Asks the definition's own system, and reports 0 for a template without one.
float SFXTemplate::GetDeleteTimeout() const
{
    return definition_ && definitionOwner_ ? definitionOwner_->GetDeleteTimeout(definition_) : 0.0f;
}

uint32_t SFXTemplate::GetDefinitionFlags() const
{
    return definition_ && definitionOwner_ ? definitionOwner_->GetDefinitionFlags(definition_) : 0;
}

// --- SFXEntitySchema ----------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXEntitySchema, "SFXEntity", Entity)
{
    ClassDescriptor* d = descriptor;
    // The box is read and written through a getter and setter, while the properties below bind
    // straight to their members.
    d->AddProperty(MakeAccessorProperty<PROPERTY_BOUNDINGBOX, BoundingBox4>(
        "Local bounding box", &SFXEntitySchema::GetStoredLocalBoundingBox, &SFXEntitySchema::SetStoredLocalBoundingBox,
        PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Display real bounding box", &SFXEntitySchema::displayRealBox_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("StartAtGameInit", &SFXEntitySchema::startAtGameInit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DeleteAtStop", &SFXEntitySchema::deleteAtStop_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Active in pause mode", &SFXEntitySchema::activeInPauseMode_,
                                                       kPauseModeNames));
}
