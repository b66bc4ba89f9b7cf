#include "SceneTestSupport.h"

#include "scene/EntityName.h"

#include <cstring>
#include <string>

using namespace scenetest;

namespace {

class EntityNameTest : public SceneTest {};

}  // namespace

// A cleared name parks its block; the next name of its size takes it back,
// whatever text it holds, and longer names than the largest block keep a
// block of their own.
TEST_F(EntityNameTest, ClearedNamesParkTheirBlocksForTheNextNameOfTheirSize)
{
    EntityName::Trim();
    ASSERT_EQ(EntityName::GetParkedCount(), 0u);
    const std::string sizes[] = {"a",
                                 std::string(31, 'b'),
                                 std::string(32, 'c'),
                                 std::string(63, 'd'),
                                 std::string(200, 'e'),
                                 std::string(255, 'f')};
    for (const std::string& text : sizes) {
        EntityName::Trim();
        EntityName name;
        name.Set(text.c_str());
        ASSERT_STREQ(name.Get(), text.c_str()) << text.size();
        const char* block = name.Get();
        name.Clear();
        EXPECT_EQ(name.Get(), nullptr);
        EXPECT_EQ(EntityName::GetParkedCount(), 1u) << text.size();
        // Another text of the same length takes the same block.
        std::string other = text;
        other[0] = 'z';
        name.Set(other.c_str());
        EXPECT_EQ(name.Get(), block) << text.size();
        EXPECT_STREQ(name.Get(), other.c_str());
        EXPECT_EQ(EntityName::GetParkedCount(), 0u);
    }

    const std::string longName(300, 'g');
    EntityName::Trim();
    {
        EntityName name;
        name.Set(longName.c_str());
        EXPECT_STREQ(name.Get(), longName.c_str());
    }
    EXPECT_EQ(EntityName::GetParkedCount(), 0u);

    EntityName empty;
    empty.Set("");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.c_str(), "");
    empty.Set(nullptr);
    EXPECT_EQ(empty.Get(), nullptr);
}

// The names of ended entities go round the parked blocks: made and ended in
// turn, entities stop taking new blocks, and each keeps its own text and
// index entry.
TEST_F(EntityNameTest, EndedEntitiesHandTheirNameBlocksToTheNextOnes)
{
    EntityName::Trim();
    for (int round = 0; round < 3; ++round) {
        Entity* first = Make(nullptr, "Effects/Shell_3*1042");
        Entity* second = Make(nullptr, "Effects/Shell_3*1043");
        EXPECT_EQ(gEntityManager.FindEntityByName("effects/shell_3*1042"), first);
        EXPECT_EQ(gEntityManager.FindEntityByName("effects/shell_3*1043"), second);
        EXPECT_STREQ(second->GetName(), "Effects/Shell_3*1043");
        second->Destroy();
        first->Destroy();
        EXPECT_EQ(gEntityManager.FindEntityByName("effects/shell_3*1042"), nullptr);
        EXPECT_EQ(EntityName::GetParkedCount(), 2u) << round;
    }
}

// An entity given its own name again keeps it (the text is not freed before
// it is copied).
TEST_F(EntityNameTest, AnEntityGivenItsOwnNameKeepsIt)
{
    Entity* entity = Make(nullptr, "Tower.Alpha");
    entity->SetName(entity->GetName());
    EXPECT_STREQ(entity->GetName(), "Tower.Alpha");
    EXPECT_EQ(gEntityManager.FindEntityByName("tower.alpha"), entity);
}
