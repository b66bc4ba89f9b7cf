// The in-game UI entity on the real entity manager without a renderer: the
// element it owns, its rendering context, an element released elsewhere,
// the template size it refuses, and where a UI point lands on the entity.

#include "../scene/SceneTestSupport.h"
#include "UITestSupport.h"

#include "ui/UIInGameEntity.h"
#include "ui/UIRecipe.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "scene/EntityRenderingContext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;

namespace {

class InGameUITest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterUIClasses();
        template_ = Hold(new InGameUITemplate());
        entity_ = static_cast<InGameUIEntity*>(MakeFrom(template_, nullptr, "Board", 0));
    }
    InGameUITemplate* template_ = nullptr;
    InGameUIEntity* entity_ = nullptr;
};

TEST_F(InGameUITest, ContextOnlyWhileAnElementIsAttached)
{
    EXPECT_EQ(entity_->GetRenderingContext(), nullptr) << "no element, no context, no cost";
    UIElement* tree = new UIElement();
    entity_->SetUIElement(tree);
    EntityRenderingContext* context = entity_->GetRenderingContext();
    ASSERT_NE(context, nullptr);
    entity_->SetUIElement(tree);
    EXPECT_EQ(entity_->GetRenderingContext(), context) << "the same element again rebuilds nothing";
    entity_->SetUIElement(nullptr);
    EXPECT_EQ(entity_->GetRenderingContext(), nullptr);
    EXPECT_EQ(entity_->GetUIElement(), nullptr);
}

TEST_F(InGameUITest, ReplacingTheElementReleasesTheOldOne)
{
    CountingElement::Reset();
    entity_->SetUIElement(new CountingElement());
    entity_->SetUIElement(new UIElement());
    EXPECT_EQ(CountingElement::released, 1);
    entity_->Destroy();
    entity_ = nullptr;
    EXPECT_EQ(CountingElement::released, 1);
}

// An element released elsewhere is never drawn again: the entity lets go of
// it and of its rendering context at once.
TEST_F(InGameUITest, ElementReleasedElsewhereDropsTheContext)
{
    UIElement* tree = new UIElement();
    entity_->SetUIElement(tree);
    ASSERT_NE(entity_->GetRenderingContext(), nullptr);
    tree->Release();
    EXPECT_EQ(entity_->GetUIElement(), nullptr);
    EXPECT_EQ(entity_->GetRenderingContext(), nullptr);
}

TEST_F(InGameUITest, UIPointsLandOnTheTopFace)
{
    // An entity scaled (2, 1, 2) at (10, 0, 5): UI (50, 50) of a 100 x 100 x
    // 100 UI is the centre of the top face, (0, 0) its corner (-1, 1, 1).
    Matrix world = Matrix::ONE;
    world.v[0] = Vector(2, 0, 0, 0);
    world.v[2] = Vector(0, 0, 2, 0);
    world.v[3] = Vector(10, 0, 5, 1);
    const Matrix ui = InGameUIEntity::UIMatrix(world, Vector(100, 100, 100, 0));
    Vector centre(50, 50, 0, 1);
    centre.Transform(ui);
    EXPECT_TRUE(VectorNear(centre, Vector(10, 1, 5, 1)));
    Vector corner(0, 0, 0, 1);
    corner.Transform(ui);
    EXPECT_TRUE(VectorNear(corner, Vector(10 - 2, 1, 5 + 2, 1)));
    Vector along(100, 0, 0, 1);
    along.Transform(ui);
    EXPECT_TRUE(VectorNear(along, Vector(10 + 2, 1, 5 + 2, 1))) << "UI x runs along the entity's x";
}

TEST_F(InGameUITest, ZeroSizeComponentIsRefusedAtLoad)
{
    InGameUITemplate* flat = Hold(new InGameUITemplate());
    flat->SetSize(Vector(100, 0, 100, 0));
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    ASSERT_TRUE(flat->WriteTemplateData(writer));
    InGameUITemplate* read = Hold(new InGameUITemplate());
    FileReader reader(new MemoryInputStream(stream->GetData(), uint32_t(stream->GetLength())));
    LogCapture log;
    EXPECT_FALSE(read->ReadTemplateData(reader));
    EXPECT_TRUE(InGameUITemplate::IsUsableSize(read->GetSize())) << "the default again";
    EXPECT_NE(log.Matching("needs three components"), "") << "the refusal is reported";
    EXPECT_FALSE(InGameUITemplate::IsUsableSize(Vector(1, 1, NAN, 0)));
    EXPECT_TRUE(InGameUITemplate::IsUsableSize(Vector(1, -1, 1, 0)));
}

} // namespace
