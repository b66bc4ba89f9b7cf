/*
 * Drives buttons, sliders, text fields and alerts through a ViewLayer, the way touches and keys
 * reach them in the application. A test adds a control to the layer, sends touches or text to the
 * layer, and then looks at the control's state and at what its actions or delegate recorded.
 * Touches go to the control under the finger, text goes to the field being edited, and an alert on
 * show takes touches even outside its box. The notification centre and the main queue are shared
 * by the process, so the fixture tidies both after each test.
 */
#include "platform/views/AlertView.h"
#include "platform/views/Button.h"
#include "platform/views/Slider.h"
#include "platform/views/TextField.h"
#include "platform/views/ViewLayer.h"
#include "platform/views/ViewNotifications.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A layer of 480 x 320 points at scale 1; taps take points.
class ControlsTest : public ::testing::Test {
protected:
    // Observers registered with this fixture hold references to locals of the test body, which are
    // gone by now; a later notification must not reach them. Work still queued is dropped for the
    // same reason.
    void TearDown() override
    {
        NotificationCenter::Default().RemoveObserver(this);
        MainQueue::Shared().Clear();
    }
    // The layer takes touch positions as fractions of its size: the point 240, 160 becomes 0.5,
    // 0.5. The divisors must match the size given to the layer below.
    bool Down(Point p, uint32_t id = 1) { return layer.TouchBegan(p.x / 480, p.y / 320, id); }
    bool Move(Point p, uint32_t id = 1) { return layer.TouchMoved(p.x / 480, p.y / 320, id); }
    bool Up(Point p, uint32_t id = 1) { return layer.TouchEnded(p.x / 480, p.y / 320, id); }
    void Tap(Point p)
    {
        Down(p);
        Up(p);
    }

    ViewLayer layer{480, 320, 1.0f};
};

TEST_F(ControlsTest, AButtonSendsItsActionForATouchThatEndsInsideAndNothingWhenDisabled)
{
    // The frame spans x from 10 to 110 and y from 10 to 50, so 50, 30 lies inside and 300, 300 far
    // outside.
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
    button->SetTitle("Accept", Control::STATE_NORMAL);
    button->SetTitleColor(Color::Rgba(1, 0, 0), Control::STATE_DISABLED);
    layer.Root().AddSubview(button);
    int taps = 0;
    button->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [&](Control&) { ++taps; });

    ASSERT_TRUE(Down({50, 30}));
    EXPECT_TRUE(button->IsHighlighted());
    Up({50, 30});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->IsHighlighted());

    Down({50, 30});
    Move({300, 300});
    // The highlight goes as soon as the finger has moved away, before the touch ends.
    EXPECT_FALSE(button->IsHighlighted());
    Up({300, 300});  // ended far outside: no action
    EXPECT_EQ(taps, 1);

    button->SetEnabled(false);
    EXPECT_EQ(button->CurrentTitle(), "Accept");  // the normal title stands in
    EXPECT_EQ(button->CurrentTitleColor(), Color::Rgba(1, 0, 0));
    EXPECT_TRUE(Down({50, 30}));  // a disabled button still covers what lies below
    Up({50, 30});
    EXPECT_EQ(taps, 1);
}

TEST_F(ControlsTest, ASliderMovesOnlyFromItsThumbAndReportsEachChange)
{
    auto slider = std::make_shared<Slider>(Rect{40, 100, 323, 30});
    slider->SetMinimumValue(0);
    slider->SetMaximumValue(30);
    layer.Root().AddSubview(slider);
    std::vector<float> values;
    // The cast holds because this action is registered on a slider and nothing else.
    slider->AddAction(Control::EVENT_VALUE_CHANGED,
                      [&](Control& c) { values.push_back(static_cast<Slider&>(c).Value()); });

    // A touch on the track away from the thumb moves nothing.
    Down({300, 115});
    Move({200, 115});
    Up({200, 115});
    EXPECT_EQ(slider->Value(), 0.0f);
    EXPECT_TRUE(values.empty());

    // Asking the slider where its thumb sits keeps the test independent of the thumb's size and of
    // the track's margins.
    const Point start = slider->LayerPointForValue(0);
    Down(start);
    Move(slider->LayerPointForValue(12.5f));
    Up(slider->LayerPointForValue(30));
    EXPECT_FLOAT_EQ(slider->Value(), 30.0f);
    // One change from the move to 12.5 and one from the release at 30; taking hold of the thumb
    // reports nothing.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 12.5f, 0.01f);

    // Beyond its end the thumb stays at the maximum.
    Down(slider->LayerPointForValue(30));
    // The frame ends at x = 363, so 470 lies well past the end of the track.
    Up({470, 115});
    EXPECT_FLOAT_EQ(slider->Value(), 30.0f);
}

// Refuses everything but digits, and more than two characters.
class DigitsOnly : public TextFieldDelegate {
public:
    bool ShouldChangeCharacters(TextField& field, size_t, size_t length, const std::string& text) override
    {
        // Recorded before the decision, so refused changes are in the list too.
        asked.push_back(text);
        // The return key is offered as a newline and has to pass here, since the digit check below
        // would refuse it.
        if (text == "\n")
            return true;
        // Length after the change: current, minus the replaced part, plus the new text. Adding "3"
        // to "12" gives 2 - 0 + 1 = 3 and is refused.
        if (field.Text().size() - length + text.size() > 2)
            return false;
        return text.empty() || text.find_first_not_of("0123456789") == std::string::npos;
    }
    void DidEndEditing(TextField&) override { ++ended; }
    std::vector<std::string> asked;
    int ended = 0;
};

TEST_F(ControlsTest, ATextFieldOffersEachChangeAndAnnouncesTheAcceptedOnes)
{
    auto field = std::make_shared<TextField>(Rect{10, 10, 80, 30});
    DigitsOnly rules;
    field->SetDelegate(&rules);
    layer.Root().AddSubview(field);
    std::vector<std::string> notes;
    // A single observer hears keyboard and text notifications alike, so the list also shows their
    // order relative to each other.
    NotificationCenter::Default().AddObserver(this, "", nullptr,
                                              [&](const Notification& n) { notes.push_back(n.name); });

    EXPECT_FALSE(layer.InsertText("1"));  // not editing yet: no first responder
    Tap({40, 20});
    ASSERT_TRUE(field->IsEditing());
    layer.InsertText("1");
    layer.InsertText("x");
    layer.InsertText("2");
    layer.InsertText("3");
    // "x" fails the digit check and "3" the length check, which leaves the two accepted
    // characters.
    EXPECT_EQ(field->Text(), "12");
    layer.DeleteBackward();
    EXPECT_EQ(field->Text(), "1");
    layer.ReturnKey();
    EXPECT_FALSE(field->IsEditing());
    EXPECT_EQ(rules.ended, 1);
    EXPECT_EQ(rules.asked.back(), "\n");
    // Three text changes are announced: "1", "2" and the deletion. The refused "x" and "3"
    // announce nothing, and neither does the return key as a change of text.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         ViewNotifications::kKeyboardWillShow, ViewNotifications::kKeyboardDidShow,
                         ViewNotifications::kTextFieldTextDidChange, ViewNotifications::kTextFieldTextDidChange,
                         ViewNotifications::kTextFieldTextDidChange, ViewNotifications::kKeyboardWillHide,
                         ViewNotifications::kKeyboardDidHide}));
    // SetText changes the text quietly.
    notes.clear();
    field->SetText("30+");
    EXPECT_TRUE(notes.empty());
}

class DismissRecorder : public AlertViewDelegate {
public:
    void AlertViewDidDismissWithButtonIndex(AlertView& alert, int index) override
    {
        // Read inside the callback, to show that the alert is already hidden when the delegate
        // hears of it. The field starts as true, so a callback that did not run cannot pass.
        visibleWhenTold = alert.IsVisible();
        indexes.push_back(index);
    }
    std::vector<int> indexes;
    bool visibleWhenTold = true;
};

TEST_F(ControlsTest, AnAlertTakesEveryTouchAndATappedButtonDismissesItWithItsIndex)
{
    DismissRecorder delegate;
    auto alert = std::make_shared<AlertView>("", "You cannot decline.", &delegate, "OK");
    alert->Show(layer);
    layer.Render();
    EXPECT_TRUE(Down({2, 2}));  // outside the box, still the alert's
    Up({2, 2});
    EXPECT_TRUE(delegate.indexes.empty());
    Tap(alert->ButtonCenter(0));
    EXPECT_EQ(delegate.indexes, std::vector<int>{0});
    EXPECT_FALSE(delegate.visibleWhenTold);

    // Without buttons it stays until code dismisses it.
    auto locked = std::make_shared<AlertView>(" ", "Come back later.", &delegate, "");
    locked->Show(layer);
    layer.Render();
    EXPECT_EQ(locked->ButtonCount(), 0u);
    Tap({240, 160});
    EXPECT_TRUE(locked->IsVisible());
    locked->DismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(locked->IsVisible());
    // The index given to the dismissing call is passed on as it is, although this alert has no
    // button 0; the first entry is from the alert before.
    EXPECT_EQ(delegate.indexes, (std::vector<int>{0, 0}));
}

}  // namespace
