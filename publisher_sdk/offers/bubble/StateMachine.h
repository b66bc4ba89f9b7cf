#pragma once
// The little life cycles of bubbles, badges and behaviours. A State runs
// once per update and answers the id of the state to switch to (or none);
// a StateMachine holds states by id and one current state, which alone gets
// updates, touches and gesture questions. A Behaviour is a per-update effect
// a node applies to itself or one of its parts.
//
// The loop's thread.

#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class State {
public:
    virtual ~State() = default;
    // The id of the state to switch to, or none to stay.
    virtual std::optional<std::string> Update(double timestep, double nominalTimestepFactor) = 0;
    virtual void ParseProperties(const BubbleDictionary& /*properties*/) {}
    virtual void Enter() {}
    virtual void Exit() {}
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

template <class Object>
class Behaviour {
public:
    virtual ~Behaviour() = default;
    virtual void Update(double timestep, double nominalTimestepFactor, Object& object) = 0;
    virtual void ParseProperties(const BubbleDictionary& /*properties*/) {}
};

class StateMachine {
public:
    StateMachine() = default;
    // Empties the table (no Exit).
    ~StateMachine();
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Stores the state under the id, replacing; ignored for a null state or an empty id.
    void AddState(std::shared_ptr<State> state, const std::string& id);
    // Clears the current id when it is this one (no Exit).
    void RemoveStateWithId(const std::string& id);
    // Clears the current id (no Exit).
    void RemoveAllStates();
    // Exit of the current state, Enter of the new one; an unknown id changes
    // nothing. The current id again exits and re-enters it.
    void SetState(const std::string& id);
    // The current state's update; at most one switch follows.
    void UpdateState(double timestep, double nominalTimestepFactor);
    void ParseProperties(const BubbleDictionary& properties);
    // Exit of the current state; no current state afterwards, the table stays.
    void Shutdown();

    void TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view);
    void TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view);
    void TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view);
    void TouchesMoved(const BubbleTouchSet& touches, OpenGLView* view);
    void GestureRecognised(const BubbleGesture& gesture);
    bool GestureShouldBegin(const BubbleGesture& gesture);
    bool GestureShouldReceiveTouch(const BubbleGesture& gesture, const BubbleTouch& touch);
    bool GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other);

    const std::map<std::string, std::shared_ptr<State>>& States() const { return states_; }
    const std::optional<std::string>& CurrentState() const { return currentState_; }

private:
    State* Current() const;

    std::map<std::string, std::shared_ptr<State>> states_;
    std::optional<std::string> currentState_;
};
