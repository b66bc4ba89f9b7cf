/*
 * Gives the superview, if there is one and passing through is on, the same touch before the base
 * class handles it.
 */
#include "publisher_sdk/screens/LMTextField.h"

void LMTextField::TouchBegan(const Touch& touch)
{
    if (passThroughEvents_)
        if (View* below = Superview())
            below->TouchBegan(touch);
    TextField::TouchBegan(touch);
}

void LMTextField::TouchEnded(const Touch& touch)
{
    if (passThroughEvents_)
        if (View* below = Superview())
            below->TouchEnded(touch);
    TextField::TouchEnded(touch);
}
