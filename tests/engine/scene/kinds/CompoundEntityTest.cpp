#include "scene/kinds/CompoundEntity.h"
#include "CookedTemplatesTest.h"
#include "scene/kinds/CompoundTemplate.h"

#include <gtest/gtest.h>

#include <string>

// GCC cannot see that the assertions on each entity rule out the null
// pointers it warns about below.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using scenetest::ConsoleCapture;

// A one-metre box standing on the ground.
const char* const kBoxSource = R"({
  "class": "EntityTemplate",
  "guid": "0C0C0C0C-0000-4000-8000-000000000001",
  "properties": { "Static bounding box": [-0.5, 0, -0.5, 1, 0.5, 1, 0.5, 1] }
})";

// Two top-level parts two metres either side; the second carries a third
// part five metres above it.
const char* const kCompoundSource = R"({
  "class": "CompoundTemplate",
  "guid": "0C0C0C0C-0000-4000-8000-000000000002",
  "properties": {
    "Elements": [
      { "Name": "Left", "Template name": "Parts/Box",
        "Location matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, -2,0,0,1] },
      { "Name": "Right", "Template name": "Parts/Box",
        "Location matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 2,0,0,1],
        "Children": [
          { "Template name": "Parts/Box",
            "Location matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1] } ] },
      { "Name": "Ghost", "Template name": "Parts/Missing" }
    ]
  }
})";

const char* const kSelfSource = R"({
  "class": "CompoundTemplate",
  "guid": "0C0C0C0C-0000-4000-8000-000000000003",
  "properties": { "Elements": [ { "Template name": "Loops/Self" } ] }
})";

const char* const kPingSource = R"({
  "class": "CompoundTemplate",
  "guid": "0C0C0C0C-0000-4000-8000-000000000004",
  "properties": { "Elements": [ { "Template name": "Parts/Box" }, { "Template name": "Loops/Pong" } ] }
})";

const char* const kPongSource = R"({
  "class": "CompoundTemplate",
  "guid": "0C0C0C0C-0000-4000-8000-000000000005",
  "properties": { "Elements": [ { "Template name": "Loops/Ping" } ] }
})";

class CompoundEntityTest : public CookedTemplatesTest {
protected:
    void SetUp() override
    {
        CookedTemplatesTest::SetUp();
        testsupport::WriteHostFile(SourcePath("Parts/Box.json"), kBoxSource);
        testsupport::WriteHostFile(SourcePath("Props/Compound.json"), kCompoundSource);
        testsupport::WriteHostFile(SourcePath("Loops/Self.json"), kSelfSource);
        testsupport::WriteHostFile(SourcePath("Loops/Ping.json"), kPingSource);
        testsupport::WriteHostFile(SourcePath("Loops/Pong.json"), kPongSource);
        CookAndLoad();
    }
    CompoundEntity* MakeCompound(const char* path, uint32_t flags = 0)
    {
        return dynamic_cast<CompoundEntity*>(gEntityManager.CreateEntity(path, nullptr, Matrix::ONE, flags));
    }
};

TEST_F(CompoundEntityTest, BuildsItsPartTreeFromACookedTemplate)
{
    ConsoleCapture console;
    CompoundEntity* compound = MakeCompound("Props/Compound");
    ASSERT_NE(compound, nullptr);
    EXPECT_TRUE(compound->ArePartsCreated());
    // The missing element yields no part (reported by the entity manager).
    ASSERT_EQ(compound->GetChildrenCount(), 2);
    Entity* left = compound->GetChild(0);
    Entity* right = compound->GetChild(1);
    EXPECT_STREQ(left->GetName(), "~Left");
    EXPECT_STREQ(right->GetName(), "~Right");
    ASSERT_EQ(right->GetChildrenCount(), 1);
    Entity* top = right->GetChild(0);
    EXPECT_EQ(top->GetName(), nullptr);
    for (Entity* part : {left, right, top})
        EXPECT_TRUE(part->IsPartOfCompoundEntity());
    EXPECT_EQ(top->GetGlobalPosition(), Vector(2, 5, 0, 1));
    EXPECT_TRUE(console.Contains("Unable to find template: Parts/Missing"));
    // The compound's box holds its direct parts only: the top part sticks out.
    EXPECT_EQ(compound->GetLocalBoundingBox(), BoundingBox4(Vector(-2.5f, 0, -0.5f, 1), Vector(2.5f, 1, 0.5f, 1)));
}

TEST_F(CompoundEntityTest, StaticBoxPlacesNestedElementsUnderTheirParents)
{
    auto* compound =
        dynamic_cast<CompoundTemplate*>(TemplateRegistry::FindTemplateByName("Props/Compound", TEMPLATELOAD_CREATE));
    ASSERT_NE(compound, nullptr);
    // The nested box sits at (2, 5, 0): its parent's matrix applies too.
    EXPECT_EQ(compound->GetStaticBoundingBox(), BoundingBox4(Vector(-2.5f, 0, -0.5f, 1), Vector(2.5f, 6, 0.5f, 1)));
}

TEST_F(CompoundEntityTest, CompoundContainingItselfIsRefused)
{
    ConsoleCapture console;
    for (const char* path : {"Loops/Self", "Loops/Ping", "Loops/Pong"}) {
        EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByName(path, TEMPLATELOAD_CREATE);
        ASSERT_NE(entityTemplate, nullptr) << path;
        EXPECT_FALSE(entityTemplate->LoadSucceeded()) << path;
        EXPECT_EQ(static_cast<CompoundTemplate*>(entityTemplate)->GetElements().Count(), 0) << path;
        CompoundEntity* compound = MakeCompound(path);
        ASSERT_NE(compound, nullptr) << path;
        EXPECT_EQ(compound->GetChildrenCount(), 0) << path;
    }
    EXPECT_TRUE(console.Contains("contains itself"));
}

TEST_F(CompoundEntityTest, EditingTheTemplateKeepsItsElementsAndRebuildsItsCompounds)
{
    auto* compoundTemplate =
        dynamic_cast<CompoundTemplate*>(TemplateRegistry::FindTemplateByName("Props/Compound", TEMPLATELOAD_CREATE));
    ASSERT_NE(compoundTemplate, nullptr);
    CompoundEntity* compound = MakeCompound("Props/Compound");
    SafePointer<Entity> oldLeft(compound->GetChild(0));
    compoundTemplate->OnPropertyChanged("Sort offset");
    EXPECT_EQ(compoundTemplate->GetElements().Count(), 3);
    EXPECT_FALSE(oldLeft);
    EXPECT_EQ(compound->GetChildrenCount(), 2);
}

TEST_F(CompoundEntityTest, PartsReadFromASceneGetGUIDsWhenPropertiesAreApplied)
{
    CompoundEntity* compound =
        MakeCompound("Props/Compound", ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION);
    ASSERT_EQ(compound->GetChildrenCount(), 2);
    Entity* left = compound->GetChild(0);
    Entity* top = compound->GetChild(1)->GetChild(0);
    GUID kept;
    GUID::Generate(kept);
    left->SetGUID(kept);
    EXPECT_TRUE(top->GetGUID().IsZero());
    compound->OnPropertiesApplied();
    EXPECT_FALSE(top->GetGUID().IsZero());
    EXPECT_EQ(left->GetGUID(), kept);
}

TEST_F(CompoundEntityTest, PartsOfAnAuthorityCompoundAreNotMultiplayerEntities)
{
    CompoundEntity* compound = MakeCompound("Props/Compound", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    ASSERT_NE(compound, nullptr);
    EXPECT_TRUE(compound->IsMultiplayerAuthority());
    ASSERT_EQ(compound->GetChildrenCount(), 2);
    Entity* right = compound->GetChild(1);
    for (Entity* part : {compound->GetChild(0), right, right->GetChild(0)})
        EXPECT_EQ(part->GetMultiplayerRole(), ENTITYROLE_LOCAL);
}

TEST_F(CompoundEntityTest, LayerReachesEveryPartOfTheTree)
{
    CompoundEntity* compound = MakeCompound("Props/Compound");
    compound->SetLayer(3);
    Entity* right = compound->GetChild(1);
    for (Entity* part : {compound->GetChild(0), right, right->GetChild(0)})
        EXPECT_EQ(part->GetLayer(), 3);
}

}  // namespace
