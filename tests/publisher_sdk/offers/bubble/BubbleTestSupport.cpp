/*
 * Builds the ground the bubble scene tests stand on: logging probe nodes, a headless GL view with
 * a generated theme, and made-up offers, pictures and sound. Probe nodes write their events into a
 * log the test owns, so a test can compare the order of calls as plain strings. The GL fixture
 * points the application's resource folder at its scratch folder, makes the view current and then
 * activates the theme. It takes the shared managers down again while the GL context is still
 * current. The remaining helpers build their data in memory and touch no shared state.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/OpenGLView.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/ShaderProgram.h"
#include "publisher_sdk/offers/bubble/Texture.h"

#include "platform/gl/FrameImage.h"
#include "platform/services/ApplicationFolders.h"

#include <cmath>

namespace bubbletest {

// The second argument links a class to its parent, so ProbeChild descends from ProbeNode and
// through it from SceneNode.
const SceneNodeClass ProbeNode::kClass("ProbeNode", &SceneNode::kClass);
const SceneNodeClass ProbeChild::kClass("ProbeChild", &ProbeNode::kClass);
// Its parent is SceneObject, not SceneNode, which is what makes it a registered name that is no
// node.
static const SceneNodeClass kNotANodeClass("NotANode", &SceneObject::kClass);
Log* ProbeNode::sCreatedLog = nullptr;

// Data that is not an object, such as null, gives the name "unnamed". The log is picked up here,
// so changing sCreatedLog later does not redirect a node that already exists.
ProbeNode::ProbeNode(const BubbleDictionary& data)
    : name_(data.is_object() && data.contains("name") ? data["name"].get<std::string>() : "unnamed"), log_(sCreatedLog)
{
    Write("made");
}

// Unlike the constructor from data, this one writes no "made" event. The log may be null and is
// not owned, so it must outlive the node.
ProbeNode::ProbeNode(std::string name, Log* log, Point2f position) : name_(std::move(name)), log_(log)
{
    position_ = position;
}

bool ProbeNode::HitTestPoint(Point2f point) const
{
    return std::hypot(point.x - position_.x, point.y - position_.y) <= Radius();
}

bool ProbeNode::HitTestPoint(Point2f point, float radius) const
{
    // Two circles that just touch count as a hit: with a radius of 5 the centres may be up to 15
    // apart.
    return std::hypot(point.x - position_.x, point.y - position_.y) <= Radius() + radius;
}

void ProbeNode::Write(const std::string& event) const
{
    if (log_)
        log_->push_back(name_ + " " + event);
}

void ProbeNode::Shutdown()
{
    Write("shutdown");
}

void ProbeNode::ProcessMessage(const BubbleDictionary& message)
{
    // A message without "text" is logged with an empty text, leaving "<name> message " with its
    // trailing space.
    Write("message " + message.value("text", std::string()));
}

void ProbeNode::Update(double /*timestep*/, double /*factor*/)
{
    Write("update");
}

void ProbeNode::Draw(const float* /*projection*/, bool /*changed*/)
{
    Write("draw");
}

void RegisterProbeClasses()
{
    SceneNodeClassRegistry& registry = SceneNodeClassRegistry::Shared();
    registry.Register<ProbeNode>();
    registry.Register<ProbeChild>();
    // NotANode declares no kClass of its own, so its class and its factory are handed over
    // explicitly.
    registry.Register(kNotANodeClass, [](const BubbleDictionary& data) { return std::make_shared<NotANode>(data); });
}

// --- GLFixture ---------------------------------------------------------------------------------------------------

GLFixture::GLFixture(int width, int height)
{
    // The resource folder has to be set before the theme is activated at the end of this
    // constructor, since the theme lives in the scratch folder.
    ApplicationFolders::SetBundle(scratch_.Path());
    scratch_.Write("testtheme.bundle/Info.json", {});
    view_.reset(CreateHeadlessGLView(width, height));
    // The view is initialised first and made current only if that worked. A failure does not
    // throw: it is kept for LastError(), which a test has to look at.
    if (!view_->Initialize() || !OpenGLView::SetCurrentContext(view_.get()))
        error_ = view_->GetLastError();
    OfferThemeManager::ReleaseInstance();
    SetCapabilities({});
}

GLFixture::~GLFixture()
{
    // The shared instances go first, while the context is current, so that GL objects they free
    // still have one. The view is destroyed only after it has stopped being current.
    Scenegraph::ReleaseInstance();
    TextureManager::ReleaseInstance();
    ShaderProgramManager::ReleaseInstance();
    OfferThemeManager::ReleaseInstance();
    OpenGLView::SetCurrentContext(nullptr);
    view_.reset();
    ApplicationFolders::SetBundle("");
}

std::string GLFixture::ThemePath() const
{
    return scratch_ / "testtheme.bundle";
}

void GLFixture::WriteImage(const std::string& file, int width, int height,
                           const std::vector<uint32_t>& abgrPixels) const
{
    // The list needs at least width * height entries, row after row. The lowest byte comes first:
    // 0xFF0000FF becomes the bytes FF 00 00 FF, an opaque red.
    FrameImage image(width, height);
    for (int at = 0; at < width * height; ++at) {
        const uint32_t pixel = abgrPixels[size_t(at)];
        uint8_t* out = image.Pixels() + at * 4;
        out[0] = uint8_t(pixel);
        out[1] = uint8_t(pixel >> 8);
        out[2] = uint8_t(pixel >> 16);
        out[3] = uint8_t(pixel >> 24);
    }
    // Writing a placeholder makes the images folder, so it exists before the PNG is saved into it.
    WriteThemeFile("images/.keep", "");
    image.SavePNG((ThemePath() + "/images/" + file).c_str());
}

void GLFixture::WriteThemeFile(const std::string& relative, const std::string& bytes) const
{
    scratch_.Write("testtheme.bundle/" + relative, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void GLFixture::SetCapabilities(const std::vector<std::string>& capabilities)
{
    nlohmann::json info = {{"API version", "1.0"}, {"Capabilities", capabilities}};
    WriteThemeFile("Info.json", info.dump());
    // Dropping the manager before setting the theme makes a new instance take it up, with the
    // Info.json just written.
    OfferThemeManager::ReleaseInstance();
    OfferThemeManager::SharedInstance().SetTheme("testtheme");
}

OfferImageRef SolidOfferImage(uint32_t abgr)
{
    auto image = std::make_shared<OfferImage>();
    image->width = image->height = 8;
    // 64 pixels of four bytes each, lowest byte first, give 256 bytes.
    for (int at = 0; at < 64; ++at)
        for (int shift = 0; shift < 32; shift += 8)
            image->rgba.push_back(uint8_t(abgr >> shift));
    return image;
}

OfferDataRef MakeOffer(const std::string& identifier, const std::string& transitionType,
                       const std::vector<uint32_t>& colours)
{
    auto offer = std::make_shared<OfferData>();
    offer->identifier = identifier;
    offer->transitionType = transitionType;
    for (const uint32_t colour : colours) {
        auto bundle = std::make_shared<OfferImageBundleData>();
        // The number of bundles so far serves as the index, so the pictures of one offer get
        // distinct addresses ending in 0, 1 and so on.
        bundle->imageUrl = "https://offers.invalid/" + identifier + "/" + std::to_string(offer->imageBundles.size());
        bundle->image = SolidOfferImage(colour);
        offer->imageBundles.push_back(bundle);
    }
    return offer;
}

std::string MakeWave(size_t samples)
{
    // The bytes are split off by shifting, so the numbers come out little-endian on whatever
    // machine runs the test.
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t dataBytes = uint32_t(samples * 2);
    // The size counts all that follows it: 4 bytes "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples. 8000 samples give 16000 data bytes and a size of 16036.
    std::string wave = "RIFF" + u32(36 + dataBytes) + "WAVE";
    wave += "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    wave += "data" + u32(dataBytes) + std::string(dataBytes, '\0');
    return wave;
}

}  // namespace bubbletest
