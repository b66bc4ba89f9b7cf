/*
 * Turns a settings dictionary and an offer into a bubble that can be drawn and touched.
 * ReadPlacement bounds the numbers, the constructor copies them into the fields and passes the
 * node to AddBubbleStates, and from then on updates, touches and gestures go to the state machine.
 * Notices about the node set a flag and a timer that Draw and Update consult; closing and
 * activation both end in RemoveFromScene. The screen size is shared by the bubbles and has to be
 * set before one is made, because its start and corner points are computed once, in the
 * constructor.
 */
#include "publisher_sdk/offers/bubble/PlainBubbleNode.h"

#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleViewController.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

const SceneNodeClass PlainBubbleNode::kClass("BubbleNodeOpenGLImpl", &FloatingBubbleOwner::kClass);

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRingSide = 128;
// Points, not pixels. These values hold until SetScreenSize is called; a later change reaches the
// touch test at once but leaves existing bubbles where they are.
float gScreenWidth = 320.0f;
float gScreenHeight = 480.0f;

// A translucent blue disc with a white rim and a highlight, premultiplied.
TextureImageRef RingPicture()
{
    auto image = std::make_shared<TextureImage>();
    image->width = image->height = kRingSide;
    image->premultiplied = true;
    image->rgba.resize(size_t(kRingSide) * kRingSide * 4);
    const float half = kRingSide * 0.5f;
    for (int y = 0; y < kRingSide; ++y) {
        for (int x = 0; x < kRingSide; ++x) {
            // Measured from the pixel's centre, so the picture is symmetric. With half = 64, pixel
            // (0, 0) gives r of about 1.40 and stays fully transparent.
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            const float r = std::sqrt(dx * dx + dy * dy) / half;
            float colour[3] = {0.35f, 0.75f, 0.95f};
            float alpha = 0.0f;
            if (r <= 1.0f) {
                // The rim covers r from 0.9 to 1, about 6.4 pixels. Inside it alpha grows from
                // 0.25 at the centre to about 0.49 next to the rim.
                alpha = r > 0.9f ? 0.95f : 0.25f + 0.3f * r * r;
                // The highlight turns white but keeps the disc's alpha; its centre lies 25.6
                // pixels from the middle on both axes and its radius is 9.6.
                if (r > 0.9f || std::hypot(dx + half * 0.4f, dy + half * 0.4f) < half * 0.15f)
                    colour[0] = colour[1] = colour[2] = 1.0f;
            }
            uint8_t* pixel = &image->rgba[(size_t(y) * kRingSide + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::lround(colour[c] * alpha * 255.0f));
            pixel[3] = uint8_t(std::lround(alpha * 255.0f));
        }
    }
    return image;
}

// The offer's first downloaded image, premultiplied.
TextureImageRef IconPicture(const OfferDataRef& offer)
{
    if (!offer)
        return nullptr;
    for (const OfferImageRef& source : offer->OfferImages()) {
        // The byte count must match the dimensions exactly, since the loop below steps through
        // whole four-byte pixels. An image that fails is skipped and the next one is tried.
        if (!source || source->width <= 0 || source->height <= 0 ||
            source->rgba.size() != size_t(source->width) * size_t(source->height) * 4)
            continue;
        auto image = std::make_shared<TextureImage>();
        image->width = source->width;
        image->height = source->height;
        image->premultiplied = true;
        image->rgba = source->rgba;
        // Works on the copy, leaving the offer's pixels as they are. Adding 127 rounds to nearest:
        // colour 200 at alpha 128 becomes 25727 / 255 = 100, and alpha 255 leaves a colour
        // unchanged.
        for (size_t at = 0; at < image->rgba.size(); at += 4)
            for (size_t c = 0; c < 3; ++c)
                image->rgba[at + c] = uint8_t((uint32_t(image->rgba[at + c]) * image->rgba[at + 3] + 127) / 255);
        return image;
    }
    return nullptr;
}

// Where a bubble of that diameter starts: one diameter beyond its corner.
Point2f StartFromCorner(uint32_t corner, float diameter)
{
    // The scene's y points up, so on a 320 x 480 screen a 128-point bubble starts at (448, -128)
    // for corner 0 and at (-128, 608) for corner 2.
    const bool right = corner == 0 || corner == 3;
    const bool top = corner == 2 || corner == 3;
    return {right ? gScreenWidth + diameter : -diameter, top ? gScreenHeight + diameter : -diameter};
}

}  // namespace

void PlainBubbleNode::Register()
{
    // The offer is looked up when a node is created, not here, and the constructor accepts a null
    // one. Registering again under this name replaces the earlier factory.
    SceneNodeClassRegistry::Shared().Register(kClass, [](const BubbleDictionary& data) {
        const OfferDataRef offer = BubbleOfferDirectory::Find(DictionaryString(data, "offerData").value_or(""));
        return std::make_shared<PlainBubbleNode>(data, offer);
    });
}

void PlainBubbleNode::SetScreenSize(float width, float height)
{
    gScreenWidth = width;
    gScreenHeight = height;
}

PlainBubbleNode::Placement PlainBubbleNode::ReadPlacement(const BubbleDictionary& settings)
{
    // Theme files may hold anything: every number is bounded before use.
    const auto finite = [&settings](const char* key, double fallback, double low, double high) {
        const double value = DictionaryNumber(settings, key, fallback);
        // NaN would pass through clamp and make the integer casts below undefined, so it is
        // replaced by the fallback first.
        return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
    };
    Placement placement;
    placement.index = uint32_t(finite("index", 0.0, 0.0, 4294967295.0));
    // The product needs its own clamp: 1024 x 16 would be 16384 and becomes 1024, while a size of
    // 10 is raised to 32.
    placement.diameter =
        float(std::clamp(finite("size", 128.0, 0.0, kMaxDiameter) * finite("sizeScaleFactor", 1.0, 0.0, 16.0),
                         double(kMinDiameter), double(kMaxDiameter)));
    placement.iconScale = float(finite("iconScale", 0.65, 0.1, 1.0));
    placement.speed = float(finite("speed", 30.0, 0.0, 1000.0));
    // The range reaches one past the valid corners on both sides, so a bad value stays
    // recognisable instead of turning into corner 0 or 3. A setting of 7 becomes 4 and is
    // rejected; index 6 then gives corner 2. A fraction such as 2.7 is cut to 2.
    const double cornerSetting = finite("corner", -1.0, -1.0, 4.0);
    placement.corner = cornerSetting >= 0.0 && cornerSetting <= 3.0 ? uint32_t(cornerSetting) : placement.index % 4;
    placement.position = StartFromCorner(placement.corner, placement.diameter);
    // Into the screen at the release angle from the corner's horizontal edge.
    const float angle = float(finite("releaseAngle", 45.0, -360.0, 360.0)) * kPi / 180.0f;
    const bool right = placement.corner == 0 || placement.corner == 3;
    const bool top = placement.corner == 2 || placement.corner == 3;
    // The signs point the motion inwards: 45 degrees gives about (-0.71, 0.71) from corner 0 and
    // (0.71, -0.71) from corner 2. The length is 1, as Velocity expects.
    placement.direction = {std::cos(angle) * (right ? -1.0f : 1.0f), std::sin(angle) * (top ? -1.0f : 1.0f)};
    const auto tap = settings.is_object() ? settings.find("tapToRelease") : settings.end();
    // Only a JSON true counts; the number 1 or a string leaves this false.
    placement.cornerTap = settings.is_object() && tap != settings.end() && tap->is_boolean() && tap->get<bool>();
    // With factor 1 the bubble touches both edges: diameter 128 gives an inset of 64 and, for
    // corner 0, the target (256, 64). Factor 0 puts its centre on the corner itself.
    const float inset = placement.diameter * 0.5f * float(finite("cornerOffsetScaleFactor", 1.0, 0.0, 4.0));
    placement.cornerTarget = {right ? gScreenWidth - inset : inset, top ? gScreenHeight - inset : inset};
    return placement;
}

PlainBubbleNode::PlainBubbleNode(const BubbleDictionary& settings, OfferDataRef offer) : offer_(std::move(offer))
{
    const Placement placement = ReadPlacement(settings);
    index_ = placement.index;
    diameter_ = placement.diameter;
    iconScale_ = placement.iconScale;
    // The setting goes to the target speed; speed_ is not filled from it here.
    targetSpeed_ = placement.speed;
    scale_ = {diameter_ * 0.5f, diameter_ * 0.5f};
    position_ = placement.position;
    direction_ = placement.direction;
    const bool cornerTap = placement.cornerTap;
    const Point2f cornerTarget = placement.cornerTarget;
    const std::string offerId = offer_ ? offer_->Identifier() : std::string();
    // Placed after the geometry fields are filled, because the states are given this node.
    AddBubbleStates(machine_, *this, settings, cornerTap, cornerTarget, offerId, gScreenWidth, gScreenHeight);
    ring_ = Sprite::WithImageData("plainbubble.ring", RingPicture());
    if (const TextureImageRef icon = IconPicture(offer_))
        icon_ = Sprite::WithImageData("plainbubble.icon." + offerId, icon);
    Observe();
}

PlainBubbleNode::~PlainBubbleNode()
{
    // The observers capture a raw this, so they have to go before the members are destroyed.
    NotificationCenter::Default().RemoveObserver(this);
}

void PlainBubbleNode::Observe()
{
    NotificationCenter& centre = NotificationCenter::Default();
    centre.AddObserver(this, BubbleNotices::kOfferReleased, this, [this](const Notification&) {
        if (offer_)
            offer_->OfferWasReleasedWithData(RecordData());
    });
    // Only hides the bubble and starts the countdown in Update. A second notice during the wait
    // starts it again from 0.
    centre.AddObserver(this, BubbleNotices::kActivateOffer, this, [this](const Notification&) {
        hidden_ = true;
        activationTimer_ = 0.0;
    });
    centre.AddObserver(this, BubbleNotices::kCloseOffer, this, [this](const Notification&) {
        if (offer_)
            offer_->OfferWasClosedWithData(RecordData());
        RemoveFromScene();
    });
}

void PlainBubbleNode::RemoveFromScene()
{
    // Asks for removal once, however many notices arrive. Without a scene the flag stays clear, so
    // a later call can still succeed. The node must be owned by a shared_ptr, as the registered
    // factory makes it.
    if (removalQueued_ || !Scenegraph::HasSharedInstance())
        return;
    removalQueued_ = true;
    Scenegraph::SharedInstance().RemoveNode(shared_from_this());
}

void PlainBubbleNode::SetDirection(Point2f direction)
{
    const float length = std::hypot(direction.x, direction.y);
    // Keeps the old direction for a zero or non-finite vector; otherwise the stored length is 1,
    // so (3, 4) becomes (0.6, 0.8).
    if (length > 0.0f && std::isfinite(length))
        direction_ = {direction.x / length, direction.y / length};
}

void PlainBubbleNode::Update(double timestep, double nominalTimestepFactor)
{
    // While an activation waits, the state machine stands still. The delay adds up timesteps
    // rather than real time: 0.5 takes about 15 updates of 1/30 s.
    if (activationTimer_ >= 0.0) {
        activationTimer_ += timestep;
        if (activationTimer_ >= kActivationDelay) {
            // Cleared before the offer is called, so one countdown activates it once.
            activationTimer_ = -1.0;
            if (offer_) {
                BubbleLog("[OffersGUI] the bubble of offer %s was tapped: the offer opens",
                          offer_->Identifier().c_str());
                offer_->ActivateOfferWithData(RecordData());
            }
            RemoveFromScene();
        }
        return;
    }
    machine_.UpdateState(timestep, nominalTimestepFactor);
}

void PlainBubbleNode::Draw(const float* projection, bool projectionChanged)
{
    const std::optional<std::string>& state = machine_.CurrentState();
    if (hidden_ || !state || *state == "introdelay" || *state == "pop")
        return;
    // Both pictures are premultiplied, hence GL_ONE for the source. The icon comes first so that
    // the translucent ring blends over it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (icon_) {
        // Derived from the diameter, not from scale_, so SetScale resizes only the ring. Diameter
        // 128 with icon scale 0.65 gives 31.2. The icon also stays upright while the ring turns.
        const float iconHalf = diameter_ * 0.5f * iconScale_ * 0.75f;
        icon_->SetMatrix(Matrix4::TranslateScaleRotate({position_.x + iconOffset_.x, position_.y + iconOffset_.y},
                                                       {iconHalf, iconHalf}, 0.0f));
        icon_->SetAlphaMultiplier(alpha_);
        icon_->Draw(projection, projectionChanged);
    }
    if (ring_) {
        ring_->SetMatrix(Matrix4::TranslateScaleRotate(position_, scale_, rotation_.x));
        ring_->SetAlphaMultiplier(alpha_);
        ring_->Draw(projection, projectionChanged);
    }
}

void PlainBubbleNode::Shutdown()
{
    // The sprites are kept, not reset, so a repeated shutdown reaches them again.
    machine_.Shutdown();
    if (ring_)
        ring_->Shutdown();
    if (icon_)
        icon_->Shutdown();
}

bool PlainBubbleNode::HitTestPoint(Point2f point) const
{
    // Flips y into the scene: on a 480-point screen a touch at y 100 is tested at 380. The
    // overload below takes scene points and must not flip.
    return std::hypot(point.x - position_.x, (gScreenHeight - point.y) - position_.y) <= Radius();
}

bool PlainBubbleNode::HitTestPoint(Point2f point, float radius) const
{
    return std::hypot(point.x - position_.x, point.y - position_.y) <= Radius() + radius;
}

void PlainBubbleNode::TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view)
{
    machine_.TouchesBegan(touches, view);
}

void PlainBubbleNode::TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view)
{
    machine_.TouchesEnded(touches, view);
}

void PlainBubbleNode::TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view)
{
    machine_.TouchesCancelled(touches, view);
}

void PlainBubbleNode::TouchesMoved(const BubbleTouchSet& touches, OpenGLView* view)
{
    machine_.TouchesMoved(touches, view);
}

void PlainBubbleNode::GestureRecognised(const BubbleGesture& gesture)
{
    machine_.GestureRecognised(gesture);
}

bool PlainBubbleNode::GestureShouldBegin(const BubbleGesture& gesture)
{
    return machine_.GestureShouldBegin(gesture);
}
