/*
 * Runs one offer's bubble from a settings dictionary: its place, sprites, behaviours, states and
 * notifications. Each Update takes over newly arrived offer images, runs the behaviours and then
 * the state machine, and writes the resulting matrices to the sprites that Draw blends. An
 * activation notice drops the sprites at once, and Update counts out a delay before it tells the
 * offer and queues the node's removal. Images may arrive on another thread, so they wait under
 * arrivedLock_ until the next Update. Positions have y pointing up, while touches come with y
 * pointing down.
 */
#include "publisher_sdk/offers/bubble/BubbleNode.h"

#include "publisher_sdk/offers/bubble/BubbleBehaviours.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kDrawnBubbleSide = 128;

// Shared by all bubbles; each node notices a change by comparing it with its own statesScreen_ in
// Update.
float gScreenWidth = 320.0f;
float gScreenHeight = 480.0f;

// A flag given as a number or a boolean; the fallback otherwise.
bool DictionaryFlag(const BubbleDictionary& dictionary, const char* key, bool fallback)
{
    if (!dictionary.is_object())
        return fallback;
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return fallback;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number())
        return found->get<double>() != 0.0;
    return fallback;
}

// The bubble drawn when the theme has no picture: a translucent blue disc
// with a white rim and a highlight, premultiplied.
TextureImageRef DrawnBubblePicture()
{
    auto image = std::make_shared<TextureImage>();
    image->width = image->height = kDrawnBubbleSide;
    image->premultiplied = true;
    image->rgba.resize(size_t(kDrawnBubbleSide) * kDrawnBubbleSide * 4);
    const float half = kDrawnBubbleSide * 0.5f;
    for (int y = 0; y < kDrawnBubbleSide; ++y) {
        for (int x = 0; x < kDrawnBubbleSide; ++x) {
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            // Distance from the centre as a share of the half side, measured at the pixel's
            // middle. The corner pixel has dx = dy = -63.5, so r is about 1.40 and it stays
            // transparent.
            const float r = std::sqrt(dx * dx + dy * dy) / half;
            float colour[3] = {0.35f, 0.75f, 0.95f};
            float alpha = 0.0f;
            if (r <= 1.0f) {
                // Opacity rises from 0.25 in the middle to about 0.49 at r = 0.9, then jumps to
                // 0.95 for the rim.
                alpha = r > 0.9f ? 0.95f : 0.25f + 0.3f * r * r;
                // The highlight is a disc of radius 9.6 pixels centred 25.6 pixels from the middle
                // along both axes, towards the first row and column.
                if (r > 0.9f || std::hypot(dx + half * 0.4f, dy + half * 0.4f) < half * 0.15f)
                    colour[0] = colour[1] = colour[2] = 1.0f;
            }
            uint8_t* pixel = &image->rgba[(size_t(y) * kDrawnBubbleSide + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::lround(colour[c] * alpha * 255.0f));
            pixel[3] = uint8_t(std::lround(alpha * 255.0f));
        }
    }
    return image;
}

// The offer's decoded pixels as a texture image; premultiplied here so the
// upload takes them as they are.
TextureImageRef ToTextureImage(const OfferImageRef& source)
{
    auto image = std::make_shared<TextureImage>();
    image->width = source->width;
    image->height = source->height;
    image->rgba = source->rgba;
    for (size_t at = 0; at + 3 < image->rgba.size(); at += 4) {
        const uint32_t alpha = image->rgba[at + 3];
        // Adding 127 rounds to the nearest value instead of down: colour 100 at alpha 130 gives
        // 13127 / 255 = 51, where plain division would give 50.
        for (size_t c = 0; c < 3; ++c)
            image->rgba[at + c] = uint8_t((image->rgba[at + c] * alpha + 127) / 255);
    }
    image->premultiplied = true;
    return image;
}

// Translation x scaling x a turn about the vertical axis (the icon's flip).
Matrix4 TranslateScaleTurnY(Point2f position, Point2f scale, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix4 out;
    // At a quarter turn the cosine is 0, so the width vanishes and the icon is edge-on; beyond
    // that it is negative and the icon shows mirrored.
    out.m[0] = scale.x * c;
    out.m[2] = -s;
    out.m[5] = scale.y;
    out.m[8] = scale.x * s;
    out.m[10] = c;
    out.m[12] = position.x;
    out.m[13] = position.y;
    out.m[15] = 1.0f;
    return out;
}

}  // namespace

const SceneNodeClass BubbleNode::kClass("BubbleNodeOpenGLImpl", &FloatingBubbleOwner::kClass);

// --- the screen and the corners ------------------------------------------------------------------------------------

void BubbleNode::SetScreenSize(float width, float height)
{
    // Bubbles already made take the new edges at their next Update.
    gScreenWidth = width;
    gScreenHeight = height;
}

Point2f BubbleNode::ScreenSize()
{
    return Point2f{gScreenWidth, gScreenHeight};
}

Point2f BubbleNode::InitialPositionFromCorner(uint32_t corner, float d)
{
    // With y up, corner 0 is bottom right, 1 bottom left, 2 top left and 3 top right.
    // ReadPlacement passes the diameter as d, so the bubble starts wholly outside: on a 320 x 480
    // screen with d = 128, corner 0 gives (448, -128).
    switch (corner) {
    case 0: return {gScreenWidth + d, -d};
    case 1: return {-d, -d};
    case 2: return {-d, gScreenHeight + d};
    case 3: return {gScreenWidth + d, gScreenHeight + d};
    default: return {};
    }
}

Point2f BubbleNode::InitialDirectionFromCorner(uint32_t corner, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    // The signs turn an angle between 0 and 90 degrees inward from each corner: 45 degrees from
    // corner 0 gives about (-0.71, 0.71), left and up.
    switch (corner) {
    case 0: return {-c, s};
    case 1: return {c, s};
    case 2: return {c, -s};
    case 3: return {-c, -s};
    default: return {};
    }
}

Point2f BubbleNode::CornerTargetPosition(uint32_t corner, float o)
{
    // Corner 0 shares the default, so a bubble with kNoCorner still gets the bottom right target.
    switch (corner) {
    case 1: return {o, o};
    case 2: return {o, gScreenHeight - o};
    case 3: return {gScreenWidth - o, gScreenHeight - o};
    default: return {gScreenWidth - o, o};
    }
}

void BubbleNode::Register(OfferLookup lookup, bool drawnBubble)
{
    SceneNodeClassRegistry::Shared().Register(
        kClass,
        [lookup = std::move(lookup), drawnBubble](const BubbleDictionary& data) -> std::shared_ptr<SceneObject> {
            // A missing identifier or an empty lookup leaves the offer null; the bubble is still
            // made, just without an icon or offer callbacks.
            const std::optional<std::string> identifier = DictionaryString(data, "offerData");
            const OfferDataRef offer = identifier && lookup ? lookup(*identifier) : nullptr;
            if (!drawnBubble || !data.is_object())
                return std::make_shared<BubbleNode>(data, offer);
            // The settings are const, so a copy loses its picture keys; the constructor then draws
            // the bubble itself and makes no reflection.
            BubbleDictionary plain = data;
            plain.erase("image");
            plain.erase("reflection");
            return std::make_shared<BubbleNode>(plain, offer);
        });
}

BubbleNode::Placement BubbleNode::ReadPlacement(const BubbleDictionary& settings)
{
    const auto bounded = [&settings](const char* key, double fallback, double low, double high) {
        const double value = DictionaryNumber(settings, key, fallback);
        // NaN and infinity take the fallback, while finite values are clamped: a speed of 5000
        // becomes 1000, a speed of NaN becomes 30.
        return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
    };
    Placement placement;
    const double index = DictionaryNumber(settings, "index", 0.0);
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. NaN fails both comparisons and gives 0.
    placement.index = index >= 0.0 && index <= 4294967295.0 ? uint32_t(index) : 0u;
    placement.speed = float(bounded("speed", 30.0, 0.0, 1000.0));
    // Each factor is bounded, but their product can still pass the limit, so it is clamped again;
    // a size of 0 ends at kMinimumDiameter.
    placement.diameter =
        float(std::clamp(bounded("size", 128.0, 0.0, kMaximumDiameter) * bounded("sizeScaleFactor", 1.0, 0.0, 16.0),
                         double(kMinimumDiameter), double(kMaximumDiameter)));
    const double corner = DictionaryNumber(settings, "corner", 0.0);
    // Fractions are cut off, so 2.9 is corner 2; negative values, NaN and values from 4 up mean no
    // corner.
    placement.corner = corner >= 0.0 && corner < 4.0 ? uint32_t(corner) : kNoCorner;
    const float angle = float(bounded("releaseAngle", 45.0, -360.0, 360.0)) * kDegreesToRadians;
    placement.position = InitialPositionFromCorner(placement.corner, placement.diameter);
    placement.direction = InitialDirectionFromCorner(placement.corner, angle);
    placement.iconScaleFactor = float(bounded("iconScale", 0.65, 0.5, 1.0));
    placement.rotationRate = float(bounded("rotationRateZ", 0.0, -3600.0, 3600.0)) * kDegreesToRadians;
    placement.cornerTap = DictionaryFlag(settings, "tapToRelease", false);
    // This is the icon's resting half size times the offset factor. A diameter of 128 with the
    // defaults gives 64 x 0.65 = 41.6, so at corner 1 the icon's edges just meet the screen's
    // while the bubble reaches past them.
    const float inset = placement.diameter * 0.5f * placement.iconScaleFactor *
                        float(bounded("cornerOffsetScaleFactor", 1.0, 0.0, 4.0));
    placement.cornerTarget = CornerTargetPosition(placement.corner, inset);
    return placement;
}

// --- life ----------------------------------------------------------------------------------------------------------

BubbleNode::BubbleNode(const BubbleDictionary& settings, OfferDataRef offer) : offer_(std::move(offer))
{
    const float screenWidth = gScreenWidth, screenHeight = gScreenHeight;
    const Placement placement = ReadPlacement(settings);
    index_ = placement.index;
    targetSpeed_ = placement.speed;

    // The identifier and images must be in place before CreateIconSprite, which reads both.
    if (offer_) {
        offerId_ = offer_->Identifier();
        TakeOfferImages(offer_->OfferImages());
    }
    if (const auto image = DictionaryString(settings, "image"))
        bubbleSprite_ = Sprite::WithImageFile("glkbubble", *image);
    else
        bubbleSprite_ = Sprite::WithImageData("glkbubble.drawn", DrawnBubblePicture());
    if (DictionaryFlag(settings, "reflectionsEnabled", false)) {
        if (const auto reflection = DictionaryString(settings, "reflection"))
            bubbleSpriteReflection_ = Sprite::WithImageFile("glkbubblereflection", *reflection);
    }
    CreateIconSprite();

    diameter_ = placement.diameter;
    position_ = placement.position;
    direction_ = placement.direction;
    speed_ = targetSpeed_;
    const float radius = Radius();
    // Scales are half sizes, so the bubble picture's scale equals its radius.
    scale_ = Point2f{radius, radius};
    iconScaleFactor_ = placement.iconScaleFactor;
    iconScale_ = RestingIconScale();
    // Places the sprites now, so a Draw before the first Update does not use unset matrices.
    UpdateMatrices();

    AddBubbleStates(stateMachine_, *this, settings, placement.cornerTap, placement.cornerTarget, offerId_, screenWidth,
                    screenHeight);
    // Remembers the size the states were given; Update passes on a new size when this differs.
    statesScreen_ = Point2f{screenWidth, screenHeight};

    behaviours_.push_back(std::make_unique<BubbleRotationBehaviour>(placement.rotationRate));
    if (offer_) {
        // An offer without a transitionType passes an empty word and gets no icon behaviour. The
        // empty time list means animation frames last just 1 / playback rate.
        if (auto icon = MakeIconBehaviour(offer_->transitionType.value_or(""), *this, {}))
            behaviours_.push_back(std::move(icon));
    }
    Observe();
}

BubbleNode::~BubbleNode()
{
    // The observers captured this pointer, so they are removed before the node's members go.
    NotificationCenter::Default().RemoveObserver(this);
    ShutdownSprites();
}

void BubbleNode::Observe()
{
    NotificationCenter& centre = NotificationCenter::Default();
    centre.AddObserver(this, BubbleNotices::kActivateOffer, nullptr, [this](const Notification& notice) {
        if (!IsThis(notice.object) || ActivationPending())
            return;
        // Starts the count that Update carries on. With the sprites gone nothing is drawn during
        // the delay, and further notices are dropped above so that they do not restart it.
        activationTimer_ = 0.0;
        ShutdownSprites();
    });
    centre.AddObserver(this, BubbleNotices::kCloseOffer, nullptr, [this](const Notification& notice) {
        if (!IsThis(notice.object))
            return;
        if (offer_)
            offer_->OfferWasClosedWithData(RecordData());
        RemoveFromScene();
    });
    centre.AddObserver(this, kRemoveNode, nullptr, [this](const Notification& notice) {
        if (IsThis(notice.object))
            RemoveFromScene();
    });
    centre.AddObserver(this, BubbleNotices::kOfferReleased, nullptr, [this](const Notification& notice) {
        if (IsThis(notice.object) && offer_)
            offer_->OfferWasReleasedWithData(RecordData());
    });
    centre.AddObserver(this, OfferData::kImagesUpdatedNotification, nullptr, [this](const Notification& notice) {
        // This notice is matched by the identifier in its userInfo, not by its object as the
        // others are.
        if (!offer_ || !notice.userInfo.is_object() || !notice.userInfo.contains("image"))
            return;
        // The test for an empty offerId_ matters: a notice without an identifier reads as "" and
        // would otherwise match a bubble without one.
        if (DictionaryString(notice.userInfo, "identifier").value_or("") != offerId_ || offerId_.empty())
            return;
        // The records belong to the poster's thread: read them here, take them over in the update.
        std::vector<OfferImageRef> images = offer_->OfferImages();
        // The lock covers just the handover. A second notice before the next Update replaces the
        // waiting list, and TakeOfferImages skips the images already held.
        std::lock_guard<std::mutex> hold(arrivedLock_);
        arrivedImages_ = std::move(images);
        imagesArrived_ = true;
    });
}

bool BubbleNode::IsThis(const void* object) const
{
    // A base part of an object can have an address different from the whole object's, so a
    // poster's untyped pointer is compared with each form.
    return object && (object == static_cast<const FloatingBubbleOwner*>(this) ||
                      object == static_cast<const SceneNode*>(this) || object == static_cast<const void*>(this));
}

BubbleDictionary BubbleNode::RecordData() const
{
    // The icon index stays 0 under the animation behaviour, so there it does not tell which frame
    // was showing.
    return {{"index", index_}, {"iconIndex", iconIndex_}};
}

void BubbleNode::DeferredActivation()
{
    if (offer_) {
        // Where it burst, in the screen's points (y down).
        BubbleLog("[OffersGUI] the bubble of offer %s was tapped: the offer opens (burst at %.1f, %.1f)",
                  offerId_.c_str(), double(position_.x), double(gScreenHeight - position_.y));
        offer_->ActivateOfferWithData(RecordData());
    }
    RemoveFromScene();
}

void BubbleNode::Update(double timestep, double nominalTimestepFactor)
{
    {
        // Held through the conversion, so a notice cannot replace the list while it is being read.
        std::lock_guard<std::mutex> hold(arrivedLock_);
        if (imagesArrived_) {
            imagesArrived_ = false;
            if (TakeOfferImages(arrivedImages_))
                recreateIconSprite_ = true;
            arrivedImages_.clear();
        }
    }
    // While an activation is pending the sprites are gone, and rebuilding would bring the icon
    // back; the request stays set meanwhile.
    if (recreateIconSprite_ && !ActivationPending()) {
        DoRecreateIconSprite();
        recreateIconSprite_ = false;
    }
    // The host resized the view: the states bounce off the new edges.
    if (statesScreen_.x != gScreenWidth || statesScreen_.y != gScreenHeight) {
        statesScreen_ = Point2f{gScreenWidth, gScreenHeight};
        SetBubbleStatesScreenSize(stateMachine_, gScreenWidth, gScreenHeight);
    }
    // Behaviours and states change position, scale and rotation, so UpdateMatrices follows both;
    // run earlier, it would draw the bubble one step late.
    for (const auto& behaviour : behaviours_)
        behaviour->Update(timestep, nominalTimestepFactor, *this);
    stateMachine_.UpdateState(timestep, nominalTimestepFactor);
    UpdateMatrices();
    if (ActivationPending()) {
        activationTimer_ += timestep;
        // The timer keeps growing after the delay, so removalQueued_ stops a later Update from
        // opening the offer again.
        if (activationTimer_ >= kActivationDelay && !removalQueued_)
            DeferredActivation();
    }
}

void BubbleNode::Draw(const float* projection, bool projectionChanged)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (iconSprite_)
        iconSprite_->Draw(projection, projectionChanged);
    // A screen blend: the source is added to the background times (1 - source colour). Source 0.5
    // over 0.5 gives 0.75, and black leaves the background as it was, so the bubble lies over the
    // icon like glass.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    if (bubbleSprite_)
        bubbleSprite_->Draw(projection, projectionChanged);
    if (bubbleSpriteReflection_)
        bubbleSpriteReflection_->Draw(projection, projectionChanged);
}

void BubbleNode::Shutdown()
{
    stateMachine_.Shutdown();
    ShutdownSprites();
}

void BubbleNode::ShutdownSprites()
{
    // The null tests allow repeated calls: activation, Shutdown and the destructor may each come
    // here for the same node.
    if (bubbleSprite_)
        bubbleSprite_->Shutdown();
    if (bubbleSpriteReflection_)
        bubbleSpriteReflection_->Shutdown();
    if (iconSprite_)
        iconSprite_->Shutdown();
    bubbleSprite_.reset();
    bubbleSpriteReflection_.reset();
    iconSprite_.reset();
    iconIsArray_ = false;
}

void BubbleNode::RemoveFromScene()
{
    // Closing, activation and the remove notice can all ask for removal; the flag lets one request
    // through.
    if (removalQueued_)
        return;
    removalQueued_ = true;
    // shared_from_this needs a shared_ptr that owns the node, so this must not be reached from the
    // constructor or the destructor.
    Scenegraph::SharedInstance().RemoveNode(shared_from_this());
}

// --- the icon ------------------------------------------------------------------------------------------------------

bool BubbleNode::TakeOfferImages(const std::vector<OfferImageRef>& images)
{
    bool added = false;
    for (const OfferImageRef& image : images) {
        // Skips null images, empty sizes and buffers shorter than width x height x 4 bytes. The
        // factors are widened to size_t first so that the product does not overflow int.
        if (!image || image->width <= 0 || image->height <= 0 ||
            image->rgba.size() < size_t(image->width) * size_t(image->height) * 4)
            continue;
        // Compared by reference, not by pixels: the same image again is skipped, while a newly
        // decoded copy counts as new.
        if (std::find(imageSources_.begin(), imageSources_.end(), image) != imageSources_.end())
            continue;
        imageSources_.push_back(image);
        imageData_.push_back(ToTextureImage(image));
        added = true;
    }
    return added;
}

void BubbleNode::CreateIconSprite()
{
    iconIsArray_ = false;
    // No image leaves the sprite null and Draw skips it, one makes a plain sprite, and two or more
    // make an array that transitions can work on.
    if (imageData_.size() < 2) {
        iconSprite_ = imageData_.empty() ? nullptr : Sprite::WithImageData(offerId_, imageData_.front());
    } else {
        iconSprite_ = SpriteArray::WithImages(offerId_, imageData_);
        iconIsArray_ = iconSprite_ != nullptr;
    }
    // A rebuilt icon must take the current opacity, or it would stand out from a bubble that is
    // partly faded.
    if (iconSprite_)
        iconSprite_->SetAlphaMultiplier(alphaMultiplier_);
}

void BubbleNode::DoRecreateIconSprite()
{
    // An array takes the longer list in place. A plain or missing sprite is replaced instead,
    // which is how an icon turns into an array when its second image arrives.
    if (SpriteArray* array = IconSpriteArray()) {
        array->UpdateWithImages(imageData_);
        return;
    }
    if (iconSprite_)
        iconSprite_->Shutdown();
    CreateIconSprite();
}

bool BubbleNode::HasSingleImageIcon() const
{
    return iconSprite_ && !iconIsArray_;
}

SpriteArray* BubbleNode::IconSpriteArray() const
{
    // The cast holds because iconIsArray_ is set just where CreateIconSprite stored a SpriteArray,
    // and is cleared when the sprites are dropped.
    return iconIsArray_ ? static_cast<SpriteArray*>(iconSprite_.get()) : nullptr;
}

Point2f BubbleNode::RestingIconScale() const
{
    const float rest = Radius() * iconScaleFactor_;
    return Point2f{rest, rest};
}

void BubbleNode::SetAlphaMultiplier(float alpha)
{
    // Kept as well as passed on, so that CreateIconSprite can give it to an icon made later.
    alphaMultiplier_ = alpha;
    if (iconSprite_)
        iconSprite_->SetAlphaMultiplier(alpha);
    if (bubbleSprite_)
        bubbleSprite_->SetAlphaMultiplier(alpha);
    if (bubbleSpriteReflection_)
        bubbleSpriteReflection_->SetAlphaMultiplier(alpha);
}

void BubbleNode::UpdateMatrices()
{
    // The reflection gets angle 0 and stays upright while the bubble picture under it turns.
    if (bubbleSpriteReflection_)
        bubbleSpriteReflection_->SetMatrix(Matrix4::TranslateScaleRotate(position_, scale_, 0.0f));
    if (bubbleSprite_)
        bubbleSprite_->SetMatrix(Matrix4::TranslateScaleRotate(position_, scale_, rotation_.x));
    // The icon follows the bubble with its own offset, scale and turn, so transitions change it
    // without touching the bubble picture.
    if (iconSprite_)
        iconSprite_->SetMatrix(TranslateScaleTurnY(Point2f{position_.x + iconOffset_.x, position_.y + iconOffset_.y},
                                                   iconScale_, iconRotation_.y));
}

// --- place and touches ---------------------------------------------------------------------------------------------

void BubbleNode::SetDirection(Point2f direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Written as a negated test so that NaN is refused too. A zero or non-finite vector keeps the
    // old direction; otherwise the result has length 1, as (3, 4) becomes (0.6, 0.8).
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    direction_ = Point2f{direction.x / length, direction.y / length};
}

bool BubbleNode::HitTestPoint(Point2f point) const
{
    const float dx = position_.x - point.x;
    // Turns the scene's upward y into the touch's downward one: on a screen 480 high, a bubble at
    // y = 400 is hit around y = 80. Squared distances spare the square root, and the rim itself
    // counts as a hit.
    const float dy = (gScreenHeight - position_.y) - point.y;
    const float radius = Radius();
    return dx * dx + dy * dy <= radius * radius;
}

bool BubbleNode::HitTestPoint(Point2f point, float radius) const
{
    const float dx = position_.x - point.x;
    // Unlike the touch test above, this point is in scene coordinates, so y is not turned over. It
    // tests two circles for contact: radii 10 and 64 meet at a distance of 74 or less.
    const float dy = position_.y - point.y;
    const float reach = radius + Radius();
    return dx * dx + dy * dy <= reach * reach;
}

void BubbleNode::TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view)
{
    // The node makes no hit test of its own here; touches and gestures go straight to the state
    // machine, which decides what they do.
    stateMachine_.TouchesBegan(touches, view);
}

void BubbleNode::TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view)
{
    stateMachine_.TouchesEnded(touches, view);
}

void BubbleNode::TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view)
{
    stateMachine_.TouchesCancelled(touches, view);
}

void BubbleNode::TouchesMoved(const BubbleTouchSet& touches, OpenGLView* view)
{
    stateMachine_.TouchesMoved(touches, view);
}

void BubbleNode::GestureRecognised(const BubbleGesture& gesture)
{
    stateMachine_.GestureRecognised(gesture);
}

bool BubbleNode::GestureShouldBegin(const BubbleGesture& gesture)
{
    // The answer is the state machine's alone, so a change to which gestures may begin belongs in
    // the states.
    return stateMachine_.GestureShouldBegin(gesture);
}

bool BubbleNode::GestureShouldReceiveTouch(const BubbleGesture& gesture, const BubbleTouch& touch)
{
    return stateMachine_.GestureShouldReceiveTouch(gesture, touch);
}

bool BubbleNode::GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other)
{
    return stateMachine_.GestureShouldRecognizeSimultaneously(gesture, other);
}
