/*
 * Builds sequences for tests and logs what the runner does to them. Probe and MakeAction create
 * actions, MakeTrack and MakeSequence nest them in the order given, and SequenceTest::Add hands
 * the result to gSequenceSystem. As the system runs, the probe's callbacks append text lines to
 * one shared list, which a test compares with the calls it expects. The fixture empties that list
 * and the system around a test.
 */
#include "engine/sequences/SequenceTestSupport.h"

#include "sequences/SequenceActionRegistration.h"
#include "sequences/SequenceClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstdio>

namespace sequencetest {

TOVRIN_CLASS_DESCRIPTOR(SequenceActionTestProbe, "SequenceActionTestProbe", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Label", &SequenceActionTestProbe::label_));
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Result", &SequenceActionTestProbe::result_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Skippable", &SequenceActionTestProbe::skippable_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("CanSave", &SequenceActionTestProbe::canSave_));
}

// The test program's actions, registered the way a game registers its own.
void RegisterSequenceTestActions()
{
    static const SequenceActionClass kTestActionClasses[] = {
        {CreatableClass<SequenceActionTestProbe>(), SEQUENCEACTION_UNLISTED},
    };
    // Runs for each SequenceTest and again in each MakeAction, so both registrations have to
    // tolerate being repeated.
    RegisterSequenceClasses();
    RegisterSequenceActions(kTestActionClasses);
}

std::vector<std::string>& SequenceActionTestProbe::Calls()
{
    // One list for all probes, built on first use, so the lines of different probes stay in the
    // order the calls came.
    static std::vector<std::string> calls;
    return calls;
}

void SequenceActionTestProbe::OnBegin(Sequence*, bool skipping)
{
    Calls().push_back("begin " + std::string(label_.c_str()) + (skipping ? " skipping" : ""));
}

void SequenceActionTestProbe::OnEnd(Sequence*, bool skipping)
{
    Calls().push_back("end " + std::string(label_.c_str()) + (skipping ? " skipping" : ""));
}

void SequenceActionTestProbe::OnAbort(Sequence*)
{
    Calls().push_back("abort " + std::string(label_.c_str()));
}

int SequenceActionTestProbe::OnTick(Sequence*, float elapsed, float progress, bool skipping)
{
    // Label "A" at 0.5 and 0.25 gives "tick A 0.50 0.25". snprintf cuts the line at 127
    // characters, so a very long label would lose the numbers behind it.
    char line[128];
    std::snprintf(line, sizeof(line), "tick %s %.2f %.2f%s", label_.c_str(), double(elapsed), double(progress),
                  skipping ? " skipping" : "");
    Calls().push_back(line);
    return result_;
}

SequenceAction* MakeAction(const char* className, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    RegisterSequenceTestActions();
    RTTIPropertiesBase* created = ClassFactory::Create(className);
    auto* action = dynamic_cast<SequenceAction*>(created);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; hence
    // the explicit null return. An object of another class is deleted here.
    EXPECT_NE(action, nullptr) << className;
    if (!action) {
        delete created;
        return nullptr;
    }
    for (const auto& [name, value] : properties) {
        const PropertyDescriptor* property = action->GetClassDescriptor()->FindProperty(name);
        // An unknown name fails the test, but the remaining properties are still set.
        EXPECT_NE(property, nullptr) << className << " has no " << name;
        if (property)
            property->FromString(ToReflectedObject(action), value);
    }
    return action;
}

SequenceAction* Probe(const char* label, float seconds, int result)
{
    auto* probe = new SequenceActionTestProbe;
    probe->label_ = label;
    probe->result_ = result;
    probe->SetTime(seconds);
    return probe;
}

SequenceTrack* MakeTrack(std::initializer_list<SequenceAction*> actions, const char* name)
{
    auto* track = new SequenceTrack;
    track->SetName(name);
    for (SequenceAction* action : actions)
        track->AddAction(action);
    return track;
}

Sequence* MakeSequence(const char* name, std::initializer_list<SequenceTrack*> tracks, bool skippable)
{
    auto* sequence = new Sequence;
    sequence->SetName(name);
    sequence->SetSkippable(skippable);
    for (SequenceTrack* track : tracks)
        sequence->AddTrack(track);
    return sequence;
}

void SequenceTest::SetUp()
{
    RegisterSequenceTestActions();
    gSequenceSystem.SetHost(&host_);
    gSequenceSystem.SetEnabled(true);
    Calls().clear();
}

void SequenceTest::TearDown()
{
    // Cleared before the host is detached and before the log is emptied, so lines that probes add
    // during the clear do not reach the next test.
    gSequenceSystem.Clear();
    // host_ dies with the fixture, so the global system must not keep its address.
    gSequenceSystem.SetHost(nullptr);
    Calls().clear();
}

Sequence* SequenceTest::Add(Sequence* sequence)
{
    EXPECT_TRUE(gSequenceSystem.AddSequence(sequence));
    return sequence;
}

}  // namespace sequencetest
