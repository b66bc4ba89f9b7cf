/*
 * Checks the scene graph and the state machine by having probe nodes and scripted states write
 * each call they get into a log, which is then compared whole, order included. Scene changes are
 * requests: adding, removing, creating and messaging fill queues, and the next Update works
 * through them before it updates the nodes. The tests therefore look at the scene both before and
 * after an Update. The state machine tests run one machine through a series of steps and compare
 * the enter, exit and update calls each step makes.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/StateMachine.h"

#include <gtest/gtest.h>

namespace {

using bubbletest::Log;
using bubbletest::ProbeChild;
using bubbletest::ProbeNode;

// Gives each test its own scene and log. Nodes built by Probe get the log through their
// constructor, while nodes the scene creates from a class name have no such argument and rely on
// the static sCreatedLog instead. That pointer is cleared in TearDown because log_ ends with the
// fixture.
class SceneGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bubbletest::RegisterProbeClasses();
        ProbeNode::sCreatedLog = &log_;
    }
    void TearDown() override { ProbeNode::sCreatedLog = nullptr; }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // The cast is unchecked, so a test that calls this may put only ProbeNode or classes
        // derived from it in the scene.
        for (const SceneNodeRef& node : scene_.Nodes())
            names.push_back(static_cast<ProbeNode&>(*node).Name());
        return names;
    }
    std::shared_ptr<ProbeNode> Probe(const std::string& name, Point2f at = {})
    {
        return std::make_shared<ProbeNode>(name, &log_, at);
    }

    // Declared before scene_ and so destroyed after it, because the nodes the scene holds keep a
    // raw pointer to this log.
    Log log_;
    Scenegraph scene_;
};

TEST_F(SceneGraphTest, CreationRequestsTakeTheirLayerAndBadOnesAreDropped)
{
    scene_.AddNode(Probe("added"));
    scene_.CreateNodeOfClass("ProbeNode", false, {{"name", "back1"}});
    scene_.CreateNodeOfClass("ProbeNode", true, {{"name", "front1"}});
    scene_.CreateNodeOfClass("ProbeNode", false, {{"name", "back2"}});
    scene_.CreateNodeOfClass("ProbeChild", true, {{"name", "front2"}});
    // These three requests cannot produce a node, yet they are queued and counted like the other
    // four, which makes 7. They drop out only when Update tries to carry them out.
    scene_.CreateNodeOfClass("NoSuchClass", true, nullptr);
    scene_.CreateNodeOfClass("NotANode", true, nullptr);
    scene_.CreateNodeOfClass("", true, nullptr);
    EXPECT_EQ(scene_.NumberOfNodesToBeCreated(), 7u);
    EXPECT_TRUE(scene_.Nodes().empty()) << "nothing changes before the update";

    scene_.Update(1.0 / 30.0, 1.0);
    // Bottom-layer requests each go to index 0 (so in reverse order), top-layer
    // ones to the end in order; additions follow the creations.
    EXPECT_EQ(Names(), (std::vector<std::string>{"back2", "back1", "front1", "front2", "added"}));
    EXPECT_EQ(scene_.NumberOfNodesToBeCreated(), 0u);
    EXPECT_EQ(scene_.NumberOfNodesToBeAddedToScene(), 0u);
}

TEST_F(SceneGraphTest, RemovedNodeStaysUntilTheNextUpdateThenShutsDownAndStopsUpdating)
{
    auto a = Probe("a", {0, 0});
    auto b = Probe("b", {100, 0});
    scene_.AddNode(a);
    scene_.AddNode(b);
    scene_.Update(0.1, 3.0);
    log_.clear();

    scene_.RemoveNode(a);
    scene_.Draw(nullptr, false);
    // The point sits on a and 100 units from b, so once a is gone the same question finds nothing.
    EXPECT_EQ(scene_.PointCollision({0, 0}), a) << "still hit-testable before the update";
    scene_.Update(0.1, 3.0);
    scene_.Update(0.1, 3.0);
    // The shutdown comes before the update of b in the same pass, and a itself gets no further
    // update. The second Update adds just one more line for b, so the removal is carried out once.
    EXPECT_EQ(log_, (Log{"a draw", "b draw", "a shutdown", "b update", "b update"}));
    EXPECT_EQ(scene_.PointCollision({0, 0}), nullptr);

    // A node queued for removal that is not in the scene still gets its shutdown.
    auto stranger = Probe("stranger");
    scene_.RemoveNode(stranger);
    // A null removal is ignored: the log below shows only the stranger's shutdown.
    scene_.RemoveNode(nullptr);
    log_.clear();
    scene_.Update(0.1, 3.0);
    EXPECT_EQ(log_, (Log{"stranger shutdown", "b update"}));
}

// A node that removes itself and adds a sibling from inside its update.
class SelfRemovingNode : public ProbeNode {
public:
    SelfRemovingNode(Log* log, Scenegraph* scene) : ProbeNode("self", log), scene_(scene) {}
    void Update(double timestep, double factor) override
    {
        ProbeNode::Update(timestep, factor);
        scene_->RemoveNode(std::static_pointer_cast<SceneNode>(self.lock()));
        scene_->AddNode(std::make_shared<ProbeNode>("sibling", sibling_log));
    }
    // Weak because the node would otherwise own itself and never be freed. It can only be filled
    // in after make_shared has returned, and must be set before the first update, or lock() gives
    // null and nothing is removed.
    std::weak_ptr<SelfRemovingNode> self;
    Log* sibling_log = nullptr;

private:
    Scenegraph* scene_;
};

TEST_F(SceneGraphTest, NodesChangeTheSceneFromTheirUpdateOnlyThroughTheQueues)
{
    auto node = std::make_shared<SelfRemovingNode>(&log_, &scene_);
    node->self = node;
    node->sibling_log = &log_;
    auto after = Probe("after");
    scene_.AddNode(node);
    scene_.AddNode(after);
    scene_.Update(0.1, 3.0);
    EXPECT_EQ(log_, (Log{"self update", "after update"})) << "the walk sees the list as it stood";
    EXPECT_EQ(Names(), (std::vector<std::string>{"self", "after"}));
    log_.clear();
    scene_.Update(0.1, 3.0);
    // The second pass empties the queues first: self is shut down without another update, and the
    // sibling queued during the first pass joins the list in time to be updated in this one.
    EXPECT_EQ(log_, (Log{"self shutdown", "after update", "sibling update"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"after", "sibling"}));
}

TEST_F(SceneGraphTest, MessagesReachNodesOfTheClassOrDerivedThatAreAlreadyInTheScene)
{
    scene_.AddNode(Probe("base"));
    scene_.AddNode(std::make_shared<ProbeChild>("child", &log_));
    scene_.Update(0.1, 1.0);
    log_.clear();

    scene_.CreateNodeOfClass("ProbeChild", true, {{"name", "waiting"}});
    scene_.SendMessageToNodesOfType(ProbeChild::kClass, {{"text", "to-children"}});
    scene_.SendMessageToNodesOfType(ProbeNode::kClass, {{"text", "to-all"}});
    // Neither this message nor the next leaves a trace in the log: a message needs both a payload
    // and a class to be delivered.
    scene_.SendMessage({"ProbeNode", nullptr, nullptr});        // no payload
    scene_.SendMessage({"", nullptr, {{"text", "nameless"}}});  // no class
    // Naming the class by string reaches derived nodes too, just as passing the class does, so the
    // child also logs by-name.
    scene_.SendMessage({"ProbeNode", nullptr, {{"text", "by-name"}}});
    scene_.Update(0.1, 1.0);
    // Messages go first, in the order sent; the node waiting for creation misses them all.
    EXPECT_EQ(log_,
              (Log{"child message to-children", "base message to-all", "child message to-all", "base message by-name",
                   "child message by-name", "waiting made", "base update", "child update", "waiting update"}));
}

TEST_F(SceneGraphTest, CountsSeeTheAddQueueButNotCreationRequests)
{
    scene_.AddNode(Probe("in-scene"));
    scene_.Update(0.1, 1.0);
    scene_.AddNode(std::make_shared<ProbeChild>("queued", &log_));
    scene_.CreateNodeOfClass("ProbeChild", true, nullptr);
    scene_.CreateNodeOfClass("ProbeNode", true, nullptr);

    EXPECT_EQ(scene_.NumberOfNodesInScene(), 1u);
    // The count by type adds the queue to the scene: in-scene plus the queued child, which is a
    // ProbeNode by derivation, makes 2. The plain count above covers the scene list alone and
    // gives 1.
    EXPECT_EQ(scene_.NumberOfNodesInSceneOfType(ProbeNode::kClass), 2u);
    EXPECT_EQ(scene_.NumberOfNodesInSceneOfType(ProbeChild::kClass), 1u);
    EXPECT_EQ(scene_.NumberOfNodesToBeAddedToSceneOfType(ProbeNode::kClass), 1u);
    // Creation counts name exactly the class asked about.
    EXPECT_EQ(scene_.NumberOfNodesToBeCreatedOfType(ProbeNode::kClass), 1u);
    EXPECT_EQ(scene_.NumberOfNodesToBeCreatedOfType(ProbeChild::kClass), 1u);

    // The only ProbeChild is still in the add queue, so this call finds nothing to remove and the
    // child will join the scene at the next update.
    scene_.RemoveAllNodesOfType(ProbeChild::kClass);
    EXPECT_EQ(scene_.NumberOfNodesToBeRemovedFromScene(), 0u) << "only nodes in the scene are queued";
    scene_.RemoveAllNodesOfType(ProbeNode::kClass);
    EXPECT_EQ(scene_.NumberOfNodesToBeRemovedFromScene(), 1u);
}

TEST_F(SceneGraphTest, HitTestsWalkFromTheBackAndCollisionsSkipTheNodeAndDisabledOnes)
{
    auto back = Probe("back", {0, 0});
    auto front = Probe("front", {5, 0});
    auto far = Probe("far", {100, 0});
    auto ghost = Probe("ghost", {20, 0});
    ghost->SetCollisionEnabled(false);
    for (const auto& node : {back, front, far, ghost})
        scene_.AddNode(node);
    scene_.Update(0.1, 1.0);

    // The point is 3 from back and 2 from front, so list order decides and not distance.
    EXPECT_EQ(scene_.PointCollision({3, 0}), back) << "the node drawn behind wins";
    // Back is 14 away and out of reach. Front at 9 is chosen over ghost at 6 because it was added
    // earlier.
    EXPECT_EQ(scene_.PointCollision({14, 0}), front);
    EXPECT_EQ(scene_.PointCollision({20, 0}), ghost) << "collision flags play no part in point hits";
    EXPECT_EQ(scene_.PointCollision({50, 50}), nullptr);

    // Back would be its own first match at distance 0, so the node asked about has to be left out
    // of the walk.
    EXPECT_EQ(scene_.NodeCollision(back), front);
    EXPECT_EQ(scene_.NodeCollision(front), back);
    EXPECT_EQ(scene_.NodeCollision(far), nullptr) << "ghost at distance 80 is out of reach anyway";
    // Moves ghost from 80 to 10 units from far, to test its collision flag and not its distance.
    ghost->SetPosition({90, 0});
    EXPECT_EQ(scene_.NodeCollision(far), nullptr) << "ghost has collisions off";
    EXPECT_EQ(scene_.NodeCollision(nullptr), back) << "an absent node stands at the origin";
}

TEST_F(SceneGraphTest, ShutdownEmptiesEverythingAndANodeInSceneAndRemovalQueueShutsDownTwice)
{
    auto both = Probe("both");
    scene_.AddNode(both);
    scene_.Update(0.1, 1.0);
    scene_.RemoveNode(both);
    scene_.AddNode(Probe("queued"));
    scene_.CreateNodeOfClass("ProbeNode", true, nullptr);
    scene_.SendMessageToNodesOfType(ProbeNode::kClass, {{"text", "kept"}});
    log_.clear();

    scene_.Shutdown();
    // The node in both lists is shut down once for each, with the queued node in between, so a
    // node's Shutdown must bear being called twice. The queued node is shut down without ever
    // having been updated, and the waiting message is not delivered.
    EXPECT_EQ(log_, (Log{"both shutdown", "queued shutdown", "both shutdown"}));
    EXPECT_EQ(scene_.NumberOfNodesInScene(), 0u);
    EXPECT_EQ(scene_.NumberOfNodesToBeCreated(), 0u);
    EXPECT_EQ(scene_.NumberOfNodesToBeAddedToScene(), 0u);
    EXPECT_EQ(scene_.NumberOfNodesToBeRemovedFromScene(), 0u);
}

TEST(SceneGraphSharedTest, ReleaseShutsTheSharedSceneDownAndTheNextUseIsFresh)
{
    Log log;
    // The shared scene outlives this test unless released, and its node points at the local log,
    // so ReleaseInstance has to run before the test returns.
    Scenegraph::SharedInstance().AddNode(std::make_shared<ProbeNode>("shared", &log));
    Scenegraph::SharedInstance().Update(0.1, 1.0);
    EXPECT_TRUE(Scenegraph::HasSharedInstance());
    Scenegraph::ReleaseInstance();
    // Asking this way does not create the instance, whereas calling SharedInstance does.
    EXPECT_FALSE(Scenegraph::HasSharedInstance());
    EXPECT_EQ(log, (Log{"shared update", "shared shutdown"}));
    EXPECT_EQ(Scenegraph::SharedInstance().NumberOfNodesInScene(), 0u);
    // The check above created a new shared scene; releasing it leaves none behind for other tests.
    Scenegraph::ReleaseInstance();
}

// --- state machine -----------------------------------------------------------------------------------------------

class ScriptedState : public State {
public:
    ScriptedState(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    std::optional<std::string> Update(double /*timestep*/, double /*factor*/) override
    {
        log_->push_back(name_ + " update");
        return next;
    }
    void Enter() override { log_->push_back(name_ + " enter"); }
    void Exit() override { log_->push_back(name_ + " exit"); }
    void ParseProperties(const BubbleDictionary& properties) override
    {
        log_->push_back(name_ + " parse " + properties.value("k", std::string()));
    }
    // Refuses, the opposite of what the machine answers with no current state, so the result shows
    // who was asked.
    bool GestureShouldBegin(const BubbleGesture& /*gesture*/) override { return false; }
    std::optional<std::string> next;

private:
    std::string name_;
    Log* log_;
};

TEST(StateMachineTest, SwitchesFollowTheTable)
{
    Log log;
    StateMachine machine;
    auto idle = std::make_shared<ScriptedState>("idle", &log);
    auto moving = std::make_shared<ScriptedState>("moving", &log);
    machine.AddState(idle, "idle");
    machine.AddState(moving, "moving");
    // A null state and an empty id are both turned away, which leaves the two states added above.
    machine.AddState(nullptr, "ignored");
    machine.AddState(idle, "");
    EXPECT_EQ(machine.States().size(), 2u);

    // Each step: an operation and the calls it makes.
    const struct {
        const char* what;
        std::function<void()> operation;
        Log calls;
        std::optional<std::string> current;
    } steps[] = {
        {"update without a state", [&] { machine.UpdateState(0.1, 1.0); }, {}, std::nullopt},
        {"unknown id", [&] { machine.SetState("nowhere"); }, {}, std::nullopt},
        {"first state", [&] { machine.SetState("idle"); }, {"idle enter"}, "idle"},
        {"same id again", [&] { machine.SetState("idle"); }, {"idle exit", "idle enter"}, "idle"},
        {"update staying", [&] { machine.UpdateState(0.1, 1.0); }, {"idle update"}, "idle"},
        {"update switching",
         [&] {
             idle->next = "moving";
             machine.UpdateState(0.1, 1.0);
         },
         {"idle update", "idle exit", "moving enter"},
         "moving"},
        {"update to an unknown id",
         [&] {
             // The id is looked up before the current state is left: an unknown one causes no
             // exit, and moving stays current.
             moving->next = "nowhere";
             machine.UpdateState(0.1, 1.0);
         },
         {"moving update"},
         "moving"},
        {"update returning its own id",
         [&] {
             // Returning the current id is not the same as returning nothing: the state is left
             // and entered again.
             moving->next = "moving";
             machine.UpdateState(0.1, 1.0);
         },
         {"moving update", "moving exit", "moving enter"},
         "moving"},
        {"properties to every state",
         [&] {
             machine.ParseProperties({{"k", "v"}});
         },
         {"idle parse v", "moving parse v"},
         "moving"},
        {"shutdown exits", [&] { machine.Shutdown(); }, {"moving exit"}, std::nullopt},
        {"restart after shutdown", [&] { machine.SetState("idle"); }, {"idle enter"}, "idle"},
        {"removing the current state does not exit", [&] { machine.RemoveStateWithId("idle"); }, {}, std::nullopt},
        {"update with no current state", [&] { machine.UpdateState(0.1, 1.0); }, {}, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared before each step so that calls holds only what that step causes.
        log.clear();
        step.operation();
        EXPECT_EQ(log, step.calls);
        EXPECT_EQ(machine.CurrentState(), step.current);
    }
}

TEST(StateMachineTest, GestureQuestionsGoToTheCurrentStateOrGetTheNeutralAnswer)
{
    Log log;
    StateMachine machine;
    machine.AddState(std::make_shared<ScriptedState>("refusing", &log), "refusing");
    const BubbleGesture tap;
    // Adding a state does not make it current, so these three answers are the machine's own: begin
    // and receive are allowed, simultaneous recognition is not.
    EXPECT_TRUE(machine.GestureShouldBegin(tap));
    EXPECT_TRUE(machine.GestureShouldReceiveTouch(tap, BubbleTouch{}));
    EXPECT_FALSE(machine.GestureShouldRecognizeSimultaneously(tap, tap));
    machine.SetState("refusing");
    EXPECT_FALSE(machine.GestureShouldBegin(tap));
    machine.RemoveAllStates();
    EXPECT_FALSE(machine.CurrentState());
    EXPECT_TRUE(machine.GestureShouldBegin(tap));
}

}  // namespace
