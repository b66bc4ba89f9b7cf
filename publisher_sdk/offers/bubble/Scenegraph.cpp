/*
 * Turns requests to change the bubble scene into changes at one fixed point of each frame.
 * Requests wait in vectors guarded by queueLock_; Update swaps them out, delivers messages first,
 * then applies creations, additions and removals to nodes_, and last updates the nodes. Node
 * callbacks run with the lock released, because a node may queue more work and std::mutex can't be
 * locked twice by one thread. Walks that call into nodes mostly use a copy of the list, which also
 * keeps the nodes alive until the walk ends.
 */
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include <algorithm>

namespace {

std::mutex gSharedLock;
std::unique_ptr<Scenegraph> gShared;

}  // namespace

// The lock covers the creation and the pointer, not the use of the scene: the returned reference
// is good only until ReleaseInstance.
Scenegraph& Scenegraph::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared)
        gShared = std::make_unique<Scenegraph>();
    return *gShared;
}

void Scenegraph::ReleaseInstance()
{
    std::unique_ptr<Scenegraph> released;
    {
        std::lock_guard<std::mutex> guard(gSharedLock);
        released = std::move(gShared);
    }
    // The destructor shuts the scene down outside the class lock: a node's
    // shutdown may ask for the shared scene (it then gets a fresh one).
    released.reset();
}

bool Scenegraph::HasSharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    return gShared != nullptr;
}

Scenegraph::~Scenegraph()
{
    Shutdown();
}

void Scenegraph::CreateNodeOfClass(const std::string& className, bool onTopLayer, const BubbleDictionary& data)
{
    std::lock_guard<std::mutex> guard(queueLock_);
    createNodes_.push_back(CreationRequest{className, onTopLayer, data});
}

void Scenegraph::AddNode(const SceneNodeRef& node)
{
    if (!node)
        return;
    std::lock_guard<std::mutex> guard(queueLock_);
    addNodes_.push_back(node);
}

void Scenegraph::RemoveNode(const SceneNodeRef& node)
{
    if (!node)
        return;
    std::lock_guard<std::mutex> guard(queueLock_);
    removeNodes_.push_back(node);
}

// Only nodes already in the list are matched; those waiting in addNodes_ are left alone. The nodes
// stay in the scene until the removal queue is carried out.
void Scenegraph::RemoveAllNodesOfType(const SceneNodeClass& nodeClass)
{
    std::lock_guard<std::mutex> guard(queueLock_);
    for (const SceneNodeRef& node : nodes_) {
        if (node->IsKindOf(nodeClass))
            removeNodes_.push_back(node);
    }
}

void Scenegraph::SendMessageToNodesOfType(const SceneNodeClass& nodeClass, const BubbleDictionary& message)
{
    // The record keeps the address of the class, so the class object must live until the message
    // is delivered.
    SendMessage(MessageRecord{nodeClass.Name(), &nodeClass, message});
}

void Scenegraph::SendMessage(MessageRecord record)
{
    std::lock_guard<std::mutex> guard(queueLock_);
    messages_.push_back(std::move(record));
}

void Scenegraph::Update(double timestep, double nominalTimestepFactor)
{
    ProcessMessageQueue();
    UpdateGraphState();
    // Nodes queue changes while they update; the list is walked as it stood.
    const std::vector<SceneNodeRef> walked = nodes_;
    for (const SceneNodeRef& node : walked)
        node->Update(timestep, nominalTimestepFactor);
}

// Messages sent by a node while it handles one land in the emptied queue and wait for the next
// call. Scene changes it queues are applied in the same Update, since UpdateGraphState runs
// afterwards.
void Scenegraph::ProcessMessageQueue()
{
    std::vector<MessageRecord> delivered;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        delivered.swap(messages_);
    }
    const std::vector<SceneNodeRef> walked = nodes_;
    for (const MessageRecord& record : delivered) {
        // An empty name drops the record even when it carries a class pointer.
        if (record.className.empty() || record.message.is_null())
            continue;
        const SceneNodeClass* nodeClass = record.nodeClass;
        if (!nodeClass)
            nodeClass = SceneNodeClassRegistry::Shared().FindClass(record.className);
        if (!nodeClass)
            continue;
        for (const SceneNodeRef& node : walked) {
            if (node->IsKindOf(*nodeClass))
                node->ProcessMessage(record.message);
        }
    }
}

void Scenegraph::UpdateGraphState()
{
    std::vector<CreationRequest> creations;
    std::vector<SceneNodeRef> additions;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        creations.swap(createNodes_);
        additions.swap(addNodes_);
    }
    for (const CreationRequest& request : creations) {
        if (request.className.empty())
            continue;
        std::shared_ptr<SceneObject> made = SceneNodeClassRegistry::Shared().Create(request.className, request.data);
        // A null result and an object that is not a SceneNode both end as null here and are
        // dropped.
        SceneNodeRef node = std::dynamic_pointer_cast<SceneNode>(made);
        if (!node)
            continue;
        // Requests are applied one by one, so back-layer nodes end up in reverse order: A then B
        // on a scene [X] gives [B, A, X], while on the top layer they give [X, A, B].
        if (request.top)
            nodes_.push_back(node);
        else
            nodes_.insert(nodes_.begin(), node);
    }
    for (SceneNodeRef& node : additions)
        nodes_.push_back(std::move(node));
    // Removals come last, so a node added and removed within one frame enters the list, gets
    // Shutdown and leaves before it is updated.
    RemoveAllNodesToBeRemoved();
}

void Scenegraph::RemoveAllNodesToBeRemoved()
{
    std::vector<SceneNodeRef> removals;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        removals.swap(removeNodes_);
    }
    // Each queue entry calls Shutdown, even for a node queued twice or not in the list, so a
    // node's Shutdown must bear repeats. The erase takes out every copy of the node.
    for (const SceneNodeRef& node : removals) {
        node->Shutdown();
        nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
    }
}

void Scenegraph::Draw(const float* projection, bool projectionChanged)
{
    const std::vector<SceneNodeRef> walked = nodes_;
    for (const SceneNodeRef& node : walked)
        node->Draw(projection, projectionChanged);
}

SceneNodeRef Scenegraph::PointCollision(Point2f point) const
{
    for (const SceneNodeRef& node : nodes_) {
        if (node->HitTestPoint(point))
            return node;
    }
    return nullptr;
}

// A null node tests a default point with radius 0 against every node that has collision enabled.
SceneNodeRef Scenegraph::NodeCollision(const SceneNode* node) const
{
    const Point2f position = node ? node->Position() : Point2f{};
    const float radius = node ? node->Radius() : 0.0f;
    for (const SceneNodeRef& other : nodes_) {
        if (other.get() == node || !other->CollisionEnabled())
            continue;
        if (other->HitTestPoint(position, radius))
            return other;
    }
    return nullptr;
}

void Scenegraph::RemoveAllNodes()
{
    std::vector<SceneNodeRef> removed;
    // The list is emptied first, so a node that queries the scene during its Shutdown finds no
    // nodes in it.
    removed.swap(nodes_);
    for (const SceneNodeRef& node : removed)
        node->Shutdown();
}

void Scenegraph::RemoveAllNodesToBeCreated()
{
    std::lock_guard<std::mutex> guard(queueLock_);
    createNodes_.clear();
}

void Scenegraph::RemoveNodesToBeCreatedOfType(const SceneNodeClass& nodeClass)
{
    std::lock_guard<std::mutex> guard(queueLock_);
    const SceneNodeClassRegistry& registry = SceneNodeClassRegistry::Shared();
    createNodes_.erase(std::remove_if(createNodes_.begin(), createNodes_.end(),
                                      [&](const CreationRequest& request) {
                                          // Classes are compared by address, so a request for a
                                          // derived class stays queued, as does a name for which
                                          // the registry finds no class.
                                          return registry.FindClass(request.className) == &nodeClass;
                                      }),
                       createNodes_.end());
}

void Scenegraph::RemoveAllNodesToBeAdded()
{
    std::vector<SceneNodeRef> dropped;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        dropped.swap(addNodes_);
    }
    // These nodes never entered the scene but still get Shutdown, outside the lock so that they
    // may queue requests.
    for (const SceneNodeRef& node : dropped)
        node->Shutdown();
}

// The scene list goes first, so creations, additions and removals queued by its nodes during their
// Shutdown are cleared by the later steps.
void Scenegraph::Shutdown()
{
    RemoveAllNodes();
    RemoveAllNodesToBeCreated();
    RemoveAllNodesToBeAdded();
    RemoveAllNodesToBeRemoved();
}

size_t Scenegraph::NumberOfNodesInSceneOfType(const SceneNodeClass& nodeClass) const
{
    size_t count = 0;
    for (const SceneNodeRef& node : nodes_)
        count += node->IsKindOf(nodeClass) ? 1 : 0;
    // The callee takes queueLock_ itself, so it must not be held here. Two matching nodes in the
    // scene and one waiting give 3; a node queued for removal still counts.
    return count + NumberOfNodesToBeAddedToSceneOfType(nodeClass);
}

size_t Scenegraph::NumberOfNodesToBeCreated() const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    return createNodes_.size();
}

size_t Scenegraph::NumberOfNodesToBeCreatedOfType(const SceneNodeClass& nodeClass) const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    const SceneNodeClassRegistry& registry = SceneNodeClassRegistry::Shared();
    size_t count = 0;
    for (const CreationRequest& request : createNodes_)
        count += registry.FindClass(request.className) == &nodeClass ? 1 : 0;
    return count;
}

size_t Scenegraph::NumberOfNodesToBeAddedToScene() const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    return addNodes_.size();
}

size_t Scenegraph::NumberOfNodesToBeAddedToSceneOfType(const SceneNodeClass& nodeClass) const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    size_t count = 0;
    for (const SceneNodeRef& node : addNodes_)
        count += node->IsKindOf(nodeClass) ? 1 : 0;
    return count;
}

size_t Scenegraph::NumberOfNodesToBeRemovedFromScene() const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    return removeNodes_.size();
}
