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
    if (name.IsEmpty())
        return;
    SequenceHost* host = gSequenceSystem.GetHost();
    if (host && host->AskGameToStartSequence(name.Get(), gameplayClock))
        return;
    gSequenceSystem.StartSequence(name.Get(), gameplayClock, true);
}

template <class Action, class Base>
ClassDescriptor* Declare(const char* className, const char* defaultName)
{
    return DeclareClass(className ? className : defaultName, Base::GetStaticClassDescriptor(),
                        &CreateReflectedObject<Action>);
}

} // namespace

// --- starting and stopping sequences ------------------------------------------------------------------

ClassDescriptor* SequenceActionConditionalSequence::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionConditionalSequence, SequenceAction>(className, "SequenceActionConditionalSequence");
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IfYes", &SequenceActionConditionalSequence::ifYes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IfNo", &SequenceActionConditionalSequence::ifNo_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("GameplayTime", &SequenceActionConditionalSequence::gameplayTime_));
    return descriptor;
}

void SequenceActionConditionalSequence::OnBegin(Sequence*, bool)
{
    StartNamedSequence(EvaluateCondition() == 1 ? ifYes_ : ifNo_, gameplayTime_);
}

ClassDescriptor* SequenceActionStartSequence::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionStartSequence, SequenceAction>(className, "SequenceActionStartSequence");
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &SequenceActionStartSequence::sequence_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("GameplayTime", &SequenceActionStartSequence::gameplayTime_));
    return descriptor;
}

void SequenceActionStartSequence::OnBegin(Sequence*, bool)
{
    StartNamedSequence(sequence_, gameplayTime_);
}

ClassDescriptor* SequenceActionStopSequence::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionStopSequence, SequenceAction>(className, "SequenceActionStopSequence");
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &SequenceActionStopSequence::sequence_));
    return descriptor;
}

void SequenceActionStopSequence::OnBegin(Sequence*, bool)
{
    Sequence* target = gSequenceSystem.FindSequence(sequence_.Get());
    if (target && target->IsRunning())
        target->RequestStop();
}

// --- semaphores ---------------------------------------------------------------------------------------

ClassDescriptor* SequenceActionSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionSemaphore, SequenceAction>(className, "SequenceActionSemaphore");
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Semaphore", &SequenceActionSemaphore::semaphore_));
    return descriptor;
}

ClassDescriptor* SequenceActionRaiseSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = Declare<SequenceActionRaiseSemaphore, SequenceActionSemaphore>(className, "SequenceActionRaiseSemaphore");
    return descriptor;
}

void SequenceActionRaiseSemaphore::OnBegin(Sequence* sequence, bool)
{
    sequence->RaiseSemaphore(semaphore_);
}

ClassDescriptor* SequenceActionClearSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = Declare<SequenceActionClearSemaphore, SequenceActionSemaphore>(className, "SequenceActionClearSemaphore");
    return descriptor;
}

void SequenceActionClearSemaphore::OnBegin(Sequence* sequence, bool)
{
    sequence->ClearSemaphore(semaphore_);
}

ClassDescriptor* SequenceActionWaitForSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionWaitForSemaphore, SequenceActionSemaphore>(className, "SequenceActionWaitForSemaphore");
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForSemaphore::skippable_));
    return descriptor;
}

int SequenceActionWaitForSemaphore::OnTick(Sequence* sequence, float, float, bool skipping)
{
    if ((skippable_ && skipping) || sequence->IsSemaphoreRaised(semaphore_))
        return SEQUENCEACTION_FINISHED;
    return SEQUENCEACTION_RUNNING;
}

ClassDescriptor* SequenceActionRaiseGlobalSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = Declare<SequenceActionRaiseGlobalSemaphore, SequenceActionSemaphore>(className, "SequenceActionRaiseGlobalSemaphore");
    return descriptor;
}

void SequenceActionRaiseGlobalSemaphore::OnBegin(Sequence*, bool)
{
    gSequenceSystem.RaiseGlobalSemaphore(semaphore_);
}

ClassDescriptor* SequenceActionClearGlobalSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = Declare<SequenceActionClearGlobalSemaphore, SequenceActionSemaphore>(className, "SequenceActionClearGlobalSemaphore");
    return descriptor;
}

void SequenceActionClearGlobalSemaphore::OnBegin(Sequence*, bool)
{
    gSequenceSystem.ClearGlobalSemaphore(semaphore_);
}

ClassDescriptor* SequenceActionWaitForGlobalSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionWaitForGlobalSemaphore, SequenceActionSemaphore>(className, "SequenceActionWaitForGlobalSemaphore");
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForGlobalSemaphore::skippable_));
    return descriptor;
}

int SequenceActionWaitForGlobalSemaphore::OnTick(Sequence*, float, float, bool skipping)
{
    if ((skippable_ && skipping) || gSequenceSystem.IsGlobalSemaphoreRaised(semaphore_))
        return SEQUENCEACTION_FINISHED;
    return SEQUENCEACTION_RUNNING;
}

ClassDescriptor* SequenceActionIncreaseGlobalCountingSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionIncreaseGlobalCountingSemaphore, SequenceActionSemaphore>(
        className, "SequenceActionIncreaseGlobalCountingSemaphore");
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Value", &SequenceActionIncreaseGlobalCountingSemaphore::value_));
    return descriptor;
}

void SequenceActionIncreaseGlobalCountingSemaphore::OnBegin(Sequence*, bool)
{
    gSequenceSystem.IncreaseGlobalCountingSemaphore(semaphore_, value_);
}

ClassDescriptor* SequenceActionWaitForGlobalCountingSemaphoreToReach::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionWaitForGlobalCountingSemaphoreToReach, SequenceActionSemaphore>(
        className, "SequenceActionWaitForGlobalCountingSemaphoreToReach");
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("Value", &SequenceActionWaitForGlobalCountingSemaphoreToReach::value_));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionWaitForGlobalCountingSemaphoreToReach::skippable_));
    return descriptor;
}

int SequenceActionWaitForGlobalCountingSemaphoreToReach::OnTick(Sequence*, float, float, bool skipping)
{
    if (skippable_ && skipping)
        return SEQUENCEACTION_FINISHED;
    return gSequenceSystem.GetGlobalCountingSemaphore(semaphore_) < value_ ? SEQUENCEACTION_RUNNING
                                                                            : SEQUENCEACTION_FINISHED;
}

ClassDescriptor* SequenceActionCheckGlobalSemaphore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = Declare<SequenceActionCheckGlobalSemaphore, SequenceActionConditionalSequence>(
        className, "SequenceActionCheckGlobalSemaphore");
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Semaphore", &SequenceActionCheckGlobalSemaphore::semaphore_));
    return descriptor;
}

int SequenceActionCheckGlobalSemaphore::EvaluateCondition()
{
    return gSequenceSystem.IsGlobalSemaphoreRaised(semaphore_) ? 1 : 0;
}

// --- registration --------------------------------------------------------------------------------------

namespace {

void RegisterClasses(const SequenceActionClass* classes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        classes[i].descriptorFunction(nullptr);
    for (size_t i = 0; i < count; ++i)
        if (classes[i].listing == SEQUENCEACTION_LISTED)
            SequenceActionFactory::Register(classes[i].descriptorFunction(nullptr)->GetName());
}

// The engine's classes in their fixed order. Scripts see all but the two bases.
const SequenceActionClass kEngineActionClasses[] = {
    {&SequenceAction::GetStaticClassDescriptor, SEQUENCEACTION_UNLISTED},
    {&SequenceActionStartSequence::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_UNLISTED},
    {&SequenceActionRaiseSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionClearSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionWaitForSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionWaitForGlobalSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionIncreaseGlobalCountingSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionRaiseGlobalSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionClearGlobalSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionStopSequence::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionConditionalSequence::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionCheckGlobalSemaphore::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
    {&SequenceActionWaitForGlobalCountingSemaphoreToReach::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
};

} // namespace

void RegisterEngineSequenceActions()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterClasses(kEngineActionClasses, sizeof(kEngineActionClasses) / sizeof(kEngineActionClasses[0]));
}

SequenceActionRegistration::SequenceActionRegistration(const SequenceActionClass* classes, size_t count)
{
    RegisterEngineSequenceActions();
    RegisterClasses(classes, count);
}
