// Action classes by name: the class factory and SequenceActionFactory after
// the registration functions ran, and script-defined classes.

#include "engine/sequences/SequenceTestSupport.h"

#include "engine/core/files/TestSupport.h"

#include "sequences/SequenceActionFactory.h"

#include "core/reflection/ClassDescriptor.h"

#include <memory>

using namespace sequencetest;

namespace {

// Order matters here: one test walks this array expecting growing class indices, and another drops
// the elements at positions 0 and 2. A new engine class belongs at its place in the registration
// order, and inserting one before position 2 means changing those erase calls too.
const char* const kEngineClasses[] = {
    "SequenceAction",
    "SequenceActionStartSequence",
    "SequenceActionSemaphore",
    "SequenceActionRaiseSemaphore",
    "SequenceActionClearSemaphore",
    "SequenceActionWaitForSemaphore",
    "SequenceActionWaitForGlobalSemaphore",
    "SequenceActionIncreaseGlobalCountingSemaphore",
    "SequenceActionRaiseGlobalSemaphore",
    "SequenceActionClearGlobalSemaphore",
    "SequenceActionStopSequence",
    "SequenceActionConditionalSequence",
    "SequenceActionCheckGlobalSemaphore",
    "SequenceActionWaitForGlobalCountingSemaphoreToReach",
};

TEST(SequenceActionFactoryTest, EngineClassesAreCreatedByNameInTheirRegistrationOrder)
{
    // Each test that needs the engine's classes registers them itself, so it can run alone;
    // repeated calls within one process therefore have to be harmless.
    sequencetest::RegisterSequenceTestActions();
    // Starting at -1 lets the first class have index 0. Only growth is demanded, so gaps between
    // indices are accepted.
    int previous = -1;
    for (const char* name : kEngineClasses) {
        std::unique_ptr<RTTIPropertiesBase> object(ClassFactory::Create(name));
        // The cast gives null both for a name the factory refuses and for an object that is no
        // action, so the one assertion below covers both.
        auto* action = dynamic_cast<SequenceAction*>(object.get());
        ASSERT_NE(action, nullptr) << name;
        EXPECT_STREQ(action->GetClassName(), name);
        const int index = ClassFactory::GetClassIndex(name);
        EXPECT_GT(index, previous) << name << " is registered in order";
        previous = index;
    }
    // Sequences, tracks and the system are read, never made by name.
    for (const char* name : {"Sequence", "SequenceTrack", "SequenceSystem"}) {
        // The two lookups differ: the registry holds descriptors of these classes, while the
        // factory offers no way to create them.
        EXPECT_EQ(ClassFactory::Create(name), nullptr) << name;
        EXPECT_NE(ClassRegistry::Find(name), nullptr) << name;
    }
}

TEST(SequenceActionFactoryTest, CatalogueListsTheTwelveEngineClassesScriptsMayUse)
{
    sequencetest::RegisterSequenceTestActions();
    ASSERT_TRUE(SequenceActionFactory::IsReady());
    std::vector<std::string> listed;
    for (int i = 0; i < SequenceActionFactory::GetEntryCount(); ++i) {
        const SequenceActionFactory::Entry* entry = SequenceActionFactory::GetEntry(i);
        // The catalogue is shared by the whole process, so classes scripted by other tests may be
        // in it. Native entries are not filtered, and one added by an earlier test would appear in
        // the comparison.
        if (entry->scriptDefined)
            continue;
        listed.push_back(entry->className.c_str());
        EXPECT_EQ(entry->classIndex, ClassFactory::GetClassIndex(entry->className.Get()));
    }
    std::vector<std::string> expected(std::begin(kEngineClasses), std::end(kEngineClasses));
    // The later position goes first: erasing position 0 beforehand would shift
    // SequenceActionSemaphore from 2 to 1. Fourteen names less two leaves the twelve expected.
    expected.erase(expected.begin() + 2);  // not SequenceActionSemaphore
    expected.erase(expected.begin());      // nor SequenceAction
    EXPECT_EQ(listed, expected) << "the test probe is registered unlisted";
    // The probe can be created by name, yet the catalogue does not know it: being in the class
    // factory does not by itself list a class for scripts.
    EXPECT_EQ(SequenceActionFactory::FindEntry("SequenceActionTestProbe"), nullptr);
    EXPECT_GE(ClassFactory::GetClassIndex("SequenceActionTestProbe"),
              ClassFactory::GetClassIndex("SequenceActionWaitForGlobalCountingSemaphoreToReach"))
        << "the engine's classes register before any other table";
}

TEST(SequenceActionFactoryTest, RegisteringAnUnknownNativeClassStoresMinusOne)
{
    // The count is taken first because the catalogue already holds entries; the new one is
    // appended, so its position equals the old count.
    const int before = SequenceActionFactory::GetEntryCount();
    // The result is the class index, not the position in the catalogue. An unknown class still
    // gets an entry, which carries the same -1.
    EXPECT_EQ(SequenceActionFactory::Register("SequenceActionNobodyDeclared"), -1);
    ASSERT_EQ(SequenceActionFactory::GetEntryCount(), before + 1);
    EXPECT_EQ(SequenceActionFactory::GetEntry(before)->classIndex, -1);
}

TEST(SequenceActionFactoryTest, ScriptDefinedClassesTakeAKnownBaseOrSequenceAction)
{
    sequencetest::RegisterSequenceTestActions();
    // The unknown base does not make the registration fail: the class falls back to
    // SequenceAction, both in the stored base name and in the descriptor's parent.
    const int first =
        SequenceActionFactory::RegisterLuaSequenceActionClass("ScriptedWave", "NoSuchBase", true, "scripts/wave.lua");
    ASSERT_GE(first, 0);
    const int entries = SequenceActionFactory::GetEntryCount();
    // This pointer is read again after two more registrations, so the test relies on entries
    // keeping their address while the catalogue grows.
    const SequenceActionFactory::Entry* wave = SequenceActionFactory::FindEntry("ScriptedWave");
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->scriptDefined);
    EXPECT_STREQ(wave->baseClassName.c_str(), "SequenceAction");
    EXPECT_EQ(wave->descriptor->GetBaseClass(), SequenceAction::GetStaticClassDescriptor());

    // A second registration keeps the entry as it was.
    EXPECT_EQ(
        SequenceActionFactory::RegisterLuaSequenceActionClass("ScriptedWave", "SequenceAction", false, "other.lua"),
        first);
    EXPECT_EQ(SequenceActionFactory::GetEntryCount(), entries);
    // The first call passed true and the second false; true here shows that the later arguments
    // were ignored.
    EXPECT_TRUE(wave->instant);

    // A script-defined class can itself be a base, giving the chain ScriptedBoss, ScriptedWave,
    // SequenceAction. It has to be registered first, or the fallback above would apply.
    const int child = SequenceActionFactory::RegisterLuaSequenceActionClass("ScriptedBoss", "ScriptedWave", false,
                                                                            "scripts/wave.lua");
    EXPECT_EQ(ClassRegistry::Find("ScriptedBoss")->GetBaseClass(), ClassRegistry::Find("ScriptedWave"));
    EXPECT_EQ(SequenceActionFactory::FindEntry("ScriptedBoss")->sourceIndex, wave->sourceIndex)
        << "a source name is kept once";

    // Instances are made by name like any action's.
    std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create("ScriptedBoss"));
    auto* action = dynamic_cast<SequenceAction*>(made.get());
    ASSERT_NE(action, nullptr);
    EXPECT_STREQ(action->GetClassName(), "ScriptedBoss");
    EXPECT_EQ(action->GetClassDescriptor(), ClassRegistry::Find("ScriptedBoss"));
    // Three kinds of index are refused with null: a negative one, one far past the last class
    // registered here, and a valid one that belongs to a native class.
    EXPECT_EQ(SequenceActionFactory::CreateScriptAction(-1), nullptr);
    EXPECT_EQ(SequenceActionFactory::CreateScriptAction(child + 1000), nullptr);
    EXPECT_EQ(SequenceActionFactory::CreateScriptAction(ClassFactory::GetClassIndex("SequenceActionStopSequence")),
              nullptr)
        << "native classes are not made by the script creator";
}

}  // namespace
