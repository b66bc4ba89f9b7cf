#pragma once
// Helpers of the bubble scene tests: a probe node that writes what happens
// to it into a shared log, and a headless GL view current on the test thread
// with a theme bundle of generated pictures in a scratch folder.

#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/bubble/SceneNode.h"

#include "engine/core/files/TestSupport.h"
#include "platform/gl/GLView.h"

#include <memory>
#include <string>
#include <vector>

namespace bubbletest {

using Log = std::vector<std::string>;

// A round node of radius 10 that logs "<name> <event>" for update, draw,
// message and shutdown, and hits points within its radius.
class ProbeNode : public PlacedSceneNode {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }

    explicit ProbeNode(const BubbleDictionary& data);
    ProbeNode(std::string name, Log* log, Point2f position = {});

    bool HitTestPoint(Point2f point) const override;
    bool HitTestPoint(Point2f point, float radius) const override;
    Point2f Velocity() const override { return Point2f{direction_.x * speed_, direction_.y * speed_}; }
    float Radius() const override { return 10.0f; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    void SetAlphaMultiplier(float alpha) override { alpha_ = alpha; }
    float AlphaMultiplier() const override { return alpha_; }

    void Shutdown() override;
    void ProcessMessage(const BubbleDictionary& message) override;
    void Update(double timestep, double factor) override;
    void Draw(const float* projection, bool changed) override;

    const std::string& Name() const { return name_; }
    // Where nodes made by name (their data's "name") write.
    static Log* sCreatedLog;

private:
    void Write(const std::string& event) const;

    std::string name_;
    Log* log_ = nullptr;
    float alpha_ = 1.0f;
    bool collisionEnabled_ = true;
    bool allowCollisionChanges_ = false;
};

// Derived from ProbeNode.
class ProbeChild : public ProbeNode {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }
    using ProbeNode::ProbeNode;
};

// Registered by name but no scene node.
class NotANode : public SceneObject {
public:
    explicit NotANode(const BubbleDictionary& /*data*/) {}
};

// Registers the three probe classes.
void RegisterProbeClasses();

// A headless view current on the calling thread, and a theme "testtheme"
// in a scratch resource folder, active in the theme registry.
class GLFixture {
public:
    GLFixture(int width, int height);
    ~GLFixture();
    GLView& View() { return *view_; }
    // Writes a PNG into the theme's images folder.
    void WriteImage(const std::string& file, int width, int height, const std::vector<uint32_t>& abgrPixels) const;
    // Writes a file into the theme (folders made).
    void WriteThemeFile(const std::string& relative, const std::string& bytes) const;
    // Rewrites the theme's Info.json with these capabilities and activates it again.
    void SetCapabilities(const std::vector<std::string>& capabilities);
    std::string ThemePath() const;
    const std::string& LastError() const { return error_; }

private:
    testsupport::ScratchFolder scratch_;
    std::unique_ptr<GLView> view_;
    std::string error_;
};

// An 8 x 8 offer image of one straight RGBA colour (0xAABBGGRR).
OfferImageRef SolidOfferImage(uint32_t abgr);
// An offer "identifier" of that transition type with one image per colour.
OfferDataRef MakeOffer(const std::string& identifier, const std::string& transitionType,
                       const std::vector<uint32_t>& colours);

// A 16-bit mono PCM WAV of that many samples at 8000 Hz.
std::string MakeWave(size_t samples);

}  // namespace bubbletest
