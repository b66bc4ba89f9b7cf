#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/gl/FrameImage.h"
#include "platform/services/NotificationCenter.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using bubbletest::GLFixture;
using bubbletest::MakeOffer;

constexpr double kStep = 1.0 / 30.0;
constexpr int kScreen = 160;
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00;

// What the session hears of an offer: releases and activations with their data.
class RecordingSession : public OfferEventHandler {
public:
    void AddOfferToActivatedList(const std::string& identifier) override { activated.push_back(identifier); }
    void AddOfferToDisplayedList(const std::string& identifier) override { displayed.push_back(identifier); }
    void PresentInterstitialAdsForOffer(OfferData&, const nlohmann::json&) override {}
    void OpenOfferURL(const std::string&, bool, const nlohmann::json& activationData) override
    {
        opened.push_back(activationData);
    }
    std::vector<std::string> activated, displayed;
    std::vector<nlohmann::json> opened;
};

uint32_t Channel(uint32_t pixel, int index)
{
    return (pixel >> (index * 8)) & 0xFF;
}

class BubbleNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl_.LastError().empty()) << "no headless GL ES 2 context: " << gl_.LastError();
        BubbleNode::SetScreenSize(kScreen, kScreen);
        // The shell: a disc of half-opaque blue; the reflection: white in its top-left quarter only.
        std::vector<uint32_t> shell(256), reflection(256);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool inside = std::hypot(x + 0.5 - 8.0, y + 0.5 - 8.0) < 8.0;
                shell[size_t(y * 16 + x)] = inside ? 0x80FF0000 : 0;
                reflection[size_t(y * 16 + x)] = x < 8 && y < 8 ? 0xFFFFFFFF : 0;
            }
        }
        gl_.WriteImage("shell.png", 16, 16, shell);
        gl_.WriteImage("shine.png", 16, 16, reflection);
    }

    std::shared_ptr<BubbleNode> MakeBubble(BubbleDictionary settings, OfferDataRef offer)
    {
        return std::make_shared<BubbleNode>(settings, std::move(offer));
    }

    // Clears to black, draws the node in a 160 x 160 scene (y up), reads the frame back.
    FrameImage DrawFrame(BubbleNode& node)
    {
        gl_.View().BindFramebuffer();
        glViewport(0, 0, kScreen, kScreen);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const Matrix4 projection = Matrix4::Orthographic(0, kScreen, 0, kScreen);
        node.Draw(projection.Data(), true);
        EXPECT_TRUE(gl_.View().Present());
        FrameImage frame;
        EXPECT_TRUE(gl_.View().CopyPresentedFrame(frame));
        return frame;
    }

    GLFixture gl_{kScreen, kScreen};
};

TEST_F(BubbleNodeTest, SettingsPlaceTheBubbleBeyondItsCornerAimedIntoTheScreen)
{
    const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
    const struct {
        const char* what;
        BubbleDictionary settings;
        float diameter, iconScale;
        Point2f position, direction;
    } cases[] = {
        {"defaults: bottom right at 45 degrees",
         BubbleDictionary::object(),
         128,
         128 * 0.5f * 0.65f,
         {288, -128},
         {-c, s}},
        {"bottom left, scaled",
         {{"corner", 1}, {"size", 50}, {"sizeScaleFactor", 2}},
         100,
         32.5f,
         {-100, -100},
         {c, s}},
        {"top left, never below 75", {{"corner", 2}, {"size", 50}}, 75, 24.375f, {-75, 235}, {c, -s}},
        {"top right, flat, icon at least half",
         {{"corner", 3}, {"releaseAngle", 0}, {"iconScale", 0.3}},
         128,
         32,
         {288, 288},
         {-1, 0}},
        {"unknown corner: no motion", {{"corner", 7}, {"size", 80}}, 80, 26, {0, 0}, {0, 0}},
        {"wrong types fall back",
         {{"corner", "1"}, {"size", "big"}, {"iconScale", true}},
         128,
         41.6f,
         {288, -128},
         {-c, s}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto node = MakeBubble(k.settings, MakeOffer("offer-1", "none", {kRed}));
        EXPECT_FLOAT_EQ(node->Diameter(), k.diameter);
        EXPECT_FLOAT_EQ(node->Scale().x, k.diameter / 2);
        EXPECT_FLOAT_EQ(node->IconScale().x, k.iconScale);
        EXPECT_FLOAT_EQ(node->RestingIconScale().y, k.iconScale);
        EXPECT_NEAR(node->Position().x, k.position.x, 1e-4);
        EXPECT_NEAR(node->Position().y, k.position.y, 1e-4);
        EXPECT_NEAR(node->Direction().x, k.direction.x, 1e-6);
        EXPECT_NEAR(node->Direction().y, k.direction.y, 1e-6);
        EXPECT_EQ(node->Speed(), 30.0f);
        EXPECT_EQ(node->Machine().CurrentState(), "introdelay");
        EXPECT_TRUE(node->CollisionEnabled());
        EXPECT_FALSE(node->AllowCollisionChanges());
        EXPECT_TRUE(node->HasSingleImageIcon());
    }

    // Hit tests: touches count y from the top, scene points from the bottom.
    auto node = MakeBubble({{"size", 100}}, MakeOffer("offer-1", "none", {kRed}));
    node->SetPosition({40, 30});
    EXPECT_TRUE(node->HitTestPoint(Point2f{40, 130}));
    EXPECT_TRUE(node->HitTestPoint(Point2f{40, 180}));
    EXPECT_FALSE(node->HitTestPoint(Point2f{40, 30})) << "the scene point is not where the finger is";
    EXPECT_TRUE(node->HitTestPoint(Point2f{100, 30}, 10.0f));
    EXPECT_FALSE(node->HitTestPoint(Point2f{101, 30}, 10.0f));
    node->SetDirection({3, 4});
    EXPECT_FLOAT_EQ(node->Direction().x, 0.6f);
    node->SetDirection({0, 0});
    EXPECT_FLOAT_EQ(node->Direction().y, 0.8f) << "no length: the direction stays";
    EXPECT_FLOAT_EQ(node->Velocity().y, 24.0f);
}

TEST_F(BubbleNodeTest, TheIconIsDrawnInsideTheShellAndShinesThroughIt)
{
    auto node = MakeBubble({{"image", "shell.png"},
                            {"reflectionsEnabled", true},
                            {"reflection", "shine.png"},
                            {"size", 96},
                            {"iconScale", 0.5},
                            {"introDelayTime", 100}},
                           MakeOffer("offer-1", "flip", {kRed}));
    ASSERT_TRUE(node->BubbleSprite() && node->ReflectionSprite() && node->IconSprite());
    node->SetPosition({80, 80});
    node->Update(kStep, 1.0);  // the matrices follow the place
    // Shell 32..128, icon 56..104; the reflection's white quarter is the shell's top left.
    FrameImage frame = DrawFrame(*node);
    const uint32_t centre = frame.GetPixel(90, 90);
    EXPECT_GT(Channel(centre, 0), 200u) << "the red icon through the shell " << std::hex << centre;
    EXPECT_GT(Channel(centre, 2), 90u) << "with the shell's blue added " << std::hex << centre;
    EXPECT_LT(Channel(centre, 1), 30u) << std::hex << centre;
    for (const auto& [x, y] : {std::pair{40, 90}, std::pair{120, 84}, std::pair{90, 120}, std::pair{110, 110}}) {
        const uint32_t shell = frame.GetPixel(x, y);
        EXPECT_LT(Channel(shell, 0), 30u) << "no icon outside its scale at " << x << "," << y;
        EXPECT_GT(Channel(shell, 2), 90u) << "the shell at " << x << "," << y;
        EXPECT_LT(Channel(shell, 2), 170u) << "half opaque at " << x << "," << y;
    }
    EXPECT_GT(Channel(frame.GetPixel(45, 45), 1), 200u) << "the reflection, top left";
    EXPECT_EQ(frame.GetPixel(5, 5), 0xFF000000u) << "nothing outside the shell";
    EXPECT_EQ(frame.GetPixel(140, 80), 0xFF000000u);

    // Turned about its vertical axis the icon narrows; the shell stays round.
    node->SetIconRotation({0, 1.2f});
    node->Update(kStep, 1.0);
    frame = DrawFrame(*node);
    EXPECT_GT(Channel(frame.GetPixel(84, 90), 0), 200u);
    EXPECT_LT(Channel(frame.GetPixel(96, 90), 0), 30u) << "cos 1.2 of 24 points is under 9";
    EXPECT_GT(Channel(frame.GetPixel(40, 90), 2), 90u);

    // Faded, everything fades; after the sprites are shut down nothing is drawn.
    node->SetAlphaMultiplier(0.0f);
    EXPECT_LT(Channel(DrawFrame(*node).GetPixel(90, 90), 0), 5u);
    node->ShutdownSprites();
    EXPECT_FALSE(node->IconSprite() || node->BubbleSprite() || node->ReflectionSprite());
    EXPECT_EQ(DrawFrame(*node).GetPixel(90, 90), 0xFF000000u);
}

// A bubble in the shared scene, run through its life; the notices it causes are written down.
class BubbleLifeTest : public BubbleNodeTest {
protected:
    void SetUp() override
    {
        BubbleNodeTest::SetUp();
        NotificationCenter::Default().AddObserver(this, "", nullptr, [this](const Notification& notice) {
            if (notice.name.rfind("UI", 0) != 0)
                notices.push_back(notice.name);
        });
    }
    void TearDown() override { NotificationCenter::Default().RemoveObserver(this); }

    OfferDataRef Offer(const std::string& identifier, std::vector<uint32_t> colours = {kRed})
    {
        OfferDataRef offer = MakeOffer(identifier, "none", colours);
        offer->type = "weblink";
        offer->href = "https://offers.invalid/" + identifier;
        offer->eventHandler = &session;
        return offer;
    }
    // Scene updates until the node's state is the one asked for.
    bool RunUntil(BubbleNode& node, const std::string& state, int maxSteps = 300)
    {
        for (int step = 0; step < maxSteps && node.Machine().CurrentState() != state; ++step)
            Scenegraph::SharedInstance().Update(kStep, 1.0);
        return node.Machine().CurrentState() == state;
    }
    size_t BubblesInScene() const
    {
        return Scenegraph::SharedInstance().NumberOfNodesInSceneOfType(BubbleNode::kClass);
    }

    RecordingSession session;
    std::vector<std::string> notices;
};

TEST_F(BubbleLifeTest, ReleasedFloatingTappedThenTheOfferIsActivatedHalfASecondLater)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    OfferDataRef offer = Offer("offer-1");
    auto bubble =
        MakeBubble({{"corner", 1}, {"introDelayTime", 0}, {"size", 80}, {"index", 3}, {"image", "shell.png"}}, offer);
    auto other = MakeBubble({{"corner", 2}, {"introDelayTime", 0}, {"size", 80}, {"index", 4}}, Offer("offer-2"));
    auto third = MakeBubble({{"corner", 0}, {"introDelayTime", 0}, {"size", 80}, {"index", 5}}, Offer("offer-3"));
    for (const auto& node : {bubble, other, third})
        scene.AddNode(node);
    ASSERT_TRUE(RunUntil(*bubble, "floating"));
    EXPECT_EQ(session.displayed, (std::vector<std::string>{"offer-1", "offer-2", "offer-3"}))
        << "each release recorded once";
    EXPECT_GT(bubble->Position().x, 0.0f);
    EXPECT_LT(bubble->Position().x, float(kScreen));

    // Other bubbles' activation and close leave this one alone.
    NotificationCenter::Default().Post(BubbleNotices::kActivateOffer, other.get());
    NotificationCenter::Default().Post(BubbleNotices::kCloseOffer, third.get());
    EXPECT_TRUE(bubble->BubbleSprite() && bubble->IconSprite());
    EXPECT_FALSE(bubble->ActivationPending());
    EXPECT_TRUE(other->ActivationPending());
    for (int step = 0; step < 5; ++step)
        scene.Update(kStep, 1.0);
    EXPECT_EQ(BubblesInScene(), 2u) << "the closed bubble left at once";

    // The tap: the bubble pops, vanishes at once, and the offer opens 0.5 s later.
    notices.clear();
    BubbleGesture tap;
    ASSERT_TRUE(bubble->GestureShouldBegin(tap));
    bubble->GestureRecognised(tap);
    scene.Update(kStep, 1.0);
    EXPECT_EQ(bubble->Machine().CurrentState(), "pop");
    EXPECT_EQ(notices, (std::vector<std::string>{"offerActivationTransactionBegin", "activateoffer"}));
    EXPECT_TRUE(bubble->ActivationPending());
    EXPECT_FALSE(bubble->BubbleSprite() || bubble->IconSprite()) << "vanished at once";
    // An image arriving now does not bring the icon back.
    auto late = std::make_shared<OfferImageBundleData>();
    late->imageUrl = "https://offers.invalid/late";
    offer->imageBundles.push_back(late);
    offer->ImageDownloaded(bubbletest::SolidOfferImage(kGreen), "https://offers.invalid/late");
    scene.Update(kStep, 1.0);
    EXPECT_FALSE(bubble->IconSprite());
    int steps = 0;
    while (session.opened.size() < 2 && steps < 30) {
        scene.Update(kStep, 1.0);
        ++steps;
    }
    EXPECT_GE(steps, 13);
    EXPECT_LE(steps, 15);
    ASSERT_EQ(session.opened.size(), 2u);
    EXPECT_EQ(session.opened[0], (nlohmann::json{{"index", 4}, {"iconIndex", 0}})) << "the other one, earlier";
    EXPECT_EQ(session.opened[1], (nlohmann::json{{"index", 3}, {"iconIndex", 0}}));
    EXPECT_EQ(session.activated, (std::vector<std::string>{"offer-2", "offer-1"}));
    scene.Update(kStep, 1.0);
    EXPECT_EQ(BubblesInScene(), 0u) << "activated bubbles leave the scene";
    EXPECT_EQ(notices.back(), "offerActivationTransactionEnd") << "the pop ended as the node left";
}

// The host grew the view after the bubble was made: the old right edge no
// longer reflects it, the new one does (each only while it moves outwards).
TEST_F(BubbleLifeTest, AFloatingBubbleBouncesOffTheEdgesOfTheViewsNewSize)
{
    auto bubble = MakeBubble(
        {{"corner", 1}, {"introDelayTime", 0}, {"size", 40}, {"floatingAngleChangeEnabled", false}}, Offer("offer-1"));
    Scenegraph::SharedInstance().AddNode(bubble);
    ASSERT_TRUE(RunUntil(*bubble, "floating"));
    for (int step = 0; step < 30; ++step)  // past the 0.75 s without bounces
        Scenegraph::SharedInstance().Update(kStep, 1.0);
    BubbleNode::SetScreenSize(kScreen * 2, kScreen);
    const float radius = bubble->Radius();
    struct Case {
        float x;
        bool reflected;
    };
    // At the old edge, then at the new one, both moving right.
    for (const Case& at :
         {Case{float(kScreen) - radius * 0.5f, false}, Case{float(kScreen * 2) - radius * 0.5f, true}}) {
        bubble->SetPosition({at.x, float(kScreen) * 0.5f});
        bubble->SetDirection({1.0f, 0.0f});
        Scenegraph::SharedInstance().Update(kStep, 1.0);
        EXPECT_EQ(bubble->Direction().x < 0.0f, at.reflected) << "x " << at.x;
    }
}

TEST_F(BubbleLifeTest, ACornerBubbleGlidesToItsCornerPulsesAndIsReleasedByATap)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    auto bubble = MakeBubble({{"corner", 3},
                              {"introDelayTime", 0},
                              {"size", 80},
                              {"tapToRelease", true},
                              {"cornerOffsetScaleFactor", 2},
                              {"cornerPulseIconTimer", 1.0}},
                             Offer("offer-1"));
    scene.AddNode(bubble);
    ASSERT_TRUE(RunUntil(*bubble, "corner"));
    const float inset = 26.0f * 2.0f;  // icon half size 40 x 0.65, times the offset factor
    EXPECT_FLOAT_EQ(bubble->Position().x, kScreen - inset);
    EXPECT_FLOAT_EQ(bubble->Position().y, kScreen - inset);
    EXPECT_EQ(notices.front(), "showBadgeNotification");

    float largest = 0.0f;
    for (int step = 0; step < 45; ++step) {
        scene.Update(kStep, 1.0);
        largest = std::max(largest, bubble->IconScale().x);
    }
    EXPECT_GT(largest, 26.0f + 3.5f) << "the single-image icon pulsed after its second of rest";
    EXPECT_TRUE(session.displayed.empty()) << "not released while waiting";

    bubble->GestureRecognised(BubbleGesture{});
    ASSERT_TRUE(RunUntil(*bubble, "floating", 60));
    EXPECT_EQ(session.displayed, std::vector<std::string>{"offer-1"});
    EXPECT_FLOAT_EQ(bubble->IconScale().x, 26.0f) << "the icon rests after leaving the corner";
}

TEST_F(BubbleLifeTest, ASecondImageArrivingTurnsTheIconIntoAnArray)
{
    OfferDataRef offer = Offer("offer-1", {kRed});
    auto bubble = MakeBubble({{"introDelayTime", 100}}, offer);
    OfferDataRef stranger = Offer("offer-2", {kGreen});
    auto bundle = std::make_shared<OfferImageBundleData>();
    bundle->imageUrl = "https://offers.invalid/late";
    offer->imageBundles.push_back(bundle);

    // Another offer's image and a failed download change nothing.
    stranger->ImageDownloaded(bubbletest::SolidOfferImage(kGreen), "https://offers.invalid/offer-2/0");
    offer->ImageDownloaded(nullptr, "https://offers.invalid/late");
    bubble->Update(kStep, 1.0);
    EXPECT_TRUE(bubble->HasSingleImageIcon());
    EXPECT_EQ(bubble->ImageCount(), 1u);

    offer->ImageDownloaded(bubbletest::SolidOfferImage(kGreen), "https://offers.invalid/late");
    EXPECT_TRUE(bubble->HasSingleImageIcon()) << "rebuilt at the next update, not on the notice";
    bubble->Update(kStep, 1.0);
    ASSERT_TRUE(bubble->IconSpriteArray());
    EXPECT_EQ(bubble->IconSpriteArray()->ImageCount(), 2u);
    EXPECT_EQ(bubble->IconSpriteArray()->SpriteCount(), 1u) << "image 0 shown first";
    EXPECT_FALSE(bubble->RecreateIconSprite());

    // A bubble whose offer has no image yet draws without an icon until one comes.
    OfferDataRef empty = Offer("offer-3", {});
    auto bare = MakeBubble({{"introDelayTime", 100}}, empty);
    EXPECT_FALSE(bare->IconSprite());
    bare->Update(kStep, 1.0);
    auto late = std::make_shared<OfferImageBundleData>();
    late->imageUrl = "https://offers.invalid/first";
    empty->imageBundles.push_back(late);
    empty->ImageDownloaded(bubbletest::SolidOfferImage(kRed), "https://offers.invalid/first");
    bare->Update(kStep, 1.0);
    EXPECT_TRUE(bare->HasSingleImageIcon());
}

TEST_F(BubbleLifeTest, BubblesAskedForByNameAreMadeInTheNextUpdateWithTheirOffer)
{
    OfferDataRef offer = Offer("offer-9", {kRed, kGreen});
    BubbleNode::Register([offer](const std::string& identifier) { return identifier == "offer-9" ? offer : nullptr; });
    Scenegraph& scene = Scenegraph::SharedInstance();
    scene.CreateNodeOfClass("BubbleNodeOpenGLImpl", true, {{"offerData", "offer-9"}, {"index", 2}, {"corner", 1}});
    scene.CreateNodeOfClass("BubbleNodeOpenGLImpl", true, {{"offerData", "gone"}});
    EXPECT_EQ(BubblesInScene(), 0u);
    scene.Update(kStep, 1.0);
    ASSERT_EQ(BubblesInScene(), 2u);
    BubbleNode* known = nullptr;
    BubbleNode* unknown = nullptr;
    for (const SceneNodeRef& node : scene.Nodes()) {
        if (auto* bubble = dynamic_cast<BubbleNode*>(node.get()))
            (bubble->Offer() ? known : unknown) = bubble;
    }
    ASSERT_NE(known, nullptr);
    ASSERT_NE(unknown, nullptr) << "an offer the lookup does not know: a bubble all the same";
    EXPECT_FALSE(unknown->IconSprite()) << "without an icon";
    EXPECT_EQ(known->Offer(), offer);
    EXPECT_EQ(known->Index(), 2u);
    ASSERT_TRUE(known->IconSpriteArray());
    EXPECT_EQ(known->IconSpriteArray()->ImageCount(), 2u);
    EXPECT_EQ(session.displayed, std::vector<std::string>{"offer-9"}) << "released in that first update";
    BubbleNode::Register(nullptr);  // the shared registry lets the offer go
}

}  // namespace
