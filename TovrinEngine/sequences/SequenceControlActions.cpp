/*
 * Implements the engine's steps for starting and stopping sequences and for raising, clearing and
 * awaiting semaphores, and registers them by table. A descriptor block binds property names to
 * members, and OnBegin, OnTick or EvaluateCondition then reads those members. Semaphore state
 * stays outside the actions: local ones live in the Sequence passed in, global and counting ones
 * in gSequenceSystem. Starts go through StartNamedSequence, so the game is asked before the
 * system. RegisterTable puts a table's classes into the class factory first and then lists the
 * chosen ones for scripts.
 */
#include "sequences/SequenceControlActions.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceActionFactory.h"
#include "sequences/SequenceActionRegistration.h"
#include "sequences/SequenceSystem.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

namespace {

// The game first, then the sequence system itself.
void StartNamedSequence(const NameString& name, bool gameplayClock)
{
    // A blank name is a normal setting, such as a conditional step with nothing to do for one
    // outcome, so neither the game nor the system is asked.
    if (name.IsEmpty())
        return;
    SequenceHost* host = gSequenceSystem.GetHost();
    if (host && host->AskGameToStartSequence(name.Get(), gameplayClock))
        return;
    // Reached when there is no host or the game answered false, so one request is not started by
    // both.
    gSequenceSystem.StartSequence(name.Get(), gameplayClock, true);
}

}  // namespace

// --- starting and stopping sequences ------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SequenceActionConditionalSequence, "SequenceActionConditionalSequence", SequenceAction)
{
    // The quoted names are the keys FindProperty looks up when SequenceSpawner sets a parameter,
    // so renaming one breaks the scripts that use it, while renaming the member does not.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IfYes", &SequenceActionConditionalSequence::ifYes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IfNo", &SequenceActionConditionalSequence::ifNo_));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("GameplayTime", &SequenceActionConditionalSequence::gameplayTime_));
}

void SequenceActionConditionalSequence::OnBegin(Sequence*, bool)
{
    // The condition is read once, as the step begins. Only the exact answer 1 picks IfYes; 0, 2 or
    // -1 all pick IfNo.
    StartNamedSequence(EvaluateCondition() == 1 ? ifYes_ : ifNo_, gameplayTime_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStartSequence, "SequenceActionStartSequence", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &SequenceActionStartSequence::sequence_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("GameplayTime", &SequenceActionStartSequence::gameplayTime_));
}

void SequenceActionStartSequence::OnBegin(Sequence*, bool)
{
    StartNamedSequence(sequence_, gameplayTime_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStopSequence, "SequenceActionStopSequence", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &SequenceActionStopSequence::sequence_));
}

void SequenceActionStopSequence::OnBegin(Sequence*, bool)
{
    Sequence* target = gSequenceSystem.FindSequence(sequence_.Get());
    // An unknown name and an idle sequence both make the step do nothing. The stop is a request,
    // which lets a sequence name itself here while it is being updated.
    if (target && target->IsRunning())
        target->RequestStop();
}

// --- semaphores ---------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSemaphore, "SequenceActionSemaphore", SequenceAction)
{
    // Bound once on the base, so derived classes with an empty descriptor body still have the
    // "Semaphore" property.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Semaphore", &SequenceActionSemaphore::semaphore_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRaiseSemaphore, "SequenceActionRaiseSemaphore", SequenceActionSemaphore)
{
}

void SequenceActionRaiseSemaphore::OnBegin(Sequence* sequence, bool)
{
    sequence->RaiseSemaphore(semaphore_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionClearSemaphore, "SequenceActionClearSemaphore", SequenceActionSemaphore)
{
}

void SequenceActionClearSemaphore::OnBegin(Sequence* sequence, bool)
{
    sequence->ClearSemaphore(semaphore_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitForSemaphore, "SequenceActionWaitForSemaphore", SequenceActionSemaphore)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForSemaphore::skippable_));
}

int SequenceActionWaitForSemaphore::OnTick(Sequence* sequence, float, float, bool skipping)
{
    // Polled on each tick. Elapsed time and progress are ignored, so the action's Time does not
    // limit the wait, and a skip counts only when Skippable is set.
    if ((skippable_ && skipping) || sequence->IsSemaphoreRaised(semaphore_))
        return SEQUENCEACTION_FINISHED;
    return SEQUENCEACTION_RUNNING;
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRaiseGlobalSemaphore, "SequenceActionRaiseGlobalSemaphore",
                        SequenceActionSemaphore)
{
}

void SequenceActionRaiseGlobalSemaphore::OnBegin(Sequence*, bool)
{
    gSequenceSystem.RaiseGlobalSemaphore(semaphore_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionClearGlobalSemaphore, "SequenceActionClearGlobalSemaphore",
                        SequenceActionSemaphore)
{
}

void SequenceActionClearGlobalSemaphore::OnBegin(Sequence*, bool)
{
    gSequenceSystem.ClearGlobalSemaphore(semaphore_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitForGlobalSemaphore, "SequenceActionWaitForGlobalSemaphore",
                        SequenceActionSemaphore)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForGlobalSemaphore::skippable_));
}

int SequenceActionWaitForGlobalSemaphore::OnTick(Sequence*, float, float, bool skipping)
{
    if ((skippable_ && skipping) || gSequenceSystem.IsGlobalSemaphoreRaised(semaphore_))
        return SEQUENCEACTION_FINISHED;
    return SEQUENCEACTION_RUNNING;
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionIncreaseGlobalCountingSemaphore, "SequenceActionIncreaseGlobalCountingSemaphore",
                        SequenceActionSemaphore)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("Value", &SequenceActionIncreaseGlobalCountingSemaphore::value_));
}

void SequenceActionIncreaseGlobalCountingSemaphore::OnBegin(Sequence*, bool)
{
    // Done in OnBegin rather than OnTick, so the amount is added once per begin and not once per
    // update.
    gSequenceSystem.IncreaseGlobalCountingSemaphore(semaphore_, value_);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitForGlobalCountingSemaphoreToReach,
                        "SequenceActionWaitForGlobalCountingSemaphoreToReach", SequenceActionSemaphore)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("Value", &SequenceActionWaitForGlobalCountingSemaphoreToReach::value_));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForGlobalCountingSemaphoreToReach::skippable_));
}

int SequenceActionWaitForGlobalCountingSemaphoreToReach::OnTick(Sequence*, float, float, bool skipping)
{
    if (skippable_ && skipping)
        return SEQUENCEACTION_FINISHED;
    // The count may overshoot: with Value 3, counts 0 to 2 keep waiting, while 3 and 5 both
    // finish. With Value 0 and a count of 0 the wait ends at its first tick.
    return gSequenceSystem.GetGlobalCountingSemaphore(semaphore_) < value_ ? SEQUENCEACTION_RUNNING
                                                                           : SEQUENCEACTION_FINISHED;
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCheckGlobalSemaphore, "SequenceActionCheckGlobalSemaphore",
                        SequenceActionConditionalSequence)
{
    // This class derives from the conditional step and not from SequenceActionSemaphore, so it has
    // to bind a "Semaphore" property of its own.
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Semaphore", &SequenceActionCheckGlobalSemaphore::semaphore_));
}

int SequenceActionCheckGlobalSemaphore::EvaluateCondition()
{
    // Must answer exactly 1 for yes, since the inherited OnBegin compares with 1. A raise after
    // that moment does not change the branch taken.
    return gSequenceSystem.IsGlobalSemaphoreRaised(semaphore_) ? 1 : 0;
}

// --- registration --------------------------------------------------------------------------------------

namespace {

// Once per table: the catalogue keeps one entry per registration.
void RegisterTable(const SequenceActionClass* classes, size_t count)
{
    // Tables are recognised by address, not by content, so a table needs static storage: two
    // arrays with equal rows would both run and list their classes twice.
    static DynArray<const SequenceActionClass*> registered;
    if (registered.Find(classes) >= 0)
        return;
    registered.Add(classes);
    // The whole table enters the class factory before anything is listed, because
    // SequenceActionFactory::Register stores index -1 for a class the factory does not know yet.
    for (size_t i = 0; i < count; ++i)
        RegisterClasses(&classes[i].entry, 1);
    // The listed name comes from the descriptor itself, so the catalogue and the class factory
    // cannot disagree on its spelling.
    for (size_t i = 0; i < count; ++i)
        if (classes[i].listing == SEQUENCEACTION_LISTED)
            SequenceActionFactory::Register(classes[i].entry.describe()->GetName());
}

// The engine's classes in their fixed order. Scripts see all but the two bases.
const SequenceActionClass kEngineActionClasses[] = {
    {CreatableClass<SequenceAction>(), SEQUENCEACTION_UNLISTED},
    {CreatableClass<SequenceActionStartSequence>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionSemaphore>(), SEQUENCEACTION_UNLISTED},
    {CreatableClass<SequenceActionRaiseSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionClearSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionWaitForSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionWaitForGlobalSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionIncreaseGlobalCountingSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionRaiseGlobalSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionClearGlobalSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionStopSequence>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionConditionalSequence>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionCheckGlobalSemaphore>(), SEQUENCEACTION_LISTED},
    {CreatableClass<SequenceActionWaitForGlobalCountingSemaphoreToReach>(), SEQUENCEACTION_LISTED},
};

}  // namespace

// Passes the same static array on each call, which is why RegisterTable can turn repeated calls
// into no-ops.
void RegisterEngineSequenceActions()
{
    RegisterTable(kEngineActionClasses, sizeof(kEngineActionClasses) / sizeof(kEngineActionClasses[0]));
}

void RegisterSequenceActions(const SequenceActionClass* classes, size_t count)
{
    // Runs before the caller's table so that the engine's entries come first in the catalogue
    // whichever module registers first. On later calls it costs only the address lookup.
    RegisterEngineSequenceActions();
    RegisterTable(classes, count);
}
