#pragma once
// LMTextField: a text field that can hand its touches on to the view it
// lies on as well. Main thread.

#include "platform/views/TextField.h"

class LMTextField : public TextField {
public:
    using TextField::TextField;
    void SetPassThroughEvents(bool pass) { passThroughEvents_ = pass; }
    bool PassThroughEvents() const { return passThroughEvents_; }
    // Touches first go to the view below (when passing through), then to the field.
    void TouchBegan(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;

private:
    bool passThroughEvents_ = false;
};
