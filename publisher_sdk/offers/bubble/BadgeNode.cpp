/*
 * Draws a badge as two sprites, a background image with a line of text over it, and eases its
 * opacity, size and position towards target values. Messages change the text and the targets;
 * Update then moves the current values part of the way each time and, when a fade-out has
 * finished, asks the scene to remove the node. The screen size is shared by all badges and read
 * when a place is worked out.
 */
#include "publisher_sdk/offers/bubble/BadgeNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

float gScreenWidth = 320.0f;
float gScreenHeight = 480.0f;

}  // namespace

const SceneNodeClass BadgeNode::kClass("BadgeNodeOpenGLImpl", &SceneNode::kClass);

void BadgeNode::SetScreenSize(float width, float height)
{
    gScreenWidth = width;
    gScreenHeight = height;
}

void BadgeNode::Register()
{
    SceneNodeClassRegistry::Shared().Register<BadgeNode>();
}

Point2f BadgeNode::PlaceForCorner(uint32_t corner, size_t textLength)
{
    // The right-hand places shift left by 8 points for each character after the first. On a screen
    // 320 wide, 3 characters give w = 16 and x = 288, while one character, or none, gives x = 304.
    // The length is in bytes.
    const float w = 8.0f * float(std::max<size_t>(textLength, 1)) - 8.0f;
    switch (corner) {
    case 1: return {16.0f, 0.0f};
    case 2: return {16.0f, gScreenHeight - 16.0f};
    case 3: return {gScreenWidth - 16.0f - w, gScreenHeight - 16.0f};
    default: return {gScreenWidth - 16.0f - w, 0.0f};
    }
}

BadgeNode::BadgeNode(const BubbleDictionary& data)
{
    scale_ = Point2f{16, 16};
    if (data.is_object() && data.contains("text") && data["text"].is_string())
        textString_ = data["text"].get<std::string>();
    const double corner = DictionaryNumber(data, "corner", 0.0);
    // Fractions are cut off, so 2.5 gives corner 2; a value outside 0 to 3 falls back to corner 0.
    corner_ = corner >= 0.0 && corner <= 3.0 ? uint32_t(corner) : 0u;
    position_ = targetPosition_ = PlaceForCorner(corner_, textString_.size());
    badgeSprite_ = Sprite::WithImageFile("badge", "badge.png");
    MakeTextSprite();
    UpdateMatrices();
}

BadgeNode::~BadgeNode()
{
    Shutdown();
}

void BadgeNode::MakeTextSprite()
{
    badgeTextSprite_ = Sprite::WithString(textString_, textString_, 32.0f, 32.0f, 1, std::nullopt, 34.0f,
                                          BubbleColour{1, 1, 1, 1}, BubbleColour{0, 0, 1, 0});
}

void BadgeNode::ProcessMessage(const BubbleDictionary& message)
{
    const std::optional<std::string> identifier = DictionaryString(message, "identifier");
    if (identifier == "update" && message.contains("text") && message["text"].is_string()) {
        if (badgeTextSprite_)
            badgeTextSprite_->Shutdown();
        textString_ = message["text"].get<std::string>();
        MakeTextSprite();
        const float n = float(textString_.size());
        targetScale_ = Point2f{8.0f * n + 8.0f, 16.0f};
        targetPosition_ = PlaceForCorner(corner_, textString_.size());
    } else if (identifier == "shutdown") {
        targetAlphaMultiplier_ = 0.0f;
        shutdownWhenTargetAlphaMultiplierReached_ = true;
    }
}

void BadgeNode::Update(double /*timestep*/, double nominalTimestepFactor)
{
    const float f = float(nominalTimestepFactor);
    UpdateMatrices();
    const float gap = targetAlphaMultiplier_ - alphaMultiplier_;
    // At a factor of 1 each update closes 40% of the gap, so a fade-in runs 0, 0.4, 0.64 and so
    // on. Within 0.001 of the target the fade counts as finished, and only then may a badge told
    // to shut down leave.
    if (std::fabs(gap) > 0.001f) {
        alphaMultiplier_ = std::clamp(alphaMultiplier_ + gap * 0.4f * f, 0.0f, 1.0f);
    } else if (shutdownWhenTargetAlphaMultiplierReached_ && !removalQueued_) {
        // The flag makes the removal request happen once, even if further updates arrive before
        // the node is gone.
        removalQueued_ = true;
        Scenegraph::SharedInstance().RemoveNode(shared_from_this());
    }
    const auto ease = [f](float& s, float target) {
        // At a factor of 1, growing from 16 to 32 gives 27.2, then 30.56. The upper bound is the
        // target itself, which is why a smaller target is reached in one step.
        if (std::fabs(target - s) > 0.001f)
            s = std::min(std::max(s + (target - s) * 0.7f * f, 0.0f), target);
    };
    ease(scale_.x, targetScale_.x);
    ease(scale_.y, targetScale_.y);
    const auto move = [f](float& p, float target) {
        if (std::fabs(target - p) > 0.001f)
            p += (target - p) * 0.7f * f;
    };
    move(position_.x, targetPosition_.x);
    move(position_.y, targetPosition_.y);
}

void BadgeNode::UpdateMatrices()
{
    if (badgeSprite_) {
        badgeSprite_->SetMatrix(Matrix4::TranslateScaleRotate(position_, scale_, 0.0f));
        badgeSprite_->SetAlphaMultiplier(alphaMultiplier_);
    }
    if (badgeTextSprite_) {
        // The text keeps a fixed scale, so the lettering does not stretch while the background
        // grows.
        badgeTextSprite_->SetMatrix(
            Matrix4::TranslateScaleRotate(Point2f{position_.x, position_.y + 1.0f}, Point2f{8.0f, 8.0f}, 0.0f));
        badgeTextSprite_->SetAlphaMultiplier(alphaMultiplier_);
    }
}

void BadgeNode::Draw(const float* projection, bool projectionChanged)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (badgeSprite_)
        badgeSprite_->Draw(projection, projectionChanged);
    if (badgeTextSprite_)
        badgeTextSprite_->Draw(projection, projectionChanged);
}

void BadgeNode::Shutdown()
{
    if (badgeSprite_)
        badgeSprite_->Shutdown();
    if (badgeTextSprite_)
        badgeTextSprite_->Shutdown();
}

void ShowBadge(Scenegraph& scene, const BubbleDictionary& badge)
{
    scene.CreateNodeOfClass(BadgeNode::kClass.Name(), true, badge);
}

void RemoveBadge(Scenegraph& scene)
{
    // Both steps are needed: the message reaches badges already in the scene, the withdrawal those
    // still waiting to be created.
    if (scene.NumberOfNodesInSceneOfType(BadgeNode::kClass) > 0)
        scene.SendMessageToNodesOfType(BadgeNode::kClass, {{"identifier", "shutdown"}});
    scene.RemoveNodesToBeCreatedOfType(BadgeNode::kClass);
}
