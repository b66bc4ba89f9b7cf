// bubble_demo: the offers GUI's bubble scene engine on its own. It writes a
// small theme of generated pictures (a bubble and a particle), builds a
// scene of themed sprites and a particle emitter, runs the update loop at a
// fixed step in a headless GL view and saves every frame as a PNG.
//
//   bubble_demo --scene Burst --out DIR [--frames N] [--seed S]
//
// Scenes: "Burst" (a bubble at the view's centre bursting into a ring of
// particles that fly out and fade), "Sprites" (three bubbles, no emitter)
// and "Bubbles" (three offers released by the GUI's schedule as offer
// bubbles, their icons inside, fly in from the corners, turn, bounce and
// meander; at frame 75 a scripted tap pops the first, and half a second
// later its offer opens; a corner bubble glides to the bottom right; the
// second pops on a long press only: pressed at frame 100 and held, it swells
// for 0.75 s and bursts, and its offer opens half a second after that).
// Frames go to DIR/frame_000.png and on; the theme goes to DIR/resources.
// Each frame's line on stdout gives the particles alive, and a line tells
// when an offer's icon turns to its next image.

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleReleaseScheduler.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/OpenGLViewController.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/ShaderProgram.h"
#include "publisher_sdk/offers/bubble/Sprite.h"

#include "core/base/GameConsole.h"
#include "core/text/NumberText.h"
#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr const char* kThemeName = "bubbledemo";

// A themed picture as a node: centre, half-size, the sprite of a theme image.
class DemoSpriteNode : public SceneNode {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }

    explicit DemoSpriteNode(const BubbleDictionary& data)
        : position_{float(DictionaryNumber(data, "x", 0)), float(DictionaryNumber(data, "y", 0))},
          halfSize_(float(DictionaryNumber(data, "size", 32)) * 0.5f),
          sprite_(Sprite::WithImageFile(DictionaryString(data, "identifier").value_or(""),
                                        DictionaryString(data, "image").value_or("")))
    {
        if (sprite_)
            sprite_->SetMatrix(Matrix4::TranslateScaleRotate(position_, {halfSize_, halfSize_}, 0.0f));
    }
    void Draw(const float* projection, bool changed) override
    {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (sprite_)
            sprite_->Draw(projection, changed);
    }
    void Shutdown() override
    {
        if (sprite_)
            sprite_->Shutdown();
    }

    bool HitTestPoint(Point2f point) const override
    {
        return std::hypot(point.x - position_.x, point.y - position_.y) <= halfSize_;
    }
    bool HitTestPoint(Point2f point, float radius) const override
    {
        return std::hypot(point.x - position_.x, point.y - position_.y) <= halfSize_ + radius;
    }
    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    void SetDirection(Point2f) override {}
    Point2f Direction() const override { return {}; }
    void SetSpeed(float) override {}
    float Speed() const override { return 0.0f; }
    Point2f Velocity() const override { return {}; }
    void SetScale(Point2f) override {}
    Point2f Scale() const override { return {1, 1}; }
    void SetRotation(Point2f) override {}
    Point2f Rotation() const override { return {}; }
    float Radius() const override { return halfSize_; }
    void SetCollisionEnabled(bool) override {}
    bool CollisionEnabled() const override { return false; }
    void SetAllowCollisionChanges(bool) override {}
    bool AllowCollisionChanges() const override { return false; }
    void SetAlphaMultiplier(float alpha) override
    {
        if (sprite_)
            sprite_->SetAlphaMultiplier(alpha);
    }
    float AlphaMultiplier() const override { return sprite_ ? sprite_->AlphaMultiplier() : 1.0f; }

private:
    Point2f position_;
    float halfSize_;
    std::unique_ptr<Sprite> sprite_;
};

const SceneNodeClass DemoSpriteNode::kClass("DemoSpriteNode", &SceneNode::kClass);

// The offers of the demo: "offer-1" and on, each with icon pictures drawn
// here (a green, a violet and a white one, taking turns by the offer's
// transition), and what the session does when one opens: a line on stdout.
class DemoOffers : public OfferEventHandler {
public:
    OfferDataRef Make(const std::string& identifier, size_t number)
    {
        static const char* transitions[] = {"none", "fade", "flip", "scale"};
        static const uint32_t colours[] = {0xFF3CE61E, 0xFFD23C8C, 0xFFF0F0F0};
        auto offer = std::make_shared<OfferData>();
        offer->identifier = identifier;
        offer->type = "weblink";
        offer->href = "https://offers.invalid/" + identifier;
        offer->transitionType = transitions[number % 4];
        // The first offer shows one picture; the others cycle through two or three.
        const size_t images = number == 0 ? 1 : 2 + number % 2;
        for (size_t at = 0; at < images; ++at) {
            auto bundle = std::make_shared<OfferImageBundleData>();
            bundle->image = IconPicture(colours[at % 3]);
            offer->imageBundles.push_back(bundle);
        }
        offer->eventHandler = this;
        offers_.push_back(offer);
        return offer;
    }
    void AddOfferToActivatedList(const std::string&) override {}
    void AddOfferToDisplayedList(const std::string&) override {}
    void PresentInterstitialAdsForOffer(OfferData&, const nlohmann::json&) override {}
    void OpenOfferURL(const std::string& url, bool, const nlohmann::json& activationData) override
    {
        std::printf("frame %03d: open %s (index %d, icon %d)\n", frame, url.c_str(), activationData.value("index", -1),
                    activationData.value("iconIndex", -1));
    }
    int frame = 0;

private:
    // A 32 x 32 rounded square of one colour (0xAABBGGRR) with a white dot up and to the left.
    static OfferImageRef IconPicture(uint32_t colour)
    {
        auto image = std::make_shared<OfferImage>();
        image->width = image->height = 32;
        image->rgba.resize(32 * 32 * 4);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const float cx = std::max(std::fabs(float(x) + 0.5f - 16.0f) - 10.0f, 0.0f);
                const float cy = std::max(std::fabs(float(y) + 0.5f - 16.0f) - 10.0f, 0.0f);
                const bool inside = std::hypot(cx, cy) < 6.0f;
                const bool dot = std::hypot(float(x) + 0.5f - 10.0f, float(y) + 0.5f - 10.0f) < 3.0f;
                const uint32_t pixel = !inside ? 0u : dot ? 0xFFFFFFFFu : colour;
                for (int c = 0; c < 4; ++c)
                    image->rgba[size_t((y * 32 + x) * 4 + c)] = uint8_t(pixel >> (8 * c));
            }
        }
        return image;
    }
    std::vector<OfferDataRef> offers_;
};

// The GUI's side of the release schedule for the demo: offers "offer-1"
// and on, each released bubble flying in from a corner of its own.
class DemoReleaseHost : public BubbleReleaseHost {
public:
    explicit DemoReleaseHost(DemoOffers& offers) : offers_(offers) {}
    uint32_t NumberOfBubblesActive() const override
    {
        // Bubbles in the scene and on their way in; a popped bubble offers
        // nothing any more while its burst plays out.
        Scenegraph& scene = Scenegraph::SharedInstance();
        size_t active = scene.NumberOfNodesInSceneOfType(FloatingBubbleOwner::kClass);
        for (const SceneNodeRef& node : scene.Nodes()) {
            const auto* bubble = dynamic_cast<const BubbleNode*>(node.get());
            active -= bubble && bubble->ActivationPending() ? 1 : 0;
        }
        return uint32_t(active);
    }
    bool OfferDataAvailable() const override { return true; }
    std::optional<std::string> NextOffer(const std::vector<std::string>& skip) override
    {
        return "offer-" + std::to_string(skip.size() + 1);
    }
    bool OffersReadyInOrder(uint32_t, const std::vector<std::string>&) override { return true; }
    // Auto bubbles fly in from the bottom left, bottom right, top left and
    // top right in turn; the corner bubble glides to the bottom right.
    void ReleaseOffer(const std::string& offer, double delay, bool cornerTap) override
    {
        static const int corners[] = {1, 0, 2, 3};
        const size_t number = released_++;
        std::printf("release %s after %.1f s%s\n", offer.c_str(), delay, cornerTap ? " (corner)" : "");
        BubbleDictionary settings = {{"index", number},
                                     {"corner", cornerTap ? 0 : corners[number % 4]},
                                     {"releaseAngle", 55.0},
                                     {"introDelayTime", delay},
                                     {"releaseSpeed", 240.0},
                                     {"tapToRelease", cornerTap},
                                     {"size", 80.0},
                                     {"image", "shell.png"},
                                     {"reflectionsEnabled", true},
                                     {"reflection", "shine.png"},
                                     {"rotationRateZ", 20.0},
                                     {"popSplashImage", "particle.png"}};
        // The second offer's bubble bursts on a long press; a tap only wobbles it.
        if (number == 1)
            settings["floatingPopMethod"] = 0;
        Scenegraph::SharedInstance().AddNode(std::make_shared<BubbleNode>(settings, offers_.Make(offer, number)));
    }
    void DetermineAgainLater() override {}

private:
    DemoOffers& offers_;
    size_t released_ = 0;
};

// Runs the scene: updates advance it by the nominal step, frames clear to a
// dark blue and draw it with a projection of the view's points (y up).
class DemoController : public OpenGLViewController {
public:
    DemoController() : OpenGLViewController(nullptr, 9) {}
    void Update() override
    {
        Scenegraph::SharedInstance().Update(TimeSinceLastUpdate(), TimeSinceLastUpdate() / 0.0333333333);
    }
    void DrawInRect(OpenGLView& /*view*/, const BubbleRect& rect) override
    {
        glClearColor(0.05f, 0.1f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const Matrix4 projection = Matrix4::Orthographic(0, rect.width, 0, rect.height);
        Scenegraph::SharedInstance().Draw(projection.Data(), projectionChanged_);
        projectionChanged_ = false;
    }
    void OnSetupView() override { projectionChanged_ = true; }

private:
    bool projectionChanged_ = true;
};

// The theme's pictures, drawn here: a translucent cyan bubble with a white
// rim and highlight and a soft round particle (the sprite scenes); the
// offer bubble's shell, light blue with a white rim, and its reflection, a
// soft highlight up and to the left.
bool WriteThemePictures(const std::string& images)
{
    FrameImage bubble(64, 64), shell(64, 64), shine(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint8_t rgba[4] = {0, 0, 0, 0};
            uint8_t shellRgba[4] = {0, 0, 0, 0};
            if (r <= 30.0f) {
                const bool rim = r > 26.0f;
                const bool glint = std::hypot(dx + 11.0f, dy + 11.0f) < 6.0f;
                if (rim || glint) {
                    rgba[0] = rgba[1] = rgba[2] = 255;
                    rgba[3] = 255;
                } else {
                    rgba[0] = 40;
                    rgba[1] = 210;
                    rgba[2] = 230;
                    rgba[3] = 200;
                }
                const uint8_t inner[4] = {40, 110, 255, 150}, edge[4] = {255, 255, 255, 255};
                std::memcpy(shellRgba, r > 28.0f ? edge : inner, 4);
            }
            std::memcpy(bubble.Pixels() + (y * 64 + x) * 4, rgba, 4);
            std::memcpy(shell.Pixels() + (y * 64 + x) * 4, shellRgba, 4);
            const float glow = 1.0f - std::hypot(dx + 12.0f, (dy + 13.0f) * 1.6f) / 8.0f;
            uint8_t* highlight = shine.Pixels() + (y * 64 + x) * 4;
            highlight[0] = highlight[1] = highlight[2] = 255;
            highlight[3] = uint8_t(std::lround(std::clamp(glow * 1.5f, 0.0f, 1.0f) * 230.0f));
        }
    }
    FrameImage particle(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const float r = std::hypot(float(x) + 0.5f - 4.0f, float(y) + 0.5f - 4.0f);
            const float a = r < 4.0f ? 1.0f - r / 4.0f : 0.0f;
            uint8_t* pixel = particle.Pixels() + (y * 8 + x) * 4;
            pixel[0] = 255;
            pixel[1] = 230;
            pixel[2] = 90;
            pixel[3] = uint8_t(std::lround(a * 255.0f));
        }
    }
    return bubble.SavePNG((images + "/bubble.png").c_str()) && shell.SavePNG((images + "/shell.png").c_str()) &&
           shine.SavePNG((images + "/shine.png").c_str()) && particle.SavePNG((images + "/particle.png").c_str());
}

constexpr int kTapFrame = 75;
constexpr int kLongPressFrame = 100;
// Held over the 0.75 s the bubble takes to swell and burst.
constexpr int kLongPressLiftFrame = kLongPressFrame + 30;

// The bubble GUI's notice about a bubble, on stdout.
void Note(const void* object, const char* what, int frame)
{
    for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes()) {
        const auto* bubble = dynamic_cast<const BubbleNode*>(node.get());
        if (bubble && object == static_cast<const FloatingBubbleOwner*>(bubble))
            std::printf("frame %03d: %s %s\n", frame, bubble->Offer()->Identifier().c_str(), what);
    }
}

// A scripted tap on the first bubble floating on screen.
void TapFirstFloatingBubble(int frame)
{
    for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes()) {
        auto* bubble = dynamic_cast<BubbleNode*>(node.get());
        if (bubble && bubble->Machine().CurrentState() == "floating") {
            std::printf("frame %03d: tap %s at %.0f,%.0f\n", frame, bubble->Offer()->Identifier().c_str(),
                        double(bubble->Position().x), double(kHeight) - bubble->Position().y);
            bubble->GestureRecognised(BubbleGesture{});
            return;
        }
    }
}

// A scripted long press on the offer's bubble while it floats: begun at one
// frame (when the bubble lets a long press begin), ended at a later one.
void LongPressBubble(const std::string& offer, int frame, bool lift)
{
    for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes()) {
        auto* bubble = dynamic_cast<BubbleNode*>(node.get());
        if (!bubble || !bubble->Offer() || bubble->Offer()->Identifier() != offer)
            continue;
        BubbleGesture press{BubbleGesture::Kind::LONG_PRESS, lift ? 3 : 1, {}, {}, {}};
        press.location = Point2f{bubble->Position().x, float(kHeight) - bubble->Position().y};
        if (!lift && (bubble->Machine().CurrentState() != "floating" || !bubble->GestureShouldBegin(press)))
            continue;
        std::printf("frame %03d: long press %s %s at %.0f,%.0f\n", frame, offer.c_str(), lift ? "lifted" : "held",
                    double(press.location.x), double(press.location.y));
        bubble->GestureRecognised(press);
        return;
    }
}

struct Options {
    std::string scene;
    std::string out;
    int frames = 30;
    unsigned seed = 1;
};

int Usage(FILE* out = stderr)
{
    std::fprintf(out, "usage: bubble_demo --scene Burst|Sprites|Bubbles --out DIR [--frames N] [--seed S]\n"
                      "  N: frames from 1 to 1000 (default 30); S: a whole number from 0 to 4294967295 (default 1)\n");
    return out == stderr ? 2 : 0;
}

// A whole number in decimal from low to high, else the refusal (status 2).
bool WholeOption(const std::string& option, const char* text, uint64_t low, uint64_t high, uint64_t& out)
{
    if (ParseWholeNumberText(text, low, high, out))
        return true;
    std::fprintf(stderr, "bubble_demo: %s takes a whole number from %llu to %llu (not \"%s\")\n", option.c_str(),
                 static_cast<unsigned long long>(low), static_cast<unsigned long long>(high), text);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        uint64_t number = 0;
        if (arg == "--help" || arg == "-h")
            return Usage(stdout);
        if (arg == "--scene" && hasValue)
            options.scene = argv[++at];
        else if (arg == "--out" && hasValue)
            options.out = argv[++at];
        else if (arg == "--frames" && hasValue) {
            if (!WholeOption(arg, argv[++at], 1, 1000, number))
                return 2;
            options.frames = int(number);
        } else if (arg == "--seed" && hasValue) {
            if (!WholeOption(arg, argv[++at], 0, 4294967295u, number))
                return 2;
            options.seed = unsigned(number);
        } else
            return Usage();
    }
    if ((options.scene != "Burst" && options.scene != "Sprites" && options.scene != "Bubbles") || options.out.empty() ||
        options.frames < 1 || options.frames > 1000)
        return Usage();

    ConsoleOutput output;
    output.minimumSeverity = SEVERITY_WARNING;
    gConsole.Start(output);
    struct CloseConsole {
        ~CloseConsole() { gConsole.Close(); }
    } closeConsole;

    const std::string resources = options.out + "/resources";
    const std::string bundle = resources + "/" + kThemeName + ".bundle";
    if (!ServiceFiles::MakeFolder(bundle + "/images", 0755) ||
        !ServiceFiles::WriteFileAtomically(bundle + "/Info.json", R"({"API version": "1.0", "Capabilities": []})",
                                           0644) ||
        !WriteThemePictures(bundle + "/images")) {
        std::fprintf(stderr, "bubble_demo: cannot write the theme under %s\n", resources.c_str());
        return 1;
    }
    ApplicationFolders::SetBundle(resources);
    OfferThemeManager::SharedInstance().SetTheme(kThemeName);

    std::unique_ptr<GLView> glView(CreateHeadlessGLView(kWidth, kHeight));
    if (!glView->Initialize() || !OpenGLView::SetCurrentContext(glView.get())) {
        std::fprintf(stderr, "bubble_demo: no headless GL ES 2 context: %s\n", glView->GetLastError());
        return 1;
    }
    std::srand(options.seed);
    SceneNodeClassRegistry::Shared().Register<DemoSpriteNode>();

    {
        DemoController controller;
        double now = 0.0;
        int frameNow = 0;
        DemoOffers offers;
        std::map<std::string, uint32_t> iconsShown;
        std::unique_ptr<DemoReleaseHost> host;
        std::unique_ptr<BubbleReleaseScheduler> scheduler;
        controller.SetClock([&now] { return now; });
        controller.SetView(OpenGLView::Create({0, 0, float(kWidth), float(kHeight)}, glView.get()));
        Scenegraph& scene = Scenegraph::SharedInstance();
        std::shared_ptr<EmitterNode> emitter;
        if (options.scene == "Burst") {
            scene.CreateNodeOfClass(
                "DemoSpriteNode", false,
                {{"identifier", "bubble"}, {"image", "bubble.png"}, {"x", 120}, {"y", 160}, {"size", 96}});
            // The burst starts on the bubble's rim and flies out, turning, growing and fading.
            emitter = std::make_shared<EmitterNode>(BubbleDictionary{{"objectProperties",
                                                                      {{"identifier", "particle"},
                                                                       {"image", "particle.png"},
                                                                       {"duration", 0.8},
                                                                       {"speed", 90.0},
                                                                       {"scaleX", 5.0},
                                                                       {"scaleY", 5.0},
                                                                       {"scaleFactor", 1.02},
                                                                       {"rotateZ", 3.0},
                                                                       {"targetAlphaMult", 0.0}}}});
            emitter->SetPosition({120, 160});
            emitter->SetDiameter(96);
            emitter->SetEmitterType(2);
            emitter->SetNumberOfObjectsToEmitPerSecond(90);
            emitter->SetDuration(0.5);
            scene.AddNode(emitter);
        } else if (options.scene == "Bubbles") {
            BubbleNode::SetScreenSize(float(kWidth), float(kHeight));
            host = std::make_unique<DemoReleaseHost>(offers);
            scheduler = std::make_unique<BubbleReleaseScheduler>(*host, BubbleReleaseScheduler::Settings{},
                                                                 [&now] { return now; });
            scheduler->DetermineIfAnyOffersShouldBeDisplayed();
            NotificationCenter::Default().AddObserver(
                &controller, BubbleNotices::kActivateOffer, nullptr,
                [&](const Notification& notice) { Note(notice.object, "activated", frameNow); });
            NotificationCenter::Default().AddObserver(
                &controller, BubbleNotices::kCloseOffer, nullptr,
                [&](const Notification& notice) { Note(notice.object, "closed", frameNow); });
        } else {
            for (const auto& [x, y, size] :
                 {std::tuple{60, 240, 64}, std::tuple{170, 200, 80}, std::tuple{110, 80, 96}})
                scene.CreateNodeOfClass(
                    "DemoSpriteNode", true,
                    {{"identifier", "bubble"}, {"image", "bubble.png"}, {"x", x}, {"y", y}, {"size", size}});
        }
        for (int frame = 0; frame < options.frames; ++frame) {
            frameNow = offers.frame = frame;
            if (scheduler && frame == kTapFrame)
                TapFirstFloatingBubble(frame);
            if (scheduler && (frame == kLongPressFrame || frame == kLongPressLiftFrame))
                LongPressBubble("offer-2", frame, frame == kLongPressLiftFrame);
            if (scheduler && frame % 15 == 0)
                scheduler->DetermineIfAnyOffersShouldBeDisplayed();
            now += controller.TimeSinceLastUpdate();
            controller.DoUpdate();
            FrameImage image;
            char path[64];
            std::snprintf(path, sizeof(path), "/frame_%03d.png", frame);
            if (!glView->CopyPresentedFrame(image) || !image.SavePNG((options.out + path).c_str())) {
                std::fprintf(stderr, "bubble_demo: cannot write %s%s\n", options.out.c_str(), path);
                return 1;
            }
            std::printf("frame %03d: nodes %zu, particles %zu\n", frame, scene.NumberOfNodesInScene(),
                        emitter ? emitter->EmittedObjects().size() : size_t(0));
            // An offer's icon turning to its next image.
            for (const SceneNodeRef& node : scene.Nodes()) {
                const auto* bubble = dynamic_cast<const BubbleNode*>(node.get());
                if (!bubble || !bubble->Offer())
                    continue;
                uint32_t& shown = iconsShown[bubble->Offer()->Identifier()];
                if (bubble->IconIndex() != shown) {
                    shown = bubble->IconIndex();
                    std::printf("frame %03d: %s shows image %u (%s)\n", frame, bubble->Offer()->Identifier().c_str(),
                                shown, bubble->Offer()->transitionType.value_or("").c_str());
                }
            }
        }
        NotificationCenter::Default().RemoveObserver(&controller);
        controller.SetView(nullptr);
    }
    Scenegraph::ReleaseInstance();
    TextureManager::ReleaseInstance();
    ShaderProgramManager::ReleaseInstance();
    OfferThemeManager::ReleaseInstance();
    OpenGLView::SetCurrentContext(nullptr);
    return 0;
}
