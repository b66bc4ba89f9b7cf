/*
 * Builds a sequence piece by piece from names and text, then hands it to the sequence system. The
 * calls run in the order begin, track, action, parameter and end, each working on what earlier
 * ones left in sequence_, currentTrack_ and currentAction_. An append without its predecessor
 * prints a warning and adds nothing. The spawner owns the unfinished sequence until
 * EndSequenceSpawn takes it out of the member.
 */
#include "sequences/SequenceSpawner.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"
#include "sequences/SequenceTrackBuilder.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstdlib>
#include <cstring>

SequenceSpawner gSequenceSpawner(gSequenceSystem);

namespace {

// For console messages only: passing null to a %s format is undefined.
const char* TextOf(const char* text)
{
    return text ? text : "(nil)";
}

bool OnlySpaceFrom(const char* at)
{
    while (*at == ' ' || *at == '\t')
        ++at;
    return *at == 0;
}

// Whether the text holds a whole value of the property's kind: numbers and
// flags (whose text forms are numbers) must be numbers and nothing else;
// every other kind has its own parser's say.
bool ReadsAsValueOf(const PropertyDescriptor& property, const char* text)
{
    char* end = nullptr;
    // The parse only checks the form; its result is dropped. For an integer "12" and "0x10" pass,
    // but "12a" and "1.5" leave text behind and fail, and a flag given as "true" has no digits to
    // read.
    switch (property.GetType()) {
    case PROPERTY_FLOAT: std::strtod(text, &end); break;
    case PROPERTY_INT:
    case PROPERTY_UNSIGNED:
    case PROPERTY_UNSIGNED_SHORT:
    case PROPERTY_BOOL:
    case PROPERTY_CHAR:
    case PROPERTY_UNSIGNED_CHAR: std::strtoll(text, &end, 0); break;
    default: return true;
    }
    // When no number was read, end still equals text, which refuses an empty string. Trailing
    // blanks are allowed.
    return end != text && OnlySpaceFrom(end);
}

// Whether the class factory would make an action of that exact name: its
// descriptor derives from SequenceAction (scripts may name any class).
bool IsActionClass(const char* className)
{
    // A descriptor alone is not enough: a class can be described without being creatable, so the
    // factory index is checked too.
    const ClassDescriptor* descriptor = ClassRegistry::Find(className);
    return descriptor && std::strcmp(descriptor->GetName(), className) == 0 &&
           descriptor->IsKindOf(SequenceAction::GetStaticClassDescriptor()) &&
           ClassFactory::GetClassIndex(className) >= 0;
}

}  // namespace

SequenceSpawner::~SequenceSpawner()
{
    delete sequence_;
}

void SequenceSpawner::BeginSequenceSpawn(const char* name)
{
    // A sequence begun but never ended is discarded here. The track and action pointers are reset
    // below because they pointed into it.
    delete sequence_;
    sequence_ = new Sequence;
    sequence_->SetName(name);
    currentTrack_ = nullptr;
    currentAction_ = nullptr;
}

void SequenceSpawner::AppendTrack(const char* name)
{
    if (!sequence_) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: track %s ignored: no sequence is begun", TextOf(name));
        return;
    }
    currentTrack_ = new SequenceTrack;
    currentTrack_->SetName(name);
    sequence_->AddTrack(currentTrack_);
    // A parameter sent before the new track's first action is then refused instead of changing the
    // previous track's last action.
    currentAction_ = nullptr;
}

bool SequenceSpawner::AppendAction(const char* className)
{
    // Cleared before any check, so parameters following a refused action do not land on the one
    // before it.
    currentAction_ = nullptr;
    if (!currentTrack_) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: action %s ignored: no track is begun",
                               TextOf(className));
        return false;
    }
    RTTIPropertiesBase* object = className && IsActionClass(className) ? ClassFactory::Create(className) : nullptr;
    auto* action = dynamic_cast<SequenceAction*>(object);
    if (!action) {
        delete object;
        gConsole.PrintWarningf(CHANNEL_DATA, "Action %s not found in class factory! Ommiting...", TextOf(className));
        return false;
    }
    currentTrack_->AddAction(action);
    currentAction_ = action;
    return true;
}

bool SequenceSpawner::AppendActionParam(const char* propertyName, const char* value)
{
    if (!currentAction_) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: parameter %s ignored: no action to set it on",
                               TextOf(propertyName));
        return false;
    }
    PropertyDescriptor* property = currentAction_->GetClassDescriptor()->FindProperty(propertyName);
    if (!property || !property->HasTextForm()) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: %s has no property %s set from text",
                               currentAction_->GetClassName(), TextOf(propertyName));
        return false;
    }
    // Null counts as empty text, which number and flag properties refuse and other kinds pass to
    // their own parser.
    const char* text = value ? value : "";
    if (!ReadsAsValueOf(*property, text)) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: %s's %s does not take \"%s\"",
                               currentAction_->GetClassName(), TextOf(propertyName), text);
        return false;
    }
    property->FromString(ToReflectedObject(currentAction_), text);
    return true;
}

void SequenceSpawner::EndSequenceSpawn()
{
    currentTrack_ = nullptr;
    currentAction_ = nullptr;
    if (!sequence_)
        return;
    // Taken out of the member first, so a later begin or the destructor cannot delete a sequence
    // that was handed over or dropped.
    Sequence* sequence = sequence_;
    sequence_ = nullptr;
    SequenceTrackBuilder::SplitIntoTracks(*sequence);
    sequence->SetKeepsStartTimes(true);
    if (system_.GetSequenceIndex(sequence->GetName().c_str()) >= 0) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceSpawner: a sequence %s exists already; the new one is dropped",
                               sequence->GetName().c_str());
        delete sequence;
        return;
    }
    // The name is copied before the hand-over, so the error message does not have to read the
    // sequence afterwards.
    const NameString name = sequence->GetName();
    if (!system_.AddSequence(sequence))
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SequenceSpawner: the sequence %s cannot be added while sequences run",
                             name.c_str());
}
