#pragma once
// The bubble scene: an ordered list of nodes (index 0 is drawn first, at the
// back) and four queues that let nodes and GUI code change the scene while it
// is being walked. Creations, additions and removals take effect at the
// start of the next Update, after the messages queued before it were
// delivered to the nodes then in the scene; then every node is updated in
// scene order. Nothing here reports errors: malformed requests are dropped.
//
// One shared scene at a time (SharedInstance, created under a lock;
// ReleaseInstance shuts it down). The scene is driven from the update loop's
// thread. The queues have a lock of their own, so an audio player's callback
// on the main thread may queue a removal while the loop runs on its own
// thread; the node list itself is touched only by the loop's thread.

#include "publisher_sdk/offers/bubble/SceneNode.h"

#include <mutex>
#include <vector>

class Scenegraph {
public:
    struct CreationRequest {
        std::string className;
        bool top = false;
        BubbleDictionary data;  // null: no data
    };
    struct MessageRecord {
        std::string className;
        const SceneNodeClass* nodeClass = nullptr;  // when sent by class; else found by name
        BubbleDictionary message;                   // null: no payload
    };

    static Scenegraph& SharedInstance();
    static void ReleaseInstance();
    static bool HasSharedInstance();

    Scenegraph() = default;
    ~Scenegraph();
    Scenegraph(const Scenegraph&) = delete;
    Scenegraph& operator=(const Scenegraph&) = delete;

    // --- queueing (the loop's thread; also safe from others) ---------------------------
    // A node of the registered class name, made at the next update: on the top
    // layer it goes in front of all others, otherwise behind all others.
    void CreateNodeOfClass(const std::string& className, bool onTopLayer, const BubbleDictionary& data);
    void AddNode(const SceneNodeRef& node);
    void RemoveNode(const SceneNodeRef& node);
    void RemoveAllNodesOfType(const SceneNodeClass& nodeClass);
    void SendMessageToNodesOfType(const SceneNodeClass& nodeClass, const BubbleDictionary& message);
    // A raw record, as a caller that only knows the class name sends it.
    void SendMessage(MessageRecord record);

    // --- the loop's thread -----------------------------------------------------------
    // Delivers messages, carries out the queues, updates every node.
    void Update(double timestep, double nominalTimestepFactor);
    void Draw(const float* projection, bool projectionChanged);
    // The first node (from the back) that the point hits.
    SceneNodeRef PointCollision(Point2f point) const;
    // The first other node with collision enabled that a circle of the node's
    // radius at its position touches.
    SceneNodeRef NodeCollision(const SceneNodeRef& node) const { return NodeCollision(node.get()); }
    SceneNodeRef NodeCollision(const SceneNode* node) const;

    void ProcessMessageQueue();
    void UpdateGraphState();
    // At once: every node gets Shutdown and the scene is emptied.
    void RemoveAllNodes();
    void RemoveAllNodesToBeCreated();
    // Withdraws the creation requests naming exactly that class.
    void RemoveNodesToBeCreatedOfType(const SceneNodeClass& nodeClass);
    void RemoveAllNodesToBeAdded();
    // Carries out the removal queue at once.
    void RemoveAllNodesToBeRemoved();
    // Empties the scene and the three node queues (messages stay).
    void Shutdown();

    // --- queries -----------------------------------------------------------------------
    size_t NumberOfNodesInScene() const { return nodes_.size(); }
    // In the scene and in the add queue (creation requests are not counted).
    size_t NumberOfNodesInSceneOfType(const SceneNodeClass& nodeClass) const;
    size_t NumberOfNodesToBeCreated() const;
    // Requests naming exactly that class.
    size_t NumberOfNodesToBeCreatedOfType(const SceneNodeClass& nodeClass) const;
    size_t NumberOfNodesToBeAddedToScene() const;
    size_t NumberOfNodesToBeAddedToSceneOfType(const SceneNodeClass& nodeClass) const;
    size_t NumberOfNodesToBeRemovedFromScene() const;
    const std::vector<SceneNodeRef>& Nodes() const { return nodes_; }

private:
    std::vector<SceneNodeRef> nodes_;
    mutable std::mutex queueLock_;
    std::vector<CreationRequest> createNodes_;
    std::vector<SceneNodeRef> addNodes_;
    std::vector<SceneNodeRef> removeNodes_;
    std::vector<MessageRecord> messages_;
};
