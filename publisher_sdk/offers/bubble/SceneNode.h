#pragma once
// The contracts of the bubble scene's participants.
//
// SceneObject is anything the scene can make by class name; SceneNodeClass
// describes a class (its name and base), so the scene can ask "is this node
// of that class or derived from it" and find a class by name.
// SceneNodeClassRegistry maps class names to factories; the node classes
// that are created through the scene's creation queue add themselves to it.
//
// SceneNode is one node of the scene: the required geometry and collision
// properties, and optional operations whose defaults do nothing (update,
// draw, message, shutdown, touches) or give the neutral answer (gesture
// questions). A node's shutdown may be called more than once.
//
// Every operation runs on the thread that drives the update loop
// (OpenGLViewController); the registry is filled before the loop starts.

#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class SceneNodeClass {
public:
    constexpr SceneNodeClass(const char* name, const SceneNodeClass* base) : name_(name), base_(base) {}
    const char* Name() const { return name_; }
    const SceneNodeClass* Base() const { return base_; }
    // This class or one of its bases is other.
    bool IsKindOf(const SceneNodeClass& other) const;

private:
    const char* name_;
    const SceneNodeClass* base_;
};

class SceneObject {
public:
    static const SceneNodeClass kClass;
    virtual ~SceneObject() = default;
    virtual const SceneNodeClass& Class() const { return kClass; }
    bool IsKindOf(const SceneNodeClass& other) const { return Class().IsKindOf(other); }
};

class SceneNode : public SceneObject {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }

    // --- required -------------------------------------------------------------------
    virtual bool HitTestPoint(Point2f point) const = 0;
    // Whether a circle of that radius at the point touches the node.
    virtual bool HitTestPoint(Point2f point, float radius) const = 0;
    virtual void SetPosition(Point2f position) = 0;
    virtual Point2f Position() const = 0;
    virtual void SetDirection(Point2f direction) = 0;
    virtual Point2f Direction() const = 0;
    virtual void SetSpeed(float speed) = 0;
    virtual float Speed() const = 0;
    virtual Point2f Velocity() const = 0;
    virtual void SetScale(Point2f scale) = 0;
    virtual Point2f Scale() const = 0;
    virtual void SetRotation(Point2f rotation) = 0;
    virtual Point2f Rotation() const = 0;
    virtual float Radius() const = 0;
    virtual void SetCollisionEnabled(bool enabled) = 0;
    virtual bool CollisionEnabled() const = 0;
    virtual void SetAllowCollisionChanges(bool allow) = 0;
    virtual bool AllowCollisionChanges() const = 0;
    virtual void SetAlphaMultiplier(float alpha) = 0;
    virtual float AlphaMultiplier() const = 0;

    // --- optional -------------------------------------------------------------------
    // Releases GL and audio resources; called when the node leaves the scene
    // (possibly twice).
    virtual void Shutdown() {}
    virtual void ProcessMessage(const BubbleDictionary& /*message*/) {}
    virtual void Update(double /*timestep*/, double /*nominalTimestepFactor*/) {}
    virtual void Draw(const float* /*projection*/, bool /*projectionChanged*/) {}
    virtual void TouchesBegan(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/) {}
    virtual void TouchesEnded(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/) {}
    virtual void TouchesCancelled(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/) {}
    virtual void TouchesMoved(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/) {}
    virtual void GestureRecognised(const BubbleGesture& /*gesture*/) {}
    virtual bool GestureShouldBegin(const BubbleGesture& /*gesture*/) { return true; }
    virtual bool GestureShouldReceiveTouch(const BubbleGesture& /*gesture*/, const BubbleTouch& /*touch*/)
    {
        return true;
    }
    virtual bool GestureShouldRecognizeSimultaneously(const BubbleGesture& /*gesture*/, const BubbleGesture& /*other*/)
    {
        return false;
    }
};

using SceneNodeRef = std::shared_ptr<SceneNode>;

// A node that keeps its place and motion as they are set (position,
// direction, speed, scale, rotation) and does not move by itself: its
// velocity is zero unless a node that moves says otherwise.
class PlacedSceneNode : public SceneNode {
public:
    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    void SetDirection(Point2f direction) override { direction_ = direction; }
    Point2f Direction() const override { return direction_; }
    void SetSpeed(float speed) override { speed_ = speed; }
    float Speed() const override { return speed_; }
    Point2f Velocity() const override { return Point2f{}; }
    void SetScale(Point2f scale) override { scale_ = scale; }
    Point2f Scale() const override { return scale_; }
    void SetRotation(Point2f rotation) override { rotation_ = rotation; }
    Point2f Rotation() const override { return rotation_; }

protected:
    Point2f position_, direction_, scale_, rotation_;
    float speed_ = 0.0f;
};

// Class names to classes and factories. A factory takes the initialisation
// data (null when absent).
class SceneNodeClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<SceneObject>(const BubbleDictionary& data)>;

    static SceneNodeClassRegistry& Shared();

    // Replaces an entry of the same name.
    void Register(const SceneNodeClass& nodeClass, Factory factory);
    template <class T>
    void Register()
    {
        Register(T::kClass, [](const BubbleDictionary& data) { return std::make_shared<T>(data); });
    }
    // Null for an unknown name.
    const SceneNodeClass* FindClass(const std::string& name) const;
    // Null for an unknown name.
    std::shared_ptr<SceneObject> Create(const std::string& name, const BubbleDictionary& data) const;

private:
    struct Entry {
        const SceneNodeClass* nodeClass;
        Factory factory;
    };
    std::map<std::string, Entry> entries_;
};
