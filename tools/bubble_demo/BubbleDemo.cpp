// bubble_demo: the offers GUI's bubble scene engine on its own. It writes a
// small theme of generated pictures (a bubble and a particle), builds a
// scene of themed sprites and a particle emitter, runs the update loop at a
// fixed step in a headless GL view and saves every frame as a PNG.
//
//   bubble_demo --scene Burst --out DIR [--frames N] [--seed S]
//
// Scenes: "Burst" (a bubble at the view's centre bursting into a ring of
// particles that fly out and fade), "Sprites" (three bubbles, no emitter)
// and "Bubbles" (three offers released by the GUI's schedule float in from
// the corners, bounce and meander; at frame 75 a scripted tap pops the first
// and its offer is activated; a corner bubble follows).
// Frames go to DIR/frame_000.png and on; the theme goes to DIR/resources.
// Each frame's line on stdout gives the particles alive.

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/BubbleReleaseScheduler.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/OpenGLViewController.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/ShaderProgram.h"
#include "publisher_sdk/offers/bubble/Sprite.h"

#include "core/base/GameConsole.h"
#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// An offer's bubble for the demo: the theme's bubble picture run by the ten
// bubble states; it leaves the scene when its offer is activated or closed.
class DemoBubbleNode : public FloatingBubbleOwner, public std::enable_shared_from_this<DemoBubbleNode> {
public:
    DemoBubbleNode(const std::string& offer, double delay, Point2f start, Point2f direction)
        : offer_(offer), position_(start), direction_(direction), sprite_(Sprite::WithImageFile("bubble", "bubble.png"))
    {
        AddBubbleStates(machine_, *this,
                        {{"introDelayTime", delay}, {"releaseSpeed", 240.0}, {"popSplashImage", "particle.png"}}, false,
                        {}, offer, float(kWidth), float(kHeight));
    }
    ~DemoBubbleNode() override { machine_.Shutdown(); }
    const std::string& Offer() const { return offer_; }
    StateMachine& Machine() { return machine_; }

    void Update(double timestep, double factor) override { machine_.UpdateState(timestep, factor); }
    void Draw(const float* projection, bool changed) override
    {
        if (!sprite_ || machine_.CurrentState() == "introdelay" || machine_.CurrentState() == "pop")
            return;
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        sprite_->SetMatrix(Matrix4::TranslateScaleRotate(position_, scale_, 0.0f));
        sprite_->SetAlphaMultiplier(alpha_);
        sprite_->Draw(projection, changed);
    }
    void Shutdown() override
    {
        machine_.Shutdown();
        if (sprite_)
            sprite_->Shutdown();
    }

    bool HitTestPoint(Point2f point) const override { return HitTestPoint(point, 0.0f); }
    bool HitTestPoint(Point2f point, float radius) const override
    {
        return std::hypot(point.x - position_.x, point.y - position_.y) <= Radius() + radius;
    }
    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    void SetDirection(Point2f direction) override { direction_ = direction; }
    Point2f Direction() const override { return direction_; }
    void SetSpeed(float speed) override { speed_ = speed; }
    float Speed() const override { return speed_; }
    Point2f Velocity() const override { return {direction_.x * speed_, direction_.y * speed_}; }
    void SetScale(Point2f scale) override { scale_ = scale; }
    Point2f Scale() const override { return scale_; }
    void SetRotation(Point2f) override {}
    Point2f Rotation() const override { return {}; }
    float Radius() const override { return 24.0f; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_ && machine_.CurrentState() == "floating"; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    void SetAlphaMultiplier(float alpha) override { alpha_ = alpha; }
    float AlphaMultiplier() const override { return alpha_; }
    Point2f& IconOffset() override { return iconOffset_; }
    float& TargetSpeed() override { return targetSpeed_; }

private:
    std::string offer_;
    Point2f position_, direction_, scale_{24, 24}, iconOffset_;
    float speed_ = 0.0f, alpha_ = 1.0f, targetSpeed_ = 30.0f;
    bool collisionEnabled_ = true, allowCollisionChanges_ = false;
    std::unique_ptr<Sprite> sprite_;
    StateMachine machine_;
};

// The GUI's side of the release schedule for the demo: offers "offer-1"
// and on, each released bubble flying in from a corner of its own.
class DemoReleaseHost : public BubbleReleaseHost {
public:
    uint32_t NumberOfBubblesActive() const override
    {
        return uint32_t(Scenegraph::SharedInstance().NumberOfNodesInSceneOfType(FloatingBubbleOwner::kClass));
    }
    bool OfferDataAvailable() const override { return true; }
    std::optional<std::string> NextOffer(const std::vector<std::string>& skip) override
    {
        return "offer-" + std::to_string(skip.size() + 1);
    }
    bool OffersReadyInOrder(uint32_t, const std::vector<std::string>&) override { return true; }
    void ReleaseOffer(const std::string& offer, double delay, bool cornerTap) override
    {
        static const Point2f starts[] = {{-24, -24}, {264, -24}, {-24, 344}, {264, 344}};
        static const Point2f directions[] = {{0.6f, 0.8f}, {-0.6f, 0.8f}, {0.6f, -0.8f}, {-0.6f, -0.8f}};
        const size_t corner = released_++ % 4;
        std::printf("release %s after %.1f s%s\n", offer.c_str(), delay, cornerTap ? " (corner)" : "");
        Scenegraph::SharedInstance().AddNode(
            std::make_shared<DemoBubbleNode>(offer, delay, starts[corner], directions[corner]));
    }
    void DetermineAgainLater() override {}

private:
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
// rim and highlight, and a soft round particle.
bool WriteThemePictures(const std::string& images)
{
    FrameImage bubble(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint8_t* pixel = bubble.Pixels() + (y * 64 + x) * 4;
            uint8_t rgba[4] = {0, 0, 0, 0};
            if (r <= 30.0f) {
                const bool rim = r > 26.0f;
                const bool shine = std::hypot(dx + 11.0f, dy + 11.0f) < 6.0f;
                if (rim || shine) {
                    rgba[0] = rgba[1] = rgba[2] = 255;
                    rgba[3] = 255;
                } else {
                    rgba[0] = 40;
                    rgba[1] = 210;
                    rgba[2] = 230;
                    rgba[3] = 200;
                }
            }
            std::memcpy(pixel, rgba, 4);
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
    return bubble.SavePNG((images + "/bubble.png").c_str()) && particle.SavePNG((images + "/particle.png").c_str());
}

constexpr int kTapFrame = 75;

// The bubble whose offer was activated or closed leaves the scene.
void Leave(const void* object, const char* what, int frame)
{
    for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes()) {
        if (node.get() == object) {
            std::printf("frame %03d: %s %s\n", frame, static_cast<const DemoBubbleNode*>(object)->Offer().c_str(),
                        what);
            Scenegraph::SharedInstance().RemoveNode(node);
        }
    }
}

// A scripted tap on the first bubble floating on screen.
void TapFirstFloatingBubble(int frame)
{
    for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes()) {
        auto* bubble = dynamic_cast<DemoBubbleNode*>(node.get());
        if (bubble && bubble->Machine().CurrentState() == "floating") {
            std::printf("frame %03d: tap %s at %.0f,%.0f\n", frame, bubble->Offer().c_str(), bubble->Position().x,
                        double(kHeight) - bubble->Position().y);
            bubble->Machine().GestureRecognised(BubbleGesture{});
            return;
        }
    }
}

struct Options {
    std::string scene;
    std::string out;
    int frames = 30;
    unsigned seed = 1;
};

int Usage()
{
    std::fprintf(stderr, "usage: bubble_demo --scene Burst|Sprites|Bubbles --out DIR [--frames N] [--seed S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--scene" && hasValue)
            options.scene = argv[++at];
        else if (arg == "--out" && hasValue)
            options.out = argv[++at];
        else if (arg == "--frames" && hasValue)
            options.frames = std::atoi(argv[++at]);
        else if (arg == "--seed" && hasValue)
            options.seed = unsigned(std::strtoul(argv[++at], nullptr, 10));
        else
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
            host = std::make_unique<DemoReleaseHost>();
            scheduler = std::make_unique<BubbleReleaseScheduler>(*host, BubbleReleaseScheduler::Settings{},
                                                                 [&now] { return now; });
            scheduler->DetermineIfAnyOffersShouldBeDisplayed();
            NotificationCenter::Default().AddObserver(
                &controller, BubbleNotices::kActivateOffer, nullptr,
                [&](const Notification& notice) { Leave(notice.object, "activated", frameNow); });
            NotificationCenter::Default().AddObserver(
                &controller, BubbleNotices::kCloseOffer, nullptr,
                [&](const Notification& notice) { Leave(notice.object, "closed", frameNow); });
        } else {
            for (const auto& [x, y, size] :
                 {std::tuple{60, 240, 64}, std::tuple{170, 200, 80}, std::tuple{110, 80, 96}})
                scene.CreateNodeOfClass(
                    "DemoSpriteNode", true,
                    {{"identifier", "bubble"}, {"image", "bubble.png"}, {"x", x}, {"y", y}, {"size", size}});
        }
        for (int frame = 0; frame < options.frames; ++frame) {
            frameNow = frame;
            if (scheduler && frame == kTapFrame)
                TapFirstFloatingBubble(frame);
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
