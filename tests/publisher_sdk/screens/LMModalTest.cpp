// Modal dialogs and step popups on a fake animation clock: their steps,
// the reported button, what the layout does with short parents, and the
// popup's report after 3.0 seconds or after a tap.

#include "ScreensTestSupport.h"

#include "publisher_sdk/screens/LMModalPopupController.h"
#include "publisher_sdk/screens/LMModalViewController.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/views/ScrollView.h"

namespace {

class Delegate : public LMModalViewDelegate, public LMModalPopupObserver {
public:
    void ModalViewControllerButtonPressed(LMModalViewController&, const std::string& id) override
    {
        buttons.push_back(id);
    }
    void ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup) override { finished.push_back(popup); }
    std::vector<std::string> buttons;
    std::vector<std::shared_ptr<LMModalPopupController>> finished;
};

class ModalTest : public ScreensTest {
protected:
    Delegate delegate;
};

}  // namespace

TEST_F(ModalTest, ADialogPopsInWaitsAndReportsItsFirstPressOnly)
{
    auto dialog = LMModalViewController::Create(LMThemeLookups::UIDescriptionForTwoButtonDialog("T", "B", "Yes", "No"),
                                                Layer().Root(), false, false, false);
    ASSERT_TRUE(dialog);
    dialog->SetDelegate(&delegate);
    LMSkinnedView& body = *dialog->SkinnedView();
    // Centred in the parent, 280 x 280.
    EXPECT_EQ(body.Frame().x, 20.0f);
    EXPECT_EQ(body.Frame().y, 100.0f);
    EXPECT_EQ(dialog->CurrentStep(), "step_1");
    EXPECT_FLOAT_EQ(body.Scale(), 1.1f);
    Advance(0.2);
    EXPECT_EQ(dialog->CurrentStep(), "step_2");
    Advance(0.2);
    EXPECT_EQ(dialog->CurrentStep(), "");
    EXPECT_FLOAT_EQ(body.Scale(), 1.0f);
    EXPECT_FLOAT_EQ(body.Alpha(), 1.0f);
    // The dialog shows its panel over a dimmed backdrop.
    EXPECT_EQ(CountNear(Draw(), 20, 100, 300, 380, {0x20, 0x40, 0xc0}, 4), 280 * 280);

    Tap(200, 340);  // "button2"
    Tap(100, 340);  // too late: the dialog has faded and takes no touches
    EXPECT_EQ(dialog->CurrentStep(), "buttonpress");
    EXPECT_TRUE(delegate.buttons.empty());  // reported when the step ends
    Advance(0.19);
    EXPECT_TRUE(delegate.buttons.empty());
    Advance(0.02);
    EXPECT_EQ(delegate.buttons, std::vector<std::string>{"button2"});
    EXPECT_EQ(dialog->GetView()->Alpha(), 0.0f);
}

TEST_F(ModalTest, DialogsWithoutDataOrInShortParents)
{
    auto empty = std::make_shared<LMUIDescription>("https://social.lumeret.test/lite/x.luid", 10, 0);
    EXPECT_FALSE(LMModalViewController::Create(empty, Layer().Root(), false, false, false));
    EXPECT_TRUE(Layer().Root().Subviews().empty());

    // In a popover the body keeps 20 points below the parent's top, even in a short parent.
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 200});
    Layer().Root().AddSubview(scroll);
    auto dialog = LMModalViewController::Create(LMThemeLookups::UIDescriptionForOneButtonDialog("T", "B", "OK"),
                                                *scroll, false, false, true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->SkinnedView()->Frame().y, 20.0f);
    EXPECT_FALSE(scroll->IsScrollEnabled());
    // A press hands scrolling back.
    dialog->SkinnedViewButtonPressed(*dialog->SkinnedView(), "button1", "button", "");
    EXPECT_TRUE(scroll->IsScrollEnabled());

    struct Case {
        int orientation;
        bool full, workarounds, iPad;
        Rect rect;
    };
    for (const Case& c :
         {Case{3, true, false, false, {0, 0, 480, 320}}, Case{1, true, true, true, {0, 0, 768, 1024}},
          Case{4, false, false, true, {100, 20, 280, 280}}, Case{2, false, true, false, {20, 100, 280, 280}}}) {
        const Rect r = LMModalViewController::RectForDeviceOrientation(c.orientation, c.full, c.workarounds, c.iPad);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
}

TEST_F(ModalTest, APopupLeftAloneIsReportedAfterThreeSeconds)
{
    std::weak_ptr<LMModalPopupController> weak;
    LMModalPopupController* raw = nullptr;
    {
        auto popup = LMModalPopupController::Create(LMThemeLookups::UIDescriptionForPopup("Saved", "Your game"),
                                                    Layer().Root(), true, &delegate);
        ASSERT_TRUE(popup);
        weak = popup;
        raw = popup.get();
        // The creator keeps nothing: the popup lives on until it reports.
    }
    ASSERT_FALSE(weak.expired());
    // A passing notice: drawn over the game without pausing it.
    EXPECT_TRUE(Layer().HasVisibleContent());
    EXPECT_FALSE(Layer().CoversGame());
    LMModalPopupView* view = raw->PopupView();
    EXPECT_EQ(view->Frame().x, 128.0f);  // the portrait anchor
    EXPECT_EQ(view->Frame().width, 300.0f);
    // Lifted from the anchor's 450 so that all of it lies on the 480-point layer.
    EXPECT_EQ(view->Frame().y, 480.0f - view->Frame().height);
    const std::pair<double, const char*> steps[] = {{0.1, "step_1"}, {0.2, "step_2"}, {2.1, "step_3"},
                                                    {2.5, "step_3"}, {2.7, "step_4"}, {2.9, "step_5"}};
    double at = 0.0;
    for (const auto& [when, name] : steps) {
        Advance(when - at);
        at = when;
        EXPECT_EQ(raw->CurrentStep(), name) << when;
    }
    EXPECT_TRUE(delegate.finished.empty());
    EXPECT_EQ(view->Translation().y, 60.0f);  // sliding away
    Advance(2.99 - at);
    EXPECT_TRUE(delegate.finished.empty());
    Advance(0.02);
    ASSERT_EQ(delegate.finished.size(), 1u);
    EXPECT_TRUE(Layer().Root().Subviews().empty());
    delegate.finished.clear();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ModalTest, ATappedPopupSlidesOutOnceAndIsReportedOnce)
{
    LMModalPopupController* popup =
        LMModalPopupController::Create(LMThemeLookups::UIDescriptionForPopup("T", "B"), Layer().Root(), true, &delegate)
            .get();
    Advance(0.1);
    Tap(200, 470);  // on the popup, during step 1
    EXPECT_TRUE(popup->IsDismissed());
    EXPECT_EQ(popup->CurrentStep(), "step_5");
    Advance(0.1);
    Tap(200, 470);  // during step 5: nothing changes
    EXPECT_EQ(popup->PopupView()->Translation().y, 60.0f);
    Advance(0.1);
    EXPECT_EQ(delegate.finished.size(), 1u);
    Advance(5.0);
    EXPECT_EQ(delegate.finished.size(), 1u);
}
