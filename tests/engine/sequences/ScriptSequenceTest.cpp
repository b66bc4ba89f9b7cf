// Sequences built by scripts: script-defined action classes with typed
// parameters read and written through their descriptors, their redefinition,
// the spawner (calls in and out of order, names, what it refuses), the
// splitting of flat action lists into parallel tracks, and a spawned
// sequence's actions held back until their start times.

#include "engine/sequences/SequenceTestSupport.h"

#include "engine/core/files/TestSupport.h"

#include "sequences/LuaSequenceAction.h"
#include "sequences/SequenceActionFactory.h"
#include "sequences/SequenceSpawner.h"
#include "sequences/SequenceTrackBuilder.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

using namespace sequencetest;

namespace {

using Expected = std::vector<std::string>;

// A reflected class the class factory makes that is no action.
class ScriptSequenceTestRecord : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(ScriptSequenceTestRecord)
};

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(ScriptSequenceTestRecord, "ScriptSequenceTestRecord", ReflectionRoot)
{
}

namespace {

// The action catalogue is reached through static calls and is not emptied here, so script classes
// one test registers can still be there for the next. Tests therefore use class names of their
// own, and SetUp may register the wait class every time because a repeated registration answers
// the existing entry.
class ScriptSequenceTest : public SequenceTest {
protected:
    void SetUp() override
    {
        SequenceTest::SetUp();
        RegisterSequenceTestActions();
        // Makes the record class creatable by name, so tests can offer the factory and the spawner
        // a class that exists but is no action.
        static const ReflectedClassEntry kRecord[] = {CreatableClass<ScriptSequenceTestRecord>()};
        RegisterClasses(kRecord);
        // The one script wait class every test may use.
        SequenceActionFactory::RegisterLuaSequenceActionClass("LuaSequenceActionWait", "", false, "");
    }
    void TearDown() override
    {
        // The spawner is global and a test may leave a sequence begun, as the refusal test does
        // with "Other". Beginning again destroys that sequence with its actions, and ending closes
        // the replacement, so the next test starts with nothing begun.
        gSequenceSpawner.BeginSequenceSpawn("dropped");
        gSequenceSpawner.EndSequenceSpawn();
        SequenceTest::TearDown();
    }
    // The caller owns the new action. The result is null when the factory makes nothing under that
    // name or the class is not a script-defined one.
    static LuaSequenceAction* MakeScripted(const char* className)
    {
        return dynamic_cast<LuaSequenceAction*>(ClassFactory::Create(className));
    }
    // "name:type" of every parameter record, in order.
    static std::string Params(const LuaSequenceAction& action)
    {
        // Records are joined by single spaces, for example "Boss:bool Count:int"; an action
        // without parameters gives an empty string.
        std::string text;
        for (int p = 0; p < action.GetParamCount(); ++p)
            text +=
                std::string(p ? " " : "") + action.GetParam(p).name.c_str() + ":" + action.GetParam(p).GetTypeName();
        return text;
    }
};

// --- script-defined classes ---------------------------------------------------------------

TEST_F(ScriptSequenceTest, ScriptClassesMakeActionsWithTheParametersOfTheirChainInTypeOrder)
{
    // The returned index is the handle that the parameter calls below take. The parameters are
    // declared as string, int, float, bool on purpose out of type order, to tell the two orders
    // apart.
    const int wave = SequenceActionFactory::RegisterLuaSequenceActionClass("SpawnWave", "", false, "Waves.lua");
    SequenceActionFactory::AddLuaSequenceActionParam(wave, "Title", "string");
    SequenceActionFactory::AddLuaSequenceActionParam(wave, "Count", "int");
    SequenceActionFactory::AddLuaSequenceActionParam(wave, "Speed", "float");
    SequenceActionFactory::AddLuaSequenceActionParam(wave, "Boss", "bool");
    // Not parameters: another type name, an unknown class, no name.
    SequenceActionFactory::AddLuaSequenceActionParam(wave, "Where", "vector");
    SequenceActionFactory::AddLuaSequenceActionParam(wave + 100000, "Lost", "int");
    SequenceActionFactory::AddLuaSequenceActionParam(wave, nullptr, "int");
    // -1 is also what a refused registration returns, so adding parameters after a refusal does
    // nothing.
    SequenceActionFactory::AddLuaSequenceActionParam(-1, "Lost", "int");
    const int boss = SequenceActionFactory::RegisterLuaSequenceActionClass("SpawnBossWave", "SpawnWave", true, "");
    SequenceActionFactory::AddLuaSequenceActionParam(boss, "Armor", "float");

    std::unique_ptr<LuaSequenceAction> plain(MakeScripted("SpawnWave"));
    std::unique_ptr<LuaSequenceAction> instant(MakeScripted("SpawnBossWave"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(instant, nullptr);
    // The records come out as bool, int, float, string whatever the order of declaration. In the
    // derived class its own Armor stands before the four taken from SpawnWave.
    EXPECT_EQ(Params(*plain), "Boss:bool Count:int Speed:float Title:string");
    EXPECT_EQ(Params(*instant), "Armor:float Boss:bool Count:int Speed:float Title:string");
    // The third registration argument makes a class instant: its actions start with a Time of 0
    // instead of 1 second.
    EXPECT_FLOAT_EQ(plain->GetTime(), 1.0f);
    EXPECT_FLOAT_EQ(instant->GetTime(), 0.0f);
    EXPECT_STREQ(instant->GetClassName(), "SpawnBossWave");
    EXPECT_TRUE(instant->GetClassDescriptor()->IsKindOf(ClassRegistry::Find("SpawnWave")));
    // Only plain is counted. An action is listed under its own class, so the live SpawnBossWave
    // does not appear among SpawnWave's instances.
    EXPECT_EQ(SequenceActionFactory::FindEntry("SpawnWave")->liveInstances.Count(), 1);

    // The descriptor reaches the records by name and type; SequenceAction's
    // own properties stay members.
    const struct {
        const char* property;
        const char* text;
        const char* printed;
    } cases[] = {
        {"Count", "7", "7"},         {"Speed", "2.5", "2.500000"}, {"Boss", "1", "1"},
        {"Title", "Hello", "Hello"}, {"Armor", "9", "9.000000"},   {"Time", "3", "3.000000"},
    };
    for (const auto& c : cases) {
        // One lookup on the derived descriptor finds all three levels: Armor from the class
        // itself, Count and the others from SpawnWave, and Time from SequenceAction.
        const PropertyDescriptor* property = instant->GetClassDescriptor()->FindProperty(c.property);
        ASSERT_NE(property, nullptr) << c.property;
        // Every value goes in as text and is read back through the same property, so the printed
        // form shows the type used: "9" for the float Armor returns as "9.000000", while "7" for
        // the int Count stays "7".
        property->FromString(ToReflectedObject(instant.get()), c.text);
        char printed[64] = {};
        property->ToString(ToReflectedObject(instant.get()), printed, sizeof(printed));
        EXPECT_STREQ(printed, c.printed) << c.property;
    }
    EXPECT_EQ(instant->FindParam(PROPERTY_INT, "Count")->intValue, 7);
    EXPECT_STREQ(instant->FindParam(PROPERTY_STRING, "Title")->stringValue.c_str(), "Hello");
    EXPECT_FLOAT_EQ(instant->GetTime(), 3.0f);
    // An emptied text is stored as none; the other instance kept its zeros.
    instant->GetClassDescriptor()->FindProperty("Title")->FromString(ToReflectedObject(instant.get()), "");
    EXPECT_TRUE(instant->FindParam(PROPERTY_STRING, "Title")->stringValue.IsEmpty());
    EXPECT_EQ(plain->FindParam(PROPERTY_INT, "Count")->intValue, 0);

    // Destroying an action takes it off its entry's list; other tests rely on this to see that
    // actions were freed.
    plain.reset();
    EXPECT_TRUE(SequenceActionFactory::FindEntry("SpawnWave")->liveInstances.IsEmpty());
}

TEST_F(ScriptSequenceTest, RegistrationKeepsTheFirstDefinitionAndRefusesEngineClassNames)
{
    testsupport::ConsoleCapture console;
    const int id = SequenceActionFactory::RegisterLuaSequenceActionClass("Ambush", "", false, "a.lua");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Size", "int");
    // Base, instant flag and source all differ from the first call. The same index comes back and
    // none of the three is taken over, nor is the parameter added in between lost.
    EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass("Ambush", "SpawnWave", true, "b.lua"), id);
    const SequenceActionFactory::Entry* entry = SequenceActionFactory::FindEntry("Ambush");
    EXPECT_FALSE(entry->instant);
    EXPECT_STREQ(entry->baseClassName.c_str(), "SequenceAction");
    EXPECT_STREQ(SequenceActionFactory::GetSourceName(entry->sourceIndex), "a.lua");
    EXPECT_EQ(entry->intParams.Count(), 1);

    // A catalogued native class answers its own index; any other name the
    // engine gives a class (exactly, or ignoring case) is refused.
    EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass("SequenceActionStopSequence", "", false, ""),
              ClassFactory::GetClassIndex("SequenceActionStopSequence"));
    for (const char* name : std::initializer_list<const char*>{"SequenceActionTestProbe", "ScriptSequenceTestRecord",
                                                               "sequencetrack", "", nullptr}) {
        EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass(name, "", false, ""), -1) << name;
        // A refused name leaves no entry behind, and looking up an empty or null name simply finds
        // nothing.
        EXPECT_EQ(SequenceActionFactory::FindEntry(name), nullptr);
    }
    EXPECT_TRUE(console.Contains("SequenceActionTestProbe is the name of another class; not registered"));
    // Creating the class by name must still give the C++ type, not a scripted action that took
    // over its name.
    std::unique_ptr<RTTIPropertiesBase> probe(ClassFactory::Create("SequenceActionTestProbe"));
    EXPECT_NE(dynamic_cast<SequenceActionTestProbe*>(probe.get()), nullptr) << "the engine class is untouched";

    // Lookup names are distinct; the empty one is kept once, as none.
    for (const char* name : std::initializer_list<const char*>{"Target", "Target", "", nullptr, "Other"})
        SequenceActionFactory::AddSequenceActionLookupParamName(id, name);
    // Five names are passed and three are stored: the second "Target" is a duplicate, and null
    // counts as the empty name that is already there.
    ASSERT_EQ(entry->lookupParams.Count(), 3);
    EXPECT_STREQ(entry->lookupParams[0].c_str(), "Target");
    EXPECT_TRUE(entry->lookupParams[1].IsEmpty());
    EXPECT_STREQ(entry->lookupParams[2].c_str(), "Other");

    // A native base is named but lends no members: the descriptor sits on
    // SequenceAction, so the parameter queries never reach its fields.
    SequenceActionFactory::RegisterLuaSequenceActionClass("ScriptedStop", "SequenceActionStopSequence", false, "");
    EXPECT_STREQ(SequenceActionFactory::FindEntry("ScriptedStop")->baseClassName.c_str(), "SequenceActionStopSequence");
    EXPECT_EQ(ClassRegistry::Find("ScriptedStop")->GetBaseClass(), SequenceAction::GetStaticClassDescriptor());
}

TEST_F(ScriptSequenceTest, RedefinitionDropsGoneParametersAddsNewOnesAndKeepsTheRest)
{
    const int id = SequenceActionFactory::RegisterLuaSequenceActionClass("Convoy", "", false, "");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Trucks", "int");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Route", "string");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Speed", "float");
    const int escort = SequenceActionFactory::RegisterLuaSequenceActionClass("EscortedConvoy", "Convoy", false, "");
    SequenceActionFactory::AddLuaSequenceActionParam(escort, "Guards", "int");
    std::unique_ptr<LuaSequenceAction> first(MakeScripted("Convoy"));
    std::unique_ptr<LuaSequenceAction> second(MakeScripted("Convoy"));
    std::unique_ptr<LuaSequenceAction> escorted(MakeScripted("EscortedConvoy"));
    // These values mark the live actions, so that after the redefinition a kept parameter can be
    // told from one that was dropped and made anew.
    first->FindParam(PROPERTY_INT, "Trucks")->intValue = 4;
    first->FindParam(PROPERTY_STRING, "Route")->stringValue.Set("North");
    first->FindParam(PROPERTY_FLOAT, "Speed")->floatValue = 2.0f;
    escorted->FindParam(PROPERTY_INT, "Guards")->intValue = 3;
    escorted->FindParam(PROPERTY_STRING, "Route")->stringValue.Set("South");

    // The scripts are read again: Trucks is now Vehicles, Speed an int.
    SequenceActionFactory::BeginLuaActionsSync();
    // Beginning a sync empties the parameter lists but keeps the classes under their indexes,
    // which is why the registrations below answer id and escort again. Each class has to be
    // registered and given its full parameter list before the sync ends; one that is left out
    // counts as gone.
    EXPECT_TRUE(SequenceActionFactory::FindEntry("Convoy")->intParams.IsEmpty());
    EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass("Convoy", "", false, ""), id);
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Vehicles", "int");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Route", "string");
    // The name stays but the type changes, and a parameter is matched by both: the float record
    // goes and an int record is added in its place.
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Speed", "int");
    EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass("EscortedConvoy", "Convoy", false, ""), escort);
    SequenceActionFactory::AddLuaSequenceActionParam(escort, "Guards", "int");
    SequenceActionFactory::EndLuaActionsSync();

    // Adapted actions are not put back in type order. Route was kept and stands first; Vehicles
    // and the new Speed follow in the order they were declared. Both live actions get the same
    // layout, including second, whose values were never set.
    for (LuaSequenceAction* action : {first.get(), second.get()})
        EXPECT_EQ(Params(*action), "Route:string Vehicles:int Speed:int");
    // The change to Convoy reaches actions of the class derived from it: their kept Guards and
    // Route come first, then the base's two new parameters.
    EXPECT_EQ(Params(*escorted), "Guards:int Route:string Vehicles:int Speed:int");
    EXPECT_STREQ(first->FindParam(PROPERTY_STRING, "Route")->stringValue.c_str(), "North");
    // A renamed parameter is a dropped one and a new one, so the 4 stored in Trucks does not carry
    // over and Vehicles starts at 0.
    EXPECT_EQ(first->FindParam(PROPERTY_INT, "Vehicles")->intValue, 0);
    EXPECT_EQ(escorted->FindParam(PROPERTY_INT, "Guards")->intValue, 3);
    EXPECT_STREQ(escorted->FindParam(PROPERTY_STRING, "Route")->stringValue.c_str(), "South");
    // The new descriptors reach the adapted records (Speed as an int).
    EXPECT_EQ(escorted->GetClassDescriptor(), ClassRegistry::Find("EscortedConvoy"));
    // Both descriptors are compared with what the registry finds now, so neither the live action
    // nor the derived class may hold on to a descriptor from before the sync.
    EXPECT_EQ(escorted->GetClassDescriptor()->GetBaseClass(), ClassRegistry::Find("Convoy"));
    ClassRegistry::Find("Convoy")->FindProperty("Speed")->FromString(ToReflectedObject(first.get()), "5");
    EXPECT_EQ(first->FindParam(PROPERTY_INT, "Speed")->intValue, 5);
}

TEST_F(ScriptSequenceTest, ClearingTheCatalogueDetachesLiveActionsAndTheClassComesBackUnderItsIndex)
{
    // The native class names are copied into strings of their own, because clearing the catalogue
    // takes away the entries they are read from.
    std::vector<std::string> natives;
    for (int i = 0; i < SequenceActionFactory::GetEntryCount(); ++i)
        if (!SequenceActionFactory::GetEntry(i)->scriptDefined)
            natives.push_back(SequenceActionFactory::GetEntry(i)->className.c_str());
    const int id = SequenceActionFactory::RegisterLuaSequenceActionClass("Reloaded", "", false, "");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Count", "int");
    std::unique_ptr<LuaSequenceAction> survivor(MakeScripted("Reloaded"));

    SequenceActionFactory::Clear();
    // The action outlives its entry: it loses the link to it and falls back to SequenceAction's
    // own descriptor, so nothing it holds refers to the removed class.
    EXPECT_EQ(survivor->GetEntry(), nullptr);
    EXPECT_EQ(survivor->GetClassDescriptor(), SequenceAction::GetStaticClassDescriptor());
    EXPECT_EQ(ClassFactory::Create("Reloaded"), nullptr);

    // The class factory keeps the name with its index even while it makes nothing for it, so the
    // class returns under the old id.
    EXPECT_EQ(SequenceActionFactory::RegisterLuaSequenceActionClass("Reloaded", "", false, ""), id);
    std::unique_ptr<LuaSequenceAction> again(MakeScripted("Reloaded"));
    EXPECT_NE(again, nullptr) << "made again under the index the class factory keeps";
    survivor.reset();  // detached: touches no entry
    again.reset();

    // The other tests of the program find the catalogue as it was.
    SequenceActionFactory::Clear();
    // Only the native entries and the shared wait class are put back. Other script classes stay
    // gone, and a test that needs one registers it itself.
    for (const std::string& name : natives)
        SequenceActionFactory::Register(name.c_str());
    SequenceActionFactory::RegisterLuaSequenceActionClass("LuaSequenceActionWait", "", false, "");
}

// --- splitting into tracks ------------------------------------------------------------------

// Builds a track from "A2 w3 S0": an upper-case letter is a probe labelled
// so with that Time, "w" a script wait, "S" a semaphore wait.
SequenceTrack* TrackOf(const std::string& text, const char* name)
{
    // The new track is handed over to the caller, who adds it to a sequence.
    auto* track = new SequenceTrack;
    track->SetName(name);
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // Everything after the first letter is the length in seconds: "A2" gives 2 and "w0.5"
        // gives 0.5.
        char seconds[16];
        std::snprintf(seconds, sizeof(seconds), "%s", word.c_str() + 1);
        SequenceAction* action = nullptr;
        if (word[0] == 'w')
            action = dynamic_cast<SequenceAction*>(ClassFactory::Create("LuaSequenceActionWait"));
        else if (word[0] == 'S')
            action = MakeAction("SequenceActionWaitForSemaphore");
        else
            action = Probe(word.substr(0, 1).c_str());
        if (!action) {
            ADD_FAILURE() << word;
            continue;
        }
        action->SetTime(float(std::atof(seconds)));
        track->AddAction(action);
    }
    return track;
}

// "Name:A@0,B@5|Track001:C@5" - each track, each action with its start time.
std::string Layout(const Sequence& sequence)
{
    // Start times are printed in their shortest form, so 5 seconds reads "@5" and six and a half
    // "@6.5". A track without actions still shows its name and colon.
    std::string text;
    for (int t = 0; t < sequence.GetTrackCount(); ++t) {
        const SequenceTrack* track = sequence.GetTrack(t);
        text += std::string(t ? "|" : "") + track->GetName().c_str() + ":";
        for (int a = 0; a < track->GetActionCount(); ++a) {
            const SequenceAction& action = *track->GetAction(a);
            // The class name is checked before the cast below, which itself checks nothing. Every
            // action that is no probe prints as "S", so a script wait that was not removed would
            // show up in the layout too.
            const bool probe = std::string(action.GetClassName()) == "SequenceActionTestProbe";
            const char* label = probe ? static_cast<const SequenceActionTestProbe&>(action).label_.c_str() : "S";
            char item[48];
            std::snprintf(item, sizeof(item), "%s%s@%g", a ? "," : "", label, double(action.GetMinimalStartTime()));
            text += item;
        }
    }
    return text;
}

TEST_F(ScriptSequenceTest, WaitsBecomeStartTimesAndZeroLengthActionsSplitOffParallelTracks)
{
    // In the first case A runs from 0 to 2 and the wait moves the clock to 5, where B starts. B
    // has no length, so what follows goes to a new track: C at 5, then, after its 1 second and the
    // 0.5 wait, D at 6.5. A zero-length action at the end of a track splits nothing off, as "A1
    // B0" shows. New tracks are named by their place in the result, hence Track003 in the third
    // case, and a track holding only waits stays, empty.
    const struct {
        std::vector<std::string> tracks;
        const char* layout;
    } cases[] = {
        {{"A2 w3 B0 C1 w0.5 D1"}, "T0:A@0,B@5|Track001:C@5,D@6.5"},
        {{"A0 B0 C0"}, "T0:A@0|Track001:B@0|Track002:C@0"},
        {{"A0 B1", "C0 D1"}, "T0:A@0|Track001:B@0|T1:C@0|Track003:D@0"},
        {{"A1 B0"}, "T0:A@0,B@1"},
        {{"A0 B1 C1"}, "T0:A@0|Track001:B@0,C@1"},
        {{"w1 w2"}, "T0:"},
        {{"w2 A1 B1"}, "T0:A@2,B@3"},
        {{"A1 S0 w1 B1"}, "T0:A@0,S@1|Track001:B@2"},
        {{"A1 S2 B1"}, "T0:A@0,S@1,B@3"},
    };
    for (const auto& c : cases) {
        Sequence sequence;
        for (size_t t = 0; t < c.tracks.size(); ++t)
            sequence.AddTrack(TrackOf(c.tracks[t], ("T" + std::to_string(t)).c_str()));
        SequenceTrackBuilder::SplitIntoTracks(sequence);
        EXPECT_EQ(Layout(sequence), c.layout) << c.tracks[0];
    }
    // Waits survive only as start times, so the split has to destroy the wait actions themselves
    // and not merely unlink them.
    EXPECT_TRUE(SequenceActionFactory::FindEntry("LuaSequenceActionWait")->liveInstances.IsEmpty())
        << "every wait was destroyed";
}

// --- the spawner ------------------------------------------------------------------------------

TEST_F(ScriptSequenceTest, SpawnedSequenceJoinsTheSystemInNameOrderWithItsParameters)
{
    // Alpha and Omega lie on either side of Beta, so the spawned sequence has to be inserted at
    // index 1 and cannot pass by being appended.
    Add(MakeSequence("Alpha", {MakeTrack({Probe("a")})}));
    Add(MakeSequence("Omega", {MakeTrack({Probe("o")})}));
    const int id = SequenceActionFactory::RegisterLuaSequenceActionClass("Announce", "", false, "Demo.lua");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Text", "string");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "Repeat", "int");

    gSequenceSpawner.BeginSequenceSpawn("Beta");
    EXPECT_TRUE(gSequenceSpawner.IsBuilding());
    gSequenceSpawner.AppendTrack("Main");
    EXPECT_TRUE(gSequenceSpawner.AppendAction("Announce"));
    gSequenceSpawner.AppendActionParam("Text", "Incoming");
    gSequenceSpawner.AppendActionParam("repeat", "2");  // names are found ignoring case
    // Time belongs to SequenceAction, not to the script class, yet it is set the same way: as
    // text, on the action appended last.
    gSequenceSpawner.AppendActionParam("Time", "0.5");
    EXPECT_TRUE(gSequenceSpawner.AppendAction("SequenceActionTestProbe"));
    gSequenceSpawner.AppendActionParam("Label", "P");
    gSequenceSpawner.EndSequenceSpawn();
    EXPECT_FALSE(gSequenceSpawner.IsBuilding());
    EXPECT_EQ(gSequenceSpawner.GetLuaSequenceFilename(), nullptr);

    ASSERT_EQ(gSequenceSystem.GetSequenceIndex("Beta"), 1) << "kept in name order";
    // Starting a sequence ignores the case of its name.
    EXPECT_NE(gSequenceSystem.StartSequence("beta", false, true), nullptr);
    EXPECT_STREQ(gSequenceSystem.GetActionName(1, 0, 0), "Announce");
    EXPECT_STREQ(gSequenceSystem.GetTrackName(1, 0), "Main");
    // Its own two parameters, then SequenceAction's five.
    ASSERT_EQ(gSequenceSystem.GetParamCount(1, 0, 0), 7);
    // The system lists a class's own parameters as they were declared, Text before Repeat, unlike
    // the action's records, which are ordered by type. Time at index 2 is then the first of the
    // inherited five.
    EXPECT_STREQ(gSequenceSystem.GetParamName(1, 0, 0, 0), "Text");
    EXPECT_EQ(gSequenceSystem.GetParamType(1, 0, 0, 0), int(PROPERTY_STRING));
    EXPECT_STREQ(gSequenceSystem.GetStringParamValue(1, 0, 0, 0), "Incoming");
    EXPECT_EQ(gSequenceSystem.GetParamType(1, 0, 0, 1), int(PROPERTY_INT));
    EXPECT_EQ(gSequenceSystem.GetIntParamValue(1, 0, 0, 1), 2);
    EXPECT_STREQ(gSequenceSystem.GetParamName(1, 0, 0, 2), "Time");
    EXPECT_FLOAT_EQ(gSequenceSystem.GetFloatParamValue(1, 0, 0, 2), 0.5f);
    EXPECT_STREQ(gSequenceSystem.GetStringParamValue(1, 0, 1, 0), "P");
}

TEST_F(ScriptSequenceTest, SpawnerRefusesWhatIsNoActionAndCallsOutOfOrderWithoutHarm)
{
    testsupport::ConsoleCapture console;
    // Later checks are relative to this count, so they hold whatever the fixture has already put
    // into the system.
    const int count = gSequenceSystem.GetSequenceCount();
    // Nothing begun.
    gSequenceSpawner.AppendTrack("Lost");
    EXPECT_FALSE(gSequenceSpawner.AppendAction("SequenceActionTestProbe"));
    gSequenceSpawner.AppendActionParam("Label", "x");
    gSequenceSpawner.EndSequenceSpawn();
    EXPECT_EQ(gSequenceSystem.GetSequenceCount(), count);
    EXPECT_TRUE(console.Contains("SequenceSpawner: track Lost ignored: no sequence is begun"));

    gSequenceSpawner.BeginSequenceSpawn("Odd");
    EXPECT_FALSE(gSequenceSpawner.AppendAction("SequenceActionTestProbe")) << "no track yet";
    EXPECT_TRUE(console.Contains("SequenceSpawner: action SequenceActionTestProbe ignored: no track is begun"));
    gSequenceSpawner.AppendTrack("Main");
    // The four fail for different reasons: an unknown name, two existing classes that are no
    // actions, and a real action in the wrong case. Class names have to match exactly, while
    // property names do not.
    for (const char* name : {"NoSuchAction", "ScriptSequenceTestRecord", "Sequence", "sequenceactiontestprobe"}) {
        EXPECT_FALSE(gSequenceSpawner.AppendAction(name)) << name;
        EXPECT_TRUE(console.Contains(std::string("Action ") + name + " not found in class factory! Ommiting..."));
        gSequenceSpawner.AppendActionParam("Label", "x");  // no current action after a refusal
    }
    EXPECT_TRUE(gSequenceSpawner.AppendAction("SequenceActionTestProbe"));
    gSequenceSpawner.AppendActionParam("NoSuchProperty", "1");
    EXPECT_TRUE(console.Contains("SequenceSpawner: SequenceActionTestProbe has no property NoSuchProperty"));
    // A null value is accepted without harm, and an unknown property name costs only that
    // parameter: the action itself stays.
    gSequenceSpawner.AppendActionParam("Label", nullptr);
    // Of the five appends since the track was begun only the last one left an action.
    ASSERT_EQ(gSequenceSpawner.GetSequenceUnderConstruction()->GetTrack(0)->GetActionCount(), 1);
    gSequenceSpawner.EndSequenceSpawn();
    EXPECT_EQ(gSequenceSystem.GetSequenceCount(), count + 1);

    // A second sequence of exactly that name is dropped; another case is another name.
    const int id = SequenceActionFactory::RegisterLuaSequenceActionClass("Counted", "", false, "");
    SequenceActionFactory::AddLuaSequenceActionParam(id, "N", "int");
    gSequenceSpawner.BeginSequenceSpawn("Odd");
    gSequenceSpawner.AppendTrack("Main");
    gSequenceSpawner.AppendAction("Counted");
    gSequenceSpawner.EndSequenceSpawn();
    EXPECT_TRUE(console.Contains("SequenceSpawner: a sequence Odd exists already; the new one is dropped"));
    // The empty list shows that dropping the duplicate also destroyed the action built for it.
    EXPECT_TRUE(SequenceActionFactory::FindEntry("Counted")->liveInstances.IsEmpty());
    // Here "odd" and "Odd" are two names, whereas the scene cooker refuses names that differ only
    // in case. A sequence without tracks is accepted as well.
    gSequenceSpawner.BeginSequenceSpawn("odd");
    gSequenceSpawner.EndSequenceSpawn();
    EXPECT_EQ(gSequenceSystem.GetSequenceCount(), count + 2);

    // Beginning again drops the unfinished sequence and its actions.
    gSequenceSpawner.BeginSequenceSpawn("Unfinished");
    gSequenceSpawner.AppendTrack("Main");
    gSequenceSpawner.AppendAction("Counted");
    EXPECT_EQ(SequenceActionFactory::FindEntry("Counted")->liveInstances.Count(), 1);
    // This sequence is never ended by the test; TearDown replaces and closes it.
    gSequenceSpawner.BeginSequenceSpawn("Other");
    EXPECT_TRUE(SequenceActionFactory::FindEntry("Counted")->liveInstances.IsEmpty());
}

TEST_F(ScriptSequenceTest, SpawnedActionsBeginAtTheirStartTimes)
{
    // A (1 s), a 2 s wait, B (0 s), C (1 s): B waits for its start time at
    // 3 s; C, split off after the zero-length B, starts at 3 s as well.
    gSequenceSpawner.BeginSequenceSpawn("Timed");
    gSequenceSpawner.AppendTrack("Main");
    for (const auto& [className, label, seconds] :
         {std::tuple{"SequenceActionTestProbe", "A", "1"}, std::tuple{"LuaSequenceActionWait", "", "2"},
          std::tuple{"SequenceActionTestProbe", "B", "0"}, std::tuple{"SequenceActionTestProbe", "C", "1"}}) {
        ASSERT_TRUE(gSequenceSpawner.AppendAction(className));
        // The wait class has no Label property, so its empty label is not passed on.
        if (*label)
            gSequenceSpawner.AppendActionParam("Label", label);
        gSequenceSpawner.AppendActionParam("Time", seconds);
    }
    gSequenceSpawner.EndSequenceSpawn();
    ASSERT_NE(gSequenceSystem.StartSequence("Timed", false, true), nullptr);

    // The clock stands at 0, 1, 2.5, 3 and 4 seconds in the five steps. At 2.5 A is over and
    // nothing else is due, so no call is made. At 3 the zero-length B begins, ticks once and ends
    // within a single update, and C begins in that same update because it sits on a track of its
    // own.
    const struct {
        double advance;
        Expected calls;
    } steps[] = {
        {0.0, {"begin A", "tick A 0.00 0.00"}},
        {1.0, {"tick A 1.00 1.00", "end A"}},
        {1.5, {}},
        {0.5, {"begin B", "tick B 0.00 1.00", "end B", "begin C", "tick C 0.00 0.00"}},
        {1.0, {"tick C 1.00 1.00", "end C"}},
    };
    for (const auto& step : steps) {
        host_.Advance(step.advance);
        // Cleared after the clock moves and before the update, so each step sees only the calls of
        // its own update.
        Calls().clear();
        gSequenceSystem.Update();
        EXPECT_EQ(Calls(), step.calls) << "after " << step.advance;
    }
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);

    // A scene's sequence with the same start times runs its actions back to back.
    Sequence* scene = Add(MakeSequence("Scene", {MakeTrack({Probe("X", 0.0f), Probe("Y", 0.0f)})}));
    // Y gets a start time of 5 seconds although the clock is not advanced again; it still runs in
    // the same update as X, since start times hold back only spawned sequences.
    scene->GetTrack(0)->GetAction(1)->SetMinimalStartTime(5.0f);
    gSequenceSystem.StartSequence("Scene", false, true);
    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin X", "tick X 0.00 1.00", "end X", "begin Y", "tick Y 0.00 1.00", "end Y"}));

    // Stopped while a track waits: the action that never began is not aborted.
    gSequenceSpawner.BeginSequenceSpawn("Stopped");
    gSequenceSpawner.AppendTrack("Main");
    gSequenceSpawner.AppendAction("LuaSequenceActionWait");
    gSequenceSpawner.AppendActionParam("Time", "4");
    gSequenceSpawner.AppendAction("SequenceActionTestProbe");
    gSequenceSpawner.AppendActionParam("Label", "Late");
    gSequenceSpawner.EndSequenceSpawn();
    gSequenceSystem.StartSequence("Stopped", false, true);
    Calls().clear();
    gSequenceSystem.Update();
    // The wait has become a start time of 4 seconds for Late, and the sequence is stopped right
    // after its first update. Late has neither begun nor ended by then, so the list of calls must
    // stay empty.
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
