#pragma once
// The counter badge shown in a corner while a bubble waits there: the
// theme's "badge.png" with a line of text, fading in, growing to fit its
// text (a smaller size is taken at once), and fading out and leaving the
// scene after a "shutdown" message. It never hits or collides. Made by name
// ("BadgeNodeOpenGLImpl") from {"text", "corner"}; messages are
// {"identifier": "update", "text"} and {"identifier": "shutdown"}.
//
// ShowBadge and RemoveBadge are how the GUI asks for it: a badge asked for
// and removed before the scene's next update never appears (its creation
// request is withdrawn), where a message alone would miss it.
//
// The update loop's thread.

#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/Sprite.h"

class BadgeNode : public PlacedSceneNode, public std::enable_shared_from_this<BadgeNode> {
public:
    static const SceneNodeClass kClass;  // "BadgeNodeOpenGLImpl"
    const SceneNodeClass& Class() const override { return kClass; }

    // The screen in the current orientation, in points (the view controller sets it).
    static void SetScreenSize(float width, float height);
    // Registers the class for creation by name.
    static void Register();
    // Where a badge of that text sits for its corner (0 bottom right, 1 bottom
    // left, 2 top left, 3 top right).
    static Point2f PlaceForCorner(uint32_t corner, size_t textLength);

    explicit BadgeNode(const BubbleDictionary& data);
    ~BadgeNode() override;

    void ProcessMessage(const BubbleDictionary& message) override;
    void Update(double timestep, double nominalTimestepFactor) override;
    void Draw(const float* projection, bool projectionChanged) override;
    void Shutdown() override;

    bool HitTestPoint(Point2f) const override { return false; }
    bool HitTestPoint(Point2f, float) const override { return false; }
    float Radius() const override { return 0.0f; }
    void SetCollisionEnabled(bool) override {}
    bool CollisionEnabled() const override { return false; }
    void SetAllowCollisionChanges(bool) override {}
    bool AllowCollisionChanges() const override { return false; }
    void SetAlphaMultiplier(float alpha) override { alphaMultiplier_ = alpha; }
    float AlphaMultiplier() const override { return alphaMultiplier_; }

    const std::string& Text() const { return textString_; }
    Point2f TargetScale() const { return targetScale_; }
    Point2f TargetPosition() const { return targetPosition_; }

private:
    void MakeTextSprite();
    void UpdateMatrices();

    std::string textString_ = "text";
    uint32_t corner_ = 0;
    Point2f targetPosition_;
    Point2f targetScale_{16, 16};
    float alphaMultiplier_ = 0.0f;
    float targetAlphaMultiplier_ = 1.0f;
    bool shutdownWhenTargetAlphaMultiplierReached_ = false;
    bool removalQueued_ = false;
    std::unique_ptr<Sprite> badgeSprite_;
    std::unique_ptr<Sprite> badgeTextSprite_;
};

// Asks the scene for a new badge on the top layer.
void ShowBadge(Scenegraph& scene, const BubbleDictionary& badge);
// Fades the badge out, or withdraws the one still waiting to be made.
void RemoveBadge(Scenegraph& scene);
