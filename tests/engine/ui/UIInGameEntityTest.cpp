// The in-game UI entity on the real entity manager without a renderer: the
// element it owns, its rendering context, an element released elsewhere,
// the template size it refuses, and where a UI point lands on the entity.

#include "../scene/SceneTestSupport.h"
#include "UITestSupport.h"

#include "ui/UIClasses.h"
#include "ui/UIInGameEntity.h"
#include "ui/UIRecipe.h"
#include "ui/UIScreen.h"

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
    EXPECT_TRUE(entity_->GetEnforcedRenderingFlags() & 0x20) << "a board with a tree goes to the forward pass";
    entity_->SetUIElement(tree);
    EXPECT_EQ(entity_->GetRenderingContext(), context) << "the same element again rebuilds nothing";
    entity_->SetUIElement(nullptr);
    EXPECT_EQ(entity_->GetRenderingContext(), nullptr);
    EXPECT_EQ(entity_->GetUIElement(), nullptr);
    EXPECT_FALSE(entity_->GetEnforcedRenderingFlags() & 0x20);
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

}  // namespace

namespace {

// Elements that follow entities on a screen, with the camera's view and
// projection both the identity (a world point is its own clip point) on the
// default 1280 x 720 layout.
class EntityTrackingTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        screen_ = new UIScreen();
        CountingElement::Reset();
    }
    void TearDown() override
    {
        screen_->Release();
        SceneTest::TearDown();
    }
    Entity* At(float x, float y)
    {
        Entity* entity = Make(nullptr, "Tracked");
        Matrix m = Matrix::ONE;
        m.v[3] = Vector(x, y, 0, 1);
        entity->SetGlobalLocationMatrix(m);
        return entity;
    }
    UIElement* Follow(Entity* entity, uint32_t flags)
    {
        UIElement* element = new CountingElement();
        screen_->AddChild(element);
        screen_->EnableEntityTracking(element, entity, flags);
        return element;
    }
    void Update(const Matrix& projection = Matrix::ONE) { screen_->UpdateEntityTracking(Matrix::ONE, projection); }
    static bool HiddenByTracking(const UIElement* element)
    {
        return (element->GetRenderFlags() & UIFLAG_INTERNAL_HIDDENBYTRACKING) != 0;
    }
    UIScreen* screen_ = nullptr;
};

TEST_F(EntityTrackingTest, ElementSitsWhereTheEntityLandsOnScreen)
{
    Entity* entity = At(0.5f, 0.5f);
    UIElement* marker = Follow(entity, 0);
    Update();
    EXPECT_TRUE(VectorNear(marker->GetRenderPosition(), Vector(960, 180, 0, 1)));
    Matrix behind = Matrix::ONE;
    behind.v[3].w = -1.0f;  // w < 0: behind the camera
    Update(behind);
    EXPECT_TRUE(HiddenByTracking(marker));
    Update();
    EXPECT_FALSE(HiddenByTracking(marker));
}

// The view applies before the projection: a view that moves the world 0.25
// to the left and a projection that doubles x put x = 0.5 at clip 0.5
// (layout 960); the other order would give 0.75 (1120).
TEST_F(EntityTrackingTest, TheViewAppliesBeforeTheProjection)
{
    UIElement* marker = Follow(At(0.5f, 0.0f), 0);
    Matrix view;
    view.LoadTranslation(-0.25f, 0.0f, 0.0f);
    Matrix projection;
    projection.LoadScale3(Vector(2.0f, 1.0f, 1.0f, 1.0f));
    screen_->UpdateEntityTracking(view, projection);
    EXPECT_TRUE(VectorNear(marker->GetRenderPosition(), Vector(960, 360, 0, 1)))
        << marker->GetRenderPosition().x << ", " << marker->GetRenderPosition().y;
}

TEST_F(EntityTrackingTest, EntityDeathReleasesTheElementUnlessItSurvives)
{
    Entity* dies = At(0.0f, 0.0f);
    Entity* diesToo = At(0.25f, 0.0f);
    Follow(dies, 0);
    UIElement* survivor = Follow(diesToo, UIENTITYTRACKING_SURVIVEENTITYDEATH);
    Update();
    dies->Destroy();
    diesToo->Destroy();
    Update();
    EXPECT_EQ(CountingElement::released, 1);
    EXPECT_EQ(screen_->GetEntityTrackingCount(), 1);
    EXPECT_TRUE(VectorNear(survivor->GetRenderPosition(), Vector(800, 360, 0, 1))) << "at the last known place";
    screen_->DisableEntityTracking(survivor);
    Update();
    EXPECT_EQ(screen_->GetEntityTrackingCount(), 0);
    EXPECT_EQ(CountingElement::released, 1) << "disabling keeps the element";
}

TEST_F(EntityTrackingTest, HealthBarHiddenMoreThanSixtyUnitsOutside)
{
    // The bar sits on the top of the entity's box; x = 640 + clip x * 640.
    UIElement* outside = Follow(At(-701.0f / 640.0f, 0.0f), UIENTITYTRACKING_HEALTHBARMODE);
    UIElement* inside = Follow(At(-699.0f / 640.0f, 0.0f), UIENTITYTRACKING_HEALTHBARMODE);
    Update();
    EXPECT_NEAR(outside->GetRenderPosition().x, -61.0f, 0.01f);
    EXPECT_TRUE(HiddenByTracking(outside));
    EXPECT_FALSE(HiddenByTracking(inside));
}

TEST_F(EntityTrackingTest, BorderMarkerShowsOnlyOffScreenOnTheEdge)
{
    Entity* entity = At(0.0f, 0.0f);
    UIElement* marker = Follow(entity, UIENTITYTRACKING_BORDERONLY);
    Update();
    EXPECT_TRUE(HiddenByTracking(marker)) << "on screen: hidden";
    Matrix m = Matrix::ONE;
    m.v[3] = Vector(2.0f, 0.0f, 0, 1);
    entity->SetGlobalLocationMatrix(m);
    Update();
    EXPECT_FALSE(HiddenByTracking(marker));
    // The 64-unit marker's right edge on the screen's right edge.
    EXPECT_NEAR(marker->GetRenderPosition().x, 1280.0f - 64.0f, 0.01f);
    EXPECT_NEAR(marker->GetRenderPosition().y, 360.0f, 0.01f);
}

TEST_F(EntityTrackingTest, HiddenWithItsEntity)
{
    Entity* entity = At(0.0f, 0.0f);
    UIElement* marker = Follow(entity, UIENTITYTRACKING_HIDEWITHENTITY);
    entity->Hide(false);
    Update();
    EXPECT_FALSE(marker->IsVisible());
    entity->Show(false);
    Update();
    EXPECT_TRUE(marker->IsVisible());
}

}  // namespace
