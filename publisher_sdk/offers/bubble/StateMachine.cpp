/*
 * Runs one current state out of a table of states keyed by id. Only the id of the current state is
 * kept, and the private lookup turns it into a pointer each time, so updates, touches and gesture
 * questions reach whatever the table holds under that id now. UpdateState lets that state name its
 * successor and hands the id to SetState, which does the Exit and Enter calls.
 */
#include "publisher_sdk/offers/bubble/StateMachine.h"

StateMachine::~StateMachine()
{
    RemoveAllStates();
}

void StateMachine::AddState(std::shared_ptr<State> state, const std::string& id)
{
    // Null states are refused here because the other methods call through table entries without
    // checking them.
    if (!state || id.empty())
        return;
    states_[id] = std::move(state);
}

void StateMachine::RemoveStateWithId(const std::string& id)
{
    states_.erase(id);
    if (currentState_ == id)
        currentState_.reset();
}

void StateMachine::RemoveAllStates()
{
    states_.clear();
    currentState_.reset();
}

State* StateMachine::Current() const
{
    if (!currentState_)
        return nullptr;
    const auto found = states_.find(*currentState_);
    // A stored id that has no entry reads the same as no current state.
    return found == states_.end() ? nullptr : found->second.get();
}

void StateMachine::SetState(const std::string& id)
{
    const auto found = states_.find(id);
    if (found == states_.end())
        return;
    // Held here: the old state's Exit may replace entries of the table.
    const std::shared_ptr<State> next = found->second;
    if (State* current = Current())
        current->Exit();
    // Enter runs before the id is stored, so CurrentState() still names the old state while Enter
    // runs.
    next->Enter();
    currentState_ = id;
}

void StateMachine::UpdateState(double timestep, double nominalTimestepFactor)
{
    State* current = Current();
    if (!current)
        return;
    const std::optional<std::string> next = current->Update(timestep, nominalTimestepFactor);
    if (next)
        SetState(*next);
}

void StateMachine::ParseProperties(const BubbleDictionary& properties)
{
    // Every state is given the properties, not just the current one, so a state entered later has
    // them already.
    for (auto& [id, state] : states_)
        state->ParseProperties(properties);
}

void StateMachine::Shutdown()
{
    if (State* current = Current())
        current->Exit();
    currentState_.reset();
}

void StateMachine::TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view)
{
    if (State* current = Current())
        current->TouchesBegan(touches, view);
}

void StateMachine::TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view)
{
    if (State* current = Current())
        current->TouchesEnded(touches, view);
}

void StateMachine::TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view)
{
    if (State* current = Current())
        current->TouchesCancelled(touches, view);
}

void StateMachine::TouchesMoved(const BubbleTouchSet& touches, OpenGLView* view)
{
    if (State* current = Current())
        current->TouchesMoved(touches, view);
}

void StateMachine::GestureRecognised(const BubbleGesture& gesture)
{
    if (State* current = Current())
        current->GestureRecognised(gesture);
}

bool StateMachine::GestureShouldBegin(const BubbleGesture& gesture)
{
    State* current = Current();
    // With no current state the answers match the defaults of State: true here and for receiving a
    // touch, false for recognising together.
    return current ? current->GestureShouldBegin(gesture) : true;
}

bool StateMachine::GestureShouldReceiveTouch(const BubbleGesture& gesture, const BubbleTouch& touch)
{
    State* current = Current();
    return current ? current->GestureShouldReceiveTouch(gesture, touch) : true;
}

bool StateMachine::GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other)
{
    State* current = Current();
    return current ? current->GestureShouldRecognizeSimultaneously(gesture, other) : false;
}
