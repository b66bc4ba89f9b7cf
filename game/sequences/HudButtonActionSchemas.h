#pragma once
// The schemas of the HUD button actions (HudButtonActions.h): each class's
// reflected members, their defaults and its descriptor, under the registered
// name of its action. The content tools cook with these; the game derives
// the actions' behaviour from them. Application thread only.

#include "core/base/Time.h"
#include "sequences/SequenceAction.h"

#include <cstdint>

// The three classes of one ability button: Enable and Blink have no
// properties, Disable has "Visible" (false: the button is hidden, true: it
// stays in the disabled look).
#define TESSARY_ABILITY_BUTTON_SCHEMAS(Name)                                                                           \
    class SequenceActionEnableButton##Name##Schema : public SequenceAction {                                           \
    public:                                                                                                            \
        TOVRIN_REFLECTED_CLASS(SequenceActionEnableButton##Name##Schema)                                               \
    };                                                                                                                 \
    class SequenceActionDisableButton##Name##Schema : public SequenceAction {                                          \
    public:                                                                                                            \
        TOVRIN_REFLECTED_CLASS(SequenceActionDisableButton##Name##Schema)                                              \
                                                                                                                       \
    protected:                                                                                                         \
        bool visible_ = false;                                                                                         \
    };                                                                                                                 \
    class SequenceActionBlinkButton##Name##Schema : public SequenceAction {                                            \
    public:                                                                                                            \
        TOVRIN_REFLECTED_CLASS(SequenceActionBlinkButton##Name##Schema)                                                \
    };

TESSARY_ABILITY_BUTTON_SCHEMAS(Boost)
TESSARY_ABILITY_BUTTON_SCHEMAS(Repair)
TESSARY_ABILITY_BUTTON_SCHEMAS(Smoke)
TESSARY_ABILITY_BUTTON_SCHEMAS(Emp)
TESSARY_ABILITY_BUTTON_SCHEMAS(Slowdown)
TESSARY_ABILITY_BUTTON_SCHEMAS(Cloak)
TESSARY_ABILITY_BUTTON_SCHEMAS(Decoy)
TESSARY_ABILITY_BUTTON_SCHEMAS(Airstrike)

#undef TESSARY_ABILITY_BUTTON_SCHEMAS

class SequenceActionEnableButtonTacticalSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnableButtonTacticalSchema)
};

class SequenceActionDisableButtonTacticalSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDisableButtonTacticalSchema)
};

class SequenceActionEnableButtonHQSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionEnableButtonHQSchema)
};

class SequenceActionDisableButtonHQSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionDisableButtonHQSchema)
};

// What a repeated flash keeps (not reflected): when it flashes next on the
// game clock, its period, and the value its stop condition compares with.
class SequenceActionRepeatedFlashFields : public SequenceAction {
protected:
    Time nextFlash_;
    float period_ = 0.6f;
    int32_t reference_ = 0;
};

class SequenceActionBlinkButtonTacticalSchema : public SequenceActionRepeatedFlashFields {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkButtonTacticalSchema)
};

class SequenceActionBlinkButtonHQSchema : public SequenceActionRepeatedFlashFields {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkButtonHQSchema)
};

class SequenceActionBlinkSpeedUpSchema : public SequenceActionRepeatedFlashFields {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkSpeedUpSchema)
};

class SequenceActionBlinkUnitsSchema : public SequenceActionRepeatedFlashFields {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkUnitsSchema)
};

class SequenceActionBlinkButtonUpgradeSchema : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionBlinkButtonUpgradeSchema)

protected:
    bool blink_ = true;
};
