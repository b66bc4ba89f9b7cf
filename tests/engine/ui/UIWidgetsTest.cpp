// The interactive elements on their application side (without a renderer,
// commands run at once): buttons and their click handlers, the text input's
// editing, the list's scrolling, the console panel, and the elements built
// from recipes with their presets.

#include "UITestSupport.h"

#include "ui/UIAction.h"
#include "ui/UIButton.h"
#include "ui/UIClasses.h"
#include "ui/UIClickHandler.h"
#include "ui/UIConsolePanel.h"
#include "ui/UIList.h"
#include "ui/UIRecipe.h"
#include "ui/UIRoundList.h"
#include "ui/UIScreen.h"
#include "ui/UITabbedContainer.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"
#include "ui/UIUniTextInput.h"

#include "core/reflection/ClassDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Walks the element's linked chain for one channel and collects the action pointers in chain
// order. They are borrowed: when a test step replaces or removes actions, an earlier result no
// longer describes the element, so the tests call this again after such a step instead of reusing
// the vector.
std::vector<const UIAction*> Actions(const UIElement& element, int channel)
{
    std::vector<const UIAction*> actions;
    for (const UIAction* action = element.GetFirstAction(channel); action; action = action->GetNext())
        actions.push_back(action);
    return actions;
}

// Keeps the ids in the order of the calls, so one comparison checks which handlers ran, how often
// and in what order. Tests hold it as a local and hand its address to the handlers, so no click
// may be sent once the test body has ended.
struct ClickLog : UIClickListener {
    std::vector<int32_t> ids;
    void OnUIClick(int32_t id) override { ids.push_back(id); }
};

// --- buttons ---------------------------------------------------------------------------------------

TEST_F(UIAppSideTest, ButtonShrinksOnPressAndScalesBackOnceWhenLeft)
{
    UIButton* button = New<UIButton>();
    // Scale and duration are set before the press because the press creates the action: the 0.1 is
    // read back from that action right after OnMouseDown.
    button->SetPressedScale(0.8f);
    button->SetPressDuration(0.1f);
    ASSERT_TRUE(button->OnMouseDown());
    auto actions = Actions(*button, UIButton::kPressChannel);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_FLOAT_EQ(actions[0]->GetDuration(), 0.1f);
    EXPECT_TRUE(actions[0]->GetFlags() & UIACTIONFLAG_SYSTEMTIME);

    EXPECT_TRUE(button->OnMouseLeave(Vector()));
    // A count of one, not two, is the point: had the scale back been queued behind the shrink, the
    // channel would hold both and the button would first finish shrinking.
    EXPECT_EQ(Actions(*button, UIButton::kPressChannel).size(), 1u) << "the shrink is replaced by the scale back";
    EXPECT_FALSE(button->OnMouseLeave(Vector())) << "a second leave before the next press does nothing";
    EXPECT_EQ(Actions(*button, UIButton::kPressChannel).size(), 1u);
    ASSERT_TRUE(button->OnMouseDown());
    EXPECT_TRUE(button->OnMouseLeave(Vector())) << "a new press arms the leave again";
}

TEST_F(UIAppSideTest, DisabledButtonTakesNoTouch)
{
    UIButton* button = New<UIButton>();
    ClickLog log;
    // The handler is there so that the empty log means something. OnMouseClick also returns false
    // on a button without handlers, so without this line the test could not tell a disabled button
    // from an unconnected one.
    button->SetClickHandler(new UIClickHandler(&log, 7));
    button->SetInputEnabled(false);
    EXPECT_FALSE(button->OnMouseDown());
    EXPECT_FALSE(button->OnMouseUp());
    EXPECT_FALSE(button->OnMouseClick());
    EXPECT_TRUE(log.ids.empty());
    EXPECT_EQ(Actions(*button, UIButton::kPressChannel).size(), 0u);
}

TEST_F(UIAppSideTest, ClickHandlersAreReplacedOrAppendedInOrder)
{
    UIButton* button = New<UIButton>();
    ClickLog log;
    EXPECT_FALSE(button->OnMouseClick()) << "no handler: the click is not taken";
    button->SetClickHandler(new UIClickHandler(&log, 1));
    // The second set replaces handler 1, so the first click logs just 2. AddClickHandler later
    // appends, and the next click logs 2 and then 3.
    button->SetClickHandler(new UIClickHandler(&log, 2));
    EXPECT_TRUE(button->OnMouseClick());
    EXPECT_EQ(log.ids, (std::vector<int32_t>{2}));
    button->AddClickHandler(new UIClickHandler(&log, 3));
    // Emptied between the clicks, since the log accumulates: without this the second comparison
    // would see 2, 2, 3.
    log.ids.clear();
    button->OnMouseClick();
    EXPECT_EQ(log.ids, (std::vector<int32_t>{2, 3}));
}

TEST_F(UIAppSideTest, SwitchHandlerHidesAndShowsBeforeTheListenerRuns)
{
    UIElement* shown = New<UIElement>();
    UIElement* hidden = New<UIElement>();
    shown->Hide();
    struct Check : UIClickListener {
        UIElement* shown;
        UIElement* hidden;
        bool ok = false;
        // The visibility is judged inside the callback, because after the click both orders would
        // leave the same state. Since shown was hidden beforehand, ok stays false if the listener
        // runs before the switch.
        void OnUIClick(int32_t) override { ok = shown->IsVisible() && !hidden->IsVisible(); }
    } check;
    check.shown = shown;
    check.hidden = hidden;
    UIButton* button = New<UIButton>();
    button->SetClickHandler(new UIClickHandler(shown, hidden, &check, 1));
    button->OnMouseClick();
    EXPECT_TRUE(check.ok);
}

// A handler that releases the button's screen (a menu closing itself) ends
// the click: the other handlers of the released button are not called.
TEST_F(UIAppSideTest, HandlerReleasingItsButtonEndsTheClick)
{
    // Made with plain new instead of New, because the handler itself releases the screen in the
    // middle of the click. Owned by the fixture as well, it would be released a second time at the
    // end of the test.
    UIElement* screen = new UIElement();
    UIButton* button = new UIButton();
    screen->AddChild(button);
    struct Closer : UIClickListener {
        UIElement* screen = nullptr;
        int calls = 0;
        void OnUIClick(int32_t) override
        {
            ++calls;
            // The member is cleared before the release, so a second call would find null and
            // release nothing. The call is counted before this test, so a second handler that runs
            // by mistake still shows up as calls == 2 instead of a crash.
            if (UIElement* s = screen) {
                screen = nullptr;
                s->Release();
            }
        }
    } closer;
    closer.screen = screen;
    button->AddClickHandler(new UIClickHandler(&closer, 1));
    button->AddClickHandler(new UIClickHandler(&closer, 2));
    button->OnMouseClick();
    EXPECT_EQ(closer.calls, 1);
}

TEST_F(UIAppSideTest, ButtonShowRemovesEveryAction)
{
    UIButton* button = New<UIButton>();
    // Two actions of different kinds are queued before the Hide, so that the loop over the
    // channels below has something to find gone. Without them the zero counts would hold even if
    // Show removed nothing.
    button->Scale(1.0f, 2.0f, 0, 0);
    button->Move2(1.0f, 5.0f, 5.0f, 0, 2);
    button->Hide();
    button->Show();
    EXPECT_TRUE(button->IsVisible());
    for (int channel = 0; channel < kUIActionChannelCount; ++channel)
        EXPECT_EQ(Actions(*button, channel).size(), 0u) << "channel " << channel;
}

// --- text input -------------------------------------------------------------------------------------

struct EditCase {
    // Put into the failure message by SCOPED_TRACE, since all rows share the same assertions.
    const char* name;
    const char* start;  // the text set first (cursor at its end)
    // Room in characters, given to the buffer's constructor and so in force when the start text is
    // set: a longer start text is cut to it.
    int32_t maximum;
    int32_t cursor;       // cursor placed before the edit (-1: keep)
    int32_t selectStart;  // selection before the edit (-1: none)
    int32_t selectLength;
    const char* typed;  // characters typed; '<' deletes backwards
    // Also gives the expected length through strlen, so it has to be plain ASCII, where one byte
    // is one character.
    const char* expected;
    // Counted in characters from the start: 0 is before the first one, the text's length is behind
    // the last one.
    int32_t expectedCursor;
};

std::u16string Wide(const char* text)
{
    // Widens byte by byte and decodes no UTF-8, which is enough for the ASCII table. The cast
    // through uint8_t keeps a byte above 127 from being sign-extended where char is signed: 0xE9
    // becomes 0x00E9 and not 0xFFE9.
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out += char16_t(uint8_t(*p));
    return out;
}

// Runs each row on a fresh buffer in a fixed order: text, cursor, selection, then the typed
// characters one by one. Text, length, cursor and selection are compared at the end, so a row with
// several characters checks the result of the whole sequence and not each step.
TEST(TextInputBufferTest, EditingTable)
{
    // Typing over a selection first removes it, then inserts at the cursor, not at the selection's
    // start. With "abcdef", cursor 6 and "bcd" selected, the removal leaves "aef" and moves the
    // cursor to 3, so X gives "aefX" and cursor 4. With the cursor at 2, inside the selection, it
    // falls back to the selection's start at 1, which gives "aXef" and 2. In a full "abcd" the
    // removal of "bc" makes the room that X needs.
    const EditCase cases[] = {
        {"append", "ab", 8, -1, -1, 0, "cd", "abcd", 4},
        {"insert in the middle", "ad", 8, 1, -1, 0, "bc", "abcd", 3},
        // A full input refuses the character: nothing is lost or overwritten.
        {"full at the end", "abcd", 4, -1, -1, 0, "e", "abcd", 4},
        {"full in the middle", "abcd", 4, 2, -1, 0, "x", "abcd", 2},
        {"maximum 0 takes nothing", "", 0, -1, -1, 0, "a", "", 0},
        // The cursor keeps its place relative to the text around the selection.
        {"selection replaced, cursor after it", "abcdef", 8, 6, 1, 3, "X", "aefX", 4},
        {"selection replaced, cursor inside it", "abcdef", 8, 2, 1, 3, "X", "aXef", 2},
        {"selection replaced when full", "abcd", 4, 2, 1, 2, "X", "aXd", 2},
        {"delete backwards", "abc", 8, -1, -1, 0, "<", "ab", 2},
        {"delete backwards in the middle", "abc", 8, 1, -1, 0, "<", "bc", 0},
        {"delete at the start does nothing", "abc", 8, 0, -1, 0, "<", "abc", 0},
        {"delete removes exactly the selection", "abcdef", 8, 1, 2, 3, "<", "abf", 1},
        {"cursor after the selection moves back", "abcdef", 8, 6, 0, 2, "<", "cdef", 4},
        {"selection beyond the text is cut", "abc", 8, 3, 2, 10, "<", "ab", 2},
        {"text longer than the maximum is cut", "abcdefgh", 5, -1, -1, 0, "", "abcde", 5},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextInputBuffer<char16_t> buffer(c.maximum);
        const std::u16string start = Wide(c.start);
        buffer.Set(start.c_str());
        // Position 0 is a real place for the cursor and for a selection, so -1 is what marks "not
        // set" in both fields.
        if (c.cursor >= 0)
            buffer.SetCursor(c.cursor);
        if (c.selectStart >= 0)
            buffer.SetSelection(c.selectStart, c.selectLength);
        // '<' stands for a backward delete and therefore cannot itself be typed by a row. An empty
        // string skips the loop, which leaves just the effect of Set to be checked.
        for (const char* p = c.typed; *p; ++p) {
            if (*p == '<')
                buffer.DeleteBackward();
            else
                buffer.Insert(char16_t(*p));
        }
        EXPECT_EQ(std::u16string(buffer.Text()), Wide(c.expected));
        EXPECT_EQ(buffer.Length(), int32_t(std::strlen(c.expected)));
        EXPECT_EQ(buffer.Cursor(), c.expectedCursor);
        // Holds for every row: an edit uses up the selection, and the rows without one must not
        // gain one.
        EXPECT_EQ(buffer.SelectionLength(), 0);
    }
}

TEST_F(UIAppSideTest, TextInputKeepsItsTextAndRefusesTheCharacterWhenFull)
{
    // The last argument, 3, is the room for characters, which is why 'd' is refused after "abc".
    // The return value tells the caller whether the character was taken.
    UIUniTextInput* input = New<UIUniTextInput>(nullptr, 10, true, 3);
    EXPECT_TRUE(input->IsUIUniTextInput());
    EXPECT_STREQ(input->GetLuaClassName(), "UIUniTextInput");
    for (char16_t c : std::u16string(u"abc"))
        EXPECT_TRUE(input->ProcessKeyCharEvent(c));
    EXPECT_FALSE(input->ProcessKeyCharEvent(u'd'));
    EXPECT_EQ(input->GetInputStringUtf8(), "abc");
    // Makes room again, so the next character is accepted although the input was full a moment
    // ago.
    EXPECT_TRUE(input->DeleteBackward());
    EXPECT_TRUE(input->ProcessKeyCharEvent(u'\u00e9'));
    // The room is counted in characters, not in UTF-8 bytes: the accented letter takes one of the
    // three places but two bytes here, so three characters come back as four bytes.
    EXPECT_EQ(input->GetInputStringUtf8(), "ab\xC3\xA9");
    input->ResetInput();
    EXPECT_EQ(input->GetLength(), 0);
}

TEST_F(UIAppSideTest, TextInputCursorElementFollowsAndBlinks)
{
    UIUniTextInput* input = New<UIUniTextInput>(nullptr, 10, true, 8);
    input->CreateCursorElement(Vector(1, 0, 0, 1));
    UIElement* cursor = input->GetCursorElement();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetParent(), input);
    EXPECT_FALSE(cursor->IsVisible()) << "hidden until editing begins";
    input->ShowCursor();
    EXPECT_TRUE(cursor->IsVisible());
    input->HideCursor();
    // A new cursor element replaces (and releases) the old one.
    UIElement* bar = new UIElement();
    input->SetCursorElement(bar);
    EXPECT_EQ(input->GetCursorElement(), bar);
    // Checks that the old cursor element has left the child list: the new one is the first child
    // and has no sibling. Were the old one merely forgotten by the input, it would still stand
    // here as a child.
    EXPECT_EQ(input->GetFirstChild(), bar);
    EXPECT_EQ(bar->GetNextSibling(), nullptr);
}

// --- list -------------------------------------------------------------------------------------------

class UIListTest : public UIAppSideTest {
protected:
    void SetUp() override
    {
        // Ten entries of 50 make a content 500 high in a list 200 high, so there are 300 to
        // scroll; the limits in the tests below rest on these numbers. The content is set before
        // the entries, because they become its children.
        list_ = New<UIList>();
        list_->SetSize(100.0f, 200.0f);
        content_ = new UIElement();
        list_->SetContent(content_);
        for (int i = 0; i < 10; ++i)
            list_->AddEntry(new UIElement(), 50.0f);
    }
    UIList* list_ = nullptr;
    UIElement* content_ = nullptr;
};

TEST_F(UIListTest, EntriesStackAndTheContentHeightGrows)
{
    EXPECT_FLOAT_EQ(list_->GetContentHeight(), 500.0f);
    EXPECT_EQ(list_->GetApplicationItemCount(), 10);
    int index = 0;
    // Each entry starts where the heights before it end: 0, 50, 100 and so on up to 450 for the
    // last of the ten.
    for (UIElement* entry = content_->GetFirstChild(); entry; entry = entry->GetNextSibling(), ++index)
        EXPECT_FLOAT_EQ(entry->GetRenderPosition().y, 50.0f * float(index));
}

TEST_F(UIListTest, DraggingFollowsTheFingerAndStopsAtTheLimits)
{
    list_->TouchBegan(0.0f);
    list_->TouchMoved(Vector(0.5f, 0.50f, 0, 1));  // starts the drag
    EXPECT_EQ(list_->GetState(), UIList::STATE_DRAGGING);
    // Touch positions are fractions of the layout height, scroll positions are in layout units.
    // The first move just sets the reference point; the next one, from 0.50 to 0.40, scrolls by
    // -0.1 times the layout height. Negative values move the content up.
    const float scale = UIScreen::GetLayoutHeight();
    list_->TouchMoved(Vector(0.5f, 0.40f, 0, 1));
    EXPECT_NEAR(list_->GetScrollPosition(), -0.1f * scale, 0.01f);
    EXPECT_NEAR(content_->GetRenderPosition().y, -0.1f * scale, 0.01f) << "the content moves on the render side";
    // Far down: the scroll is refused once the end is past the margin.
    for (int i = 0; i < 20; ++i)
        list_->TouchMoved(Vector(0.5f, 0.40f - 0.05f * float(i + 1), 0, 1));
    const float bottom = list_->GetScrollPosition();
    // At a scroll of -300 the content's end, 500 - 200, meets the list's lower edge, and the
    // margin allows some way beyond that. A move is refused when the position is already past this
    // limit, so the last accepted step may overshoot it. That step is at most 0.05 of the layout
    // height, and the bound below allows 0.06 and one unit for rounding.
    EXPECT_LT(UIList::kScrollMargin + bottom + 500.0f - 200.0f, 0.0f);
    EXPECT_GT(UIList::kScrollMargin + bottom + 500.0f - 200.0f, -0.06f * scale - 1.0f);
    // Scrolling further out is refused by return value, and the list does not count as settled
    // while it stands past its end.
    EXPECT_FALSE(list_->ScrollDown(-10.0f));
    EXPECT_FALSE(list_->IsSettled());
}

TEST_F(UIListTest, FlickGlidesAndStopsWithinOneSecond)
{
    list_->TouchBegan(0.0f);
    list_->TouchMoved(Vector(0.5f, 0.5f, 0, 1));
    list_->TouchMoved(Vector(0.5f, 0.49f, 0, 1));
    // The finger moved one hundredth of the layout height within 0.05 seconds, quick enough that
    // the release starts a glide instead of leaving the list at rest.
    list_->TouchEnded(0.05f);
    EXPECT_EQ(list_->GetState(), UIList::STATE_GLIDING);
    EXPECT_LE(std::abs(list_->GetVelocity()), UIList::kMaximumSpeed);
    float t = 0.05f;
    // The bound on t makes an endless glide fail at the check below instead of hanging the test.
    // The glide starts at 0.05, so one second later is 1.05, and one step of 1/30 more gives about
    // 1.083, just inside the 1.1.
    while (list_->GetState() == UIList::STATE_GLIDING && t < 5.0f) {
        t += 1.0f / 30.0f;
        list_->Step(t);
    }
    EXPECT_LE(t, 1.1f) << "gliding ends within a second";
    // After the glide the list may still have to spring back from a limit, so further steps are
    // granted until it is idle. The count bounds this loop as the time bounds the one above.
    for (int i = 0; i < 400 && list_->GetState() != UIList::STATE_IDLE; ++i)
        list_->Step(t += 1.0f / 30.0f);
    EXPECT_EQ(list_->GetState(), UIList::STATE_IDLE);
}

TEST_F(UIListTest, ContentPulledPastTheTopSpringsBackByAFractionPerStep)
{
    // The finger goes down by 0.02 of the layout height while the list stands at its top, which
    // makes the scroll position positive: the content's top edge is now below the list's.
    list_->TouchMoved(Vector(0.5f, 0.50f, 0, 1));
    list_->TouchMoved(Vector(0.5f, 0.52f, 0, 1));
    const float pulled = list_->GetScrollPosition();
    ASSERT_GT(pulled, 0.0f);
    list_->TouchEnded(10.0f);  // a slow release: hardly any speed
    float t = 10.0f;
    // Even a slow release passes through the gliding state first, and the spring back begins when
    // that ends. The limit of 12 seconds again turns an endless glide into a failed check.
    while (list_->GetState() == UIList::STATE_GLIDING && t < 12.0f)
        list_->Step(t += 0.05f);
    ASSERT_EQ(list_->GetState(), UIList::STATE_BOUNCING);
    const float before = list_->GetScrollPosition();
    // Below 1 the list counts as back in place and goes idle, so the distance must still be larger
    // for the next step to show the spring at work.
    ASSERT_GT(before, 1.0f);
    list_->Step(t);
    // One step keeps 95 percent of the distance, so 10 would become 9.5. The step is given the
    // same time as the last one, so the movement depends on the number of steps and not on the
    // time between them.
    EXPECT_NEAR(list_->GetScrollPosition(), before * 0.95f, 0.001f);
    // The time stands still at 10.1 in this loop, which the spring does not mind. The distance
    // halves about every 14 steps, so 500 are ample to get below 1 from any distance a touch can
    // pull.
    for (int i = 0; i < 500 && list_->GetState() != UIList::STATE_IDLE; ++i)
        list_->Step(10.1f);
    EXPECT_LT(list_->GetScrollPosition(), 1.0f);
    EXPECT_EQ(list_->GetState(), UIList::STATE_IDLE);
}

TEST_F(UIAppSideTest, ListWithoutContentNeverBounces)
{
    // No content is set, so the touches and steps have to work without a content element to move.
    // The steps are one second apart, from 1 to 10, long enough for a glide to end; which state
    // follows it is left open.
    UIList* list = New<UIList>();
    list->TouchMoved(Vector(0.5f, 0.5f, 0, 1));
    list->TouchMoved(Vector(0.5f, 0.6f, 0, 1));
    list->TouchEnded(1.0f);
    for (int i = 0; i < 10; ++i)
        list->Step(1.0f + float(i));
    EXPECT_NE(list->GetState(), UIList::STATE_GLIDING);
}

// --- console panel -----------------------------------------------------------------------------------

TEST_F(UIAppSideTest, ConsolePanelShiftsItsLinesAndTakesTypedCommands)
{
    UIConsolePanel* panel = New<UIConsolePanel>(nullptr, 12);
    EXPECT_FALSE(panel->IsVisible()) << "hidden until opened";
    for (int i = 0; i < UIConsolePanel::kLineCount + 2; ++i)
        panel->AddLine(std::to_string(i).c_str(), Vector(1, 0, 0, 1));
    EXPECT_STREQ(panel->GetLineText(0), "12");
    EXPECT_STREQ(panel->GetLineText(UIConsolePanel::kLineCount - 1), "2") << "the oldest lines dropped out";
    // A null text still shifts the lines and adds an empty one.
    panel->AddLine(nullptr, Vector(1, 1, 1, 1));
    EXPECT_STREQ(panel->GetLineText(0), "");

    // Deliberately shorter than the command typed below, to check the cut: seven characters and
    // the terminator fit, so "print(12345)" arrives as "print(1".
    char buffer[8];
    // Nothing has been confirmed with Return yet, so there is no command to take.
    EXPECT_FALSE(panel->TakeCommand(buffer, sizeof(buffer)));
    for (char c : std::string("print(12345)"))
        panel->OnKeyChar(int8_t(c));
    // Code 8 is backspace: it removes the closing bracket, which the next line types again, so the
    // text ends up as it was before.
    panel->OnKeyChar(8);
    panel->OnKeyChar(int8_t(')'));
    EXPECT_STREQ(panel->GetInputText(), "print(12345)");
    panel->OnKeyChar(13);
    EXPECT_STREQ(panel->GetInputText(), "") << "Return empties the command line";
    EXPECT_STREQ(panel->GetLineText(0), "print(12345)") << "and echoes it";
    ASSERT_TRUE(panel->TakeCommand(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "print(1") << "at most size - 1 characters";
    // A command that was cut counts as taken too: the rest of it is not handed out by a second
    // call.
    EXPECT_FALSE(panel->TakeCommand(buffer, sizeof(buffer))) << "taken once";
}

// --- recipes ------------------------------------------------------------------------------------------

UITextRecipe* TextRecipe(const char* name, const char* text, bool wrap = false)
{
    // Returned without an owner; each use here ends in an AddChild. The wrap flag decides the
    // class of the element built from it: with wrap it becomes a UITextBox, without it a UIText,
    // as the expected shapes show.
    auto* recipe = new UITextRecipe();
    recipe->SetName(name);
    recipe->SetText(text);
    recipe->SetWrap(wrap);
    return recipe;
}

// The tree of names and classes of an element, for comparing with the
// expected one: "Name:Class(children...)".
std::string Shape(const UIElement& element)
{
    std::string out = std::string(element.GetName().c_str()) + ":" + element.GetLuaClassName();
    // The suffixes are needed because GetLuaClassName does not tell these classes from simpler
    // ones: a button reports "UIPicture" and a round list "UIElement". Without them a recipe that
    // made the wrong class would pass the comparison.
    if (element.IsUITextBox())
        out += "/box";
    if (element.IsUIButton())
        out += "/button";
    if (element.IsUIRoundList())
        out += "/round";
    // Asked before the radio container and joined by else, so an element that answers yes to both
    // is marked as tabs alone.
    if (element.IsUITabbedContainer())
        out += "/tabs";
    else if (element.IsUIRadioButtonContainer())
        out += "/radio";
    if (!element.GetFirstChild())
        return out;
    out += "(";
    // Goes down the tree depth first and in sibling order, with commas between siblings, so a
    // change of order or nesting changes the string as much as a missing element does.
    for (const UIElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        out += Shape(*child) + (child->GetNextSibling() ? "," : "");
    return out + ")";
}

class UIRecipeTest : public UIAppSideTest {
protected:
    // Builds a recipe tree in which some branches must not appear in the result: "ToolOnly" is
    // disabled in the game and "Kept" lies under the clipboard. The expected shapes leave both
    // out, so they guard the filtering as well as the building.
    void SetUp() override
    {
        RegisterUIClasses();
        auto* panel = new UIElementRecipe();
        panel->SetName("Panel");
        panel->Values().position = Vector(10, 20, 0, 1);
        panel->AddChild(TextRecipe("Title", "Hello"));
        panel->AddChild(TextRecipe("Body", "Long text", true));
        auto* off = TextRecipe("ToolOnly", "x");
        off->SetDisabled(UIRECIPE_DISABLED_IN_GAME);
        panel->AddChild(off);
        auto* button = new UIButtonRecipe();
        button->SetName("Ok");
        button->Values().size = Vector(40, 20, 0, 0);
        auto* pressed = new UIElementPreset();
        pressed->SetId("Pressed");
        pressed->Values().position = Vector(5, 6, 0, 1);
        pressed->Values().color = HDRColor(0, 255, 0, 255, 1.0f);
        // A preset holds a full set of values, but just the properties listed here take effect.
        // "Pressed" lists position and colour, so its size is ignored and the button keeps its 40
        // by 20.
        pressed->AddActiveProperty("Position");
        pressed->AddActiveProperty("Color");
        button->AddPreset(pressed);
        auto* bigger = new UIElementPreset();
        bigger->SetId("Bigger");
        bigger->Values().size = Vector(80, 40, 0, 0);
        bigger->AddActiveProperty("Size");
        button->AddPreset(bigger);
        panel->AddChild(button);
        root_.AddChild(panel);
        root_.AddChild(TextRecipe("Second", "2"));
        auto* clipboard = new UIClipboardRecipe();
        clipboard->AddChild(TextRecipe("Kept", "for tools"));
        root_.AddChild(clipboard);
    }
    UIScreenRecipe root_;
};

TEST_F(UIRecipeTest, TreeBuiltFromTheRootAndFromASubrecipe)
{
    // Without a name the whole tree is built under an unnamed container, hence the leading
    // ":UIElement" in the shape. With a name, as further down, that recipe's own element is the
    // root of the result.
    UIElement* container = UIElement::CreateFromRecipeObject(&root_, nullptr, nullptr, true);
    ASSERT_NE(container, nullptr);
    Own(container);
    EXPECT_EQ(Shape(*container),
              ":UIElement(Panel:UIElement(Title:UIText,Body:UITextBox/box,Ok:UIPicture/button),Second:UIText)");
    EXPECT_TRUE(container->GetFlags() & UIFLAG_TRANSPARENT);
    EXPECT_TRUE(container->GetFlags() & UIFLAG_DRAWPENDINGUIELEMENTS);
    UIElement* panel = container->FindElementByName("Panel");
    EXPECT_EQ(panel->GetRenderPosition().x, 10.0f);
    EXPECT_TRUE(panel->GetFlags() & UIFLAG_DRAWPENDINGUIELEMENTSBEFORE) << "not a picture";
    // The element points at the recipe object itself and not at a copy, which is how a preset can
    // later be applied by its name alone.
    EXPECT_EQ(panel->GetRecipe(), root_.GetChildren()[0]);

    // A button recipe without further settings: focusable, active, centred.
    UIElement* ok = container->FindElementByName("Ok");
    EXPECT_TRUE(ok->GetFlags() & UIFLAG_FOCUSABLEWITHMOUSE);
    EXPECT_TRUE(ok->IsInputEnabled());
    EXPECT_EQ(ok->GetAnchorOffset().x, -20.0f);
    // Centred means an anchor of minus half the size: the 40 by 20 of the recipe gives -20 and
    // -10.
    EXPECT_EQ(ok->GetAnchorOffset().y, -10.0f);
    EXPECT_EQ(UIElement::FindFocusableElement(ok->GetId()), ok);

    UIElement* sub = UIElement::CreateFromRecipeObject(&root_, nullptr, "Panel", true);
    ASSERT_NE(sub, nullptr);
    Own(sub);
    EXPECT_EQ(Shape(*sub), "Panel:UIElement(Title:UIText,Body:UITextBox/box,Ok:UIPicture/button)");
    // A name that matches no recipe gives null rather than an empty element, so callers can tell
    // the two apart.
    EXPECT_EQ(UIElement::CreateFromRecipeObject(&root_, nullptr, "Missing", true), nullptr);
}

TEST_F(UIRecipeTest, PresetAppliedAtOnceOrAsActionsThatRunTogether)
{
    UIElement* panel = UIElement::CreateFromRecipeObject(&root_, nullptr, "Panel", true);
    Own(panel);
    UIElement* ok = panel->FindElementByName("Ok");
    ok->ApplyRecipePreset("Pressed");
    EXPECT_EQ(ok->GetRenderPosition().x, 5.0f);
    // Recipe colours are given from 0 to 255 and reach the element scaled to 0 to 1: the green 255
    // becomes 1.0 in y, the red 0 stays 0 in x.
    EXPECT_EQ(ok->GetRenderColor().y, 1.0f);
    EXPECT_EQ(ok->GetRenderColor().x, 0.0f);
    EXPECT_EQ(ok->GetRenderSize().x, 40.0f) << "the size is not listed";

    // With a duration of 0.5 the preset is queued as actions on channel 2 and not applied on the
    // spot. "Bigger" lists just its size, so one action is expected.
    ok->ApplyRecipePreset("Bigger", false, 0.5f, UIACTIONFLAG_SYSTEMTIME, 2);
    auto actions = Actions(*ok, 2);
    ASSERT_EQ(actions.size(), 1u) << "only the listed size";
    // UIACTIONFLAG_DONOTWAIT is added to the flag that was passed in. It lets the actions of a
    // preset with several properties run side by side instead of one after another on the channel.
    EXPECT_EQ(actions[0]->GetFlags(), uint32_t(UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_DONOTWAIT));

    // The empty name puts back the recipe's values of every listed property.
    ok->ApplyRecipePreset("", false, 0.0f, 0, 2);
    EXPECT_EQ(ok->GetRenderPosition().x, 0.0f);
    EXPECT_EQ(ok->GetRenderSize().x, 40.0f);
    EXPECT_EQ(ok->GetRenderColor().x, 1.0f);
    EXPECT_EQ(Actions(*ok, 2).size(), 0u) << "the channel's actions removed";
    ok->ApplyRecipePreset("Unknown");
    EXPECT_EQ(ok->GetRenderPosition().x, 0.0f);

    Vector value;
    ok->LoadRecipeVectorProperty(value, "Position", "Pressed");
    // The 6 is the y of the position in "Pressed". The value comes from the recipe data, not from
    // the element, whose position has just been put back to 0.
    EXPECT_EQ(value.y, 6.0f);
    ok->LoadRecipeVectorProperty(value, "Size", "Nope");
    EXPECT_EQ(value.x, 40.0f) << "falls back to the recipe";
    EXPECT_TRUE(ok->GetRecipeBoolProperty("Focusable with mouse"));
    // A false answer can therefore mean that the property is off or that it is no bool at all; the
    // call does not tell which.
    EXPECT_FALSE(ok->GetRecipeBoolProperty("Size")) << "not a bool";
}

TEST_F(UIRecipeTest, HiddenPresetOnAnAlreadyHiddenElementChangesNothing)
{
    UIElementRecipe recipe;
    auto* gone = new UIElementPreset();
    gone->SetId("Gone");
    gone->Values().hidden = true;
    gone->AddActiveProperty("Hidden");
    recipe.AddPreset(gone);
    UIElement* element = New<UIElement>();
    element->Hide();
    // The same call is made twice with the element's visibility as the one difference. Hidden
    // already, there is nothing to blend out, so no action may be left on the channel; once shown,
    // one is.
    recipe.ApplyPreset("Gone", *element, 0.5f, 0, 1);
    EXPECT_EQ(Actions(*element, 1).size(), 0u);
    element->Show();
    recipe.ApplyPreset("Gone", *element, 0.5f, 0, 1);
    EXPECT_EQ(Actions(*element, 1).size(), 1u) << "a blend-out";
}

// --- round list, radio buttons and tabs from recipes ------------------------------------------------

UIElementRecipe* Node(UIElementRecipe* recipe, const char* name, Vector size, Vector position = Vector(0, 0, 0, 1))
{
    // Fills in the recipe it was given and returns the same object, so calls can be nested
    // straight into AddChild. Positions carry 1 as their fourth component and sizes 0, which the
    // default position and all callers here follow.
    recipe->SetName(name);
    recipe->Values().size = size;
    recipe->Values().position = position;
    return recipe;
}

// A button with its mark icon and a "Touched" preset (a colour).
UIElementRecipe* MarkedButton(const char* name, Vector size = Vector(40, 20, 0, 0),
                              Vector position = Vector(0, 0, 0, 1))
{
    UIElementRecipe* button = Node(new UIButtonRecipe(), name, size, position);
    // The icon has to be the button's first child, because MarkShown looks at that child and no
    // other.
    button->AddChild(Node(new UIPictureRecipe(), UIButton::kMarkIconName, Vector(8, 8, 0, 0)));
    auto* touched = new UIElementPreset();
    touched->SetId("Touched");
    touched->Values().color = HDRColor(255, 200, 0, 255, 1.0f);
    touched->AddActiveProperty("Color");
    button->AddPreset(touched);
    return button;
}

class ClickRecorder : public UIClickListener {
public:
    // For the radio container the id tells the button: it is the first id given to AddButtons plus
    // the button's index.
    void OnUIClick(int32_t id) override { clicks.push_back(id); }
    std::vector<int32_t> clicks;
};

class UIContainerRecipeTest : public UIAppSideTest {
protected:
    // Builds one wheel, one radio container and one tab container under a single root, in this
    // order, on which the indices into GetChildren below rely. The wheel is 90 high with entries
    // of 30, so three rows fit into it.
    void SetUp() override
    {
        RegisterUIClasses();
        auto* wheel = new UIRoundListRecipe();
        Node(wheel, "Wheel", Vector(100, 90, 0, 0));
        UIElementRecipe* entry = Node(new UIElementRecipe(), UIRoundList::kEntryName, Vector(100, 30, 0, 0));
        entry->AddChild(TextRecipe(UIRoundList::kValueName, ""));
        wheel->AddChild(entry);
        root_.AddChild(wheel);

        UIElementRecipe* modes = Node(new UIRadioButtonContainerRecipe(), "Modes", Vector(120, 20, 0, 0));
        for (const char* name : {"A", "B", "C"})
            modes->AddChild(MarkedButton(name));
        // A child that is not a button, so that AddButtons has something to pass over: it has to
        // count three, not four.
        modes->AddChild(TextRecipe("Caption", "not a button"));
        root_.AddChild(modes);

        UIElementRecipe* tabs = Node(new UITabbedContainerRecipe(), "Tabs", Vector(300, 200, 0, 0));
        for (int i = 0; i < 3; ++i) {
            // All three tabs carry the same name, so a lookup by name could not tell them apart;
            // the tests reach pages and buttons by index.
            UIElementRecipe* tab = Node(new UIElementRecipe(), "Tab0", Vector(300, 200, 0, 0));
            // The pages' own sizes differ; the first one's is shared out.
            tab->AddChild(Node(new UIElementRecipe(), UITabbedContainer::kPageName,
                               Vector(300.0f - 50.0f * i, 150, 0, 0), Vector(0, 50, 0, 1)));
            // The pages are 300, 250 and 200 wide. Without a button, the third tab makes the page
            // count differ from the button count, which the tab test uses.
            if (i < 2)  // the third tab has a page and no button
                tab->AddChild(MarkedButton(UITabbedContainer::kButtonName, Vector(80, 40, 0, 0), Vector(10, 0, 0, 1)));
            tabs->AddChild(tab);
        }
        root_.AddChild(tabs);
        container_ = UIElement::CreateFromRecipeObject(&root_, nullptr, nullptr, true);
        Own(container_);
    }
    template <class T>
    T* Find(const char* name) const
    {
        // Gives null both when no element has the name and when it is of another class, as
        // dynamic_cast passes null through. Callers therefore assert the result before using it.
        return dynamic_cast<T*>(container_->FindElementByName(name));
    }
    static bool MarkShown(const UIElement* button)
    {
        // A button without any child counts as not marked.
        const UIElement* mark = button->GetFirstChild();
        return mark && mark->IsVisible();
    }

    UIScreenRecipe root_;
    UIElement* container_ = nullptr;
};

TEST_F(UIContainerRecipeTest, EachRecipeMakesItsWidget)
{
    // Eleven identical entries for the numbers 0 to 10, joined by commas in the form that Shape
    // writes. The one entry in the recipe is the pattern for all of them.
    const std::string entries = [] {
        std::string out;
        for (int i = 0; i <= 10; ++i)
            out += std::string(i ? "," : "") + "RoundListEntry:UIElement(Value:UIText)";
        return out;
    }();
    const std::string tab = "Tab0:UIElement(Tab:UIElement,TabButton:UIPicture/button(MarkIcon:UIPicture))";
    // The wheel's entries hang under an unnamed element of its own, which no recipe describes. The
    // last tab stands apart because it has no button.
    EXPECT_EQ(
        Shape(*container_),
        ":UIElement(Wheel:UIElement/round(:UIElement(" + entries + "))," +
            "Modes:UIElement/radio(A:UIPicture/button(MarkIcon:UIPicture),B:UIPicture/button(MarkIcon:UIPicture)," +
            "C:UIPicture/button(MarkIcon:UIPicture),Caption:UIText)," + "Tabs:UIElement/tabs(" + tab + "," + tab +
            ",Tab0:UIElement(Tab:UIElement)))");
    EXPECT_STREQ(root_.GetChildren()[1]->GetElementClassName(), "UIRadioButtonContainerRecipe");
    EXPECT_STREQ(root_.GetChildren()[2]->GetElementClassName(), "UITabbedContainerRecipe");
    EXPECT_STREQ(root_.GetChildren()[0]->GetElementClassName(), "UIRoundList");
    for (const char* name : {"UIRoundListRecipe", "UIRadioButtonContainerRecipe", "UITabbedContainerRecipe"}) {
        // Creates each recipe by its name and asks the new object for its name again, so a class
        // registered under the wrong name is noticed. The unique_ptr deletes the object at the end
        // of each pass.
        std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create(name));
        auto* recipe = dynamic_cast<UIElementRecipe*>(made.get());
        ASSERT_NE(recipe, nullptr) << name;
        EXPECT_STREQ(recipe->GetClassName(), name);
    }
}

// The default range 0 to 10: eleven entries stacked down, with 10 moved
// right above 0 and 9 above 10.
TEST_F(UIContainerRecipeTest, RoundListWrapsItsTwoHighestNumbersAboveTheLowest)
{
    auto* wheel = Find<UIRoundList>("Wheel");
    ASSERT_NE(wheel, nullptr);
    // Ordered by number and not by place: entries[10] shows "10" although it stands near the top.
    // The first and last entry checked below go by place instead.
    const std::vector<UIElement*>& entries = wheel->GetEntries();
    ASSERT_EQ(entries.size(), 11u);
    for (int v = 0; v <= 10; ++v) {
        auto* value = dynamic_cast<UIText*>(entries[size_t(v)]->FindElementByName("Value"));
        ASSERT_NE(value, nullptr);
        const std::string digits = std::to_string(v);
        EXPECT_EQ(std::u16string(value->GetRenderText()), std::u16string(digits.begin(), digits.end()));
    }
    EXPECT_EQ(entries[0]->GetRenderPosition().y, 0.0f);
    // Numbers 0 to 8 stand at 30 times their value, so 8 is at 240 and is the lowest row.
    EXPECT_EQ(entries[8]->GetRenderPosition().y, 240.0f);
    EXPECT_EQ(entries[10]->GetRenderPosition().y, -30.0f) << "10 right above 0";
    EXPECT_EQ(entries[9]->GetRenderPosition().y, -60.0f) << "9 above 10";
    EXPECT_EQ(wheel->GetFirstEntry(), entries[9]);
    EXPECT_EQ(wheel->GetLastEntry(), entries[8]);
    EXPECT_EQ(wheel->GetEntryHeight(), 30.0f);
    EXPECT_EQ(wheel->GetTopOffset(), -60.0f);
    // The stack is 330 high but begins 60 above zero, so its lower edge is at 270. A wheel 90 high
    // reaches that edge when its top is at 180, which is what 330 - 90 - 60 gives.
    EXPECT_EQ(wheel->GetBottomOffset(), 330.0f - 90.0f - 60.0f);
    EXPECT_EQ(wheel->GetApplicationItemCount(), 11);
}

TEST_F(UIContainerRecipeTest, RadioButtonsSelectOneAndTellTheListenerOnce)
{
    auto* modes = Find<UIRadioButtonContainer>("Modes");
    ASSERT_NE(modes, nullptr);
    ClickRecorder listener;
    modes->SetListener(&listener);
    // The buttons get the ids 5, 6 and 7 in child order, so id minus 5 is the index used below.
    ASSERT_EQ(modes->AddButtons(5), 3) << "the caption is no button";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(MarkShown(modes->GetButton(i))) << i;

    // A click goes through the button's handler to the container.
    ASSERT_TRUE(modes->GetButton(1)->Click());
    EXPECT_EQ(modes->GetSelectedIndex(), 1);
    EXPECT_TRUE(MarkShown(modes->GetButton(1)));
    modes->OnButtonClicked(6);
    EXPECT_EQ(listener.clicks, std::vector<int32_t>{6}) << "the selected one again tells nobody";

    modes->OnButtonClicked(7);
    EXPECT_FALSE(MarkShown(modes->GetButton(1)));
    EXPECT_TRUE(MarkShown(modes->GetButton(2)));
    // Ids outside 5 to 7 are turned down on both sides; the call answers kNoSelection for 8 as
    // well as for 4.
    EXPECT_EQ(modes->SetSelected(8), UIRadioButtonContainer::kNoSelection) << "no button has id 8";
    EXPECT_EQ(modes->SetSelected(4), UIRadioButtonContainer::kNoSelection);

    // While disabled a click only clears the old mark.
    modes->SetSelected(5);
    modes->SetInputEnabled(false);
    modes->OnButtonClicked(6);
    EXPECT_FALSE(MarkShown(modes->GetButton(0)));
    // The index stays at 0 although the mark of button 0 is gone, and the refused click on 6
    // reaches no listener. The log below also shows that SetSelected(5) told nobody: it still
    // holds just the two clicks, 6 and 7.
    EXPECT_EQ(modes->GetSelectedIndex(), 0);
    EXPECT_EQ(listener.clicks, (std::vector<int32_t>{6, 7}));

    // With a selection preset the new button animates to it.
    modes->SetInputEnabled(true);
    modes->SetSelectionPreset("Touched");
    modes->OnButtonClicked(7);
    EXPECT_EQ(modes->GetSelectedIndex(), 2);
    // One action on channel 0 shows that the preset was queued to run over time; applied at once
    // it would leave no action behind.
    EXPECT_EQ(Actions(*modes->GetButton(2), 0).size(), 1u);
}

TEST_F(UIContainerRecipeTest, TabsShowOnePageAndLayTheirButtonsOut)
{
    auto* tabs = Find<UITabbedContainer>("Tabs");
    ASSERT_NE(tabs, nullptr);
    // AddTabs counts buttons and not tabs. It also selects the first tab, so the pages need no
    // call to SelectTab before they are checked.
    ASSERT_EQ(tabs->AddTabs(0), 2) << "the third tab has no button";
    ASSERT_EQ(tabs->GetPageCount(), 3) << "but its page counts";
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    EXPECT_TRUE(tabs->GetPage(0)->IsVisible());
    EXPECT_FALSE(tabs->GetPage(1)->IsVisible());
    EXPECT_FALSE(tabs->GetPage(2)->IsVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->GetPage(i)->GetRenderSize().x, 300.0f) << "the first page's size for all " << i;
        EXPECT_EQ(tabs->GetPage(i)->GetRenderPosition().y, 50.0f) << i;
    }
    // Width 300 shared by two buttons: 150 each; 80 wide in the recipe, so
    // centred 35 in from the first button's x of 10.
    const float expectedX[2] = {45.0f, 195.0f};
    for (int i = 0; i < 2; ++i) {
        UIButton* button = tabs->GetButton(i);
        EXPECT_EQ(button->GetRenderPosition().x, expectedX[i]) << i;
        EXPECT_EQ(button->GetRenderSize().x, 150.0f) << i;
        EXPECT_EQ(button->GetRenderSize().y, 40.0f) << i;
        // The anchor is moved along with the width, to minus half of 150, so the widened button
        // stays centred on its place. The height is not shared out and keeps the recipe's 40.
        EXPECT_EQ(button->GetAnchorOffset().x, -75.0f) << i;
        // The first child is the mark icon, 8 wide in its recipe, so a width of 150 shows that it
        // was stretched with the button.
        EXPECT_EQ(button->GetFirstChild()->GetRenderSize().x, 150.0f) << "its pictures too";
    }

    ASSERT_TRUE(tabs->GetButton(1)->Click());
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    EXPECT_FALSE(tabs->GetPage(0)->IsVisible());
    EXPECT_TRUE(tabs->GetPage(1)->IsVisible());
    EXPECT_EQ(Actions(*tabs->GetButton(1), 0).size(), 1u) << "\"Touched\" over 0.1 s";
    EXPECT_EQ(tabs->SelectTab(2), 1) << "as many as there are buttons: ignored";
    // Refused calls return the selection still in force, here 1, and leave its page visible.
    EXPECT_EQ(tabs->SelectTab(-1), 1);
    EXPECT_TRUE(tabs->GetPage(1)->IsVisible());
}

// --- the list's entries from its own recipe ----------------------------------------------------------

// A list 120 high of rows 30 high: its subrecipes are the row, the fixed
// entry, the loading icon, the more-entries button and the empty text.
class UIListRecipeTest : public UIAppSideTest {
protected:
    void SetUp() override
    {
        RegisterUIClasses();
        UIElementRecipe* list = Node(new UIListRecipe(), "Scores", Vector(100, 120, 0, 0));
        UIElementRecipe* row = Node(new UIElementRecipe(), "Row", Vector(100, 30, 0, 0));
        row->AddChild(TextRecipe("Name", ""));
        list->AddChild(row);
        list->AddChild(Node(new UIElementRecipe(), UIList::kFixedEntryName, Vector(100, 30, 0, 0)));
        list->AddChild(Node(new UIPictureRecipe(), UIList::kLoadingIconName, Vector(16, 16, 0, 0)));
        list->AddChild(Node(new UIButtonRecipe(), UIList::kMoreEntriesName, Vector(80, 40, 0, 0), Vector(10, 0, 0, 1)));
        list->AddChild(TextRecipe(UIList::kEmptyTextName, "Nothing here"));
        root_.AddChild(list);
        tree_ = UIElement::CreateFromRecipeObject(&root_, nullptr, nullptr, true);
        Own(tree_);
        list_ = dynamic_cast<UIList*>(tree_->FindElementByName("Scores"));
        ASSERT_NE(list_, nullptr);
        // Puts in a fresh content element, which is why this fixture calls no SetContent as the
        // one further up does. It runs after the null check, because a failed ASSERT in SetUp ends
        // it and the test body is not run.
        list_->Reset(false);
    }

    UIScreenRecipe root_;
    UIElement* tree_ = nullptr;
    UIList* list_ = nullptr;
};

TEST_F(UIListRecipeTest, EntriesStackFromTheirSubrecipeAndOneFixedEntryStandsForTheOwnLine)
{
    // An unknown row name gives null and must leave no trace: neither the count nor the height may
    // have grown.
    EXPECT_EQ(list_->AddEntry("NoSuchRow", false), nullptr);
    EXPECT_EQ(list_->GetEntryCount(), 0);
    EXPECT_EQ(list_->GetApplicationContentHeight(), 0.0f);

    // Entries 2 and 3 both ask to be the fixed one. Entry 2 comes first and gets it, which is why
    // the index checked below is 2.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(list_->AddEntry("Row", i >= 2), nullptr) << i;
    ASSERT_EQ(list_->GetEntryCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list_->GetEntry(i)->GetRenderPosition().y, 30.0f * float(i)) << i;
        EXPECT_TRUE(list_->GetEntry(i)->GetFlags() & 128u) << i;
        EXPECT_EQ(list_->GetEntry(i)->GetParent(), list_->GetContent()) << i;
    }
    EXPECT_EQ(list_->GetApplicationContentHeight(), 120.0f);
    // The index just past the end gives null, so callers may probe for it.
    EXPECT_EQ(list_->GetEntry(4), nullptr);

    // The first entry added fixed makes the fixed entry; the second does not.
    EXPECT_EQ(list_->GetFixedEntryIndex(), 2);
    UIElement* fixed = list_->GetFixedEntry();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetParent(), list_) << "on the list, not in the scrolled content";
    EXPECT_FALSE(fixed->IsVisible());
    EXPECT_TRUE(fixed->GetFlags() & UIFLAG_DRAWPENDINGUIELEMENTSBEFORE);
    EXPECT_EQ(list_->GetVisibleEntryCount(), 4) << "120 high, rows of 30";
}

TEST_F(UIListRecipeTest, ResetEmptiesTheListAndKeepsTheScrollOnlyWhenAsked)
{
    list_->AddEntry("Row", true);
    // Together with the fixed row this makes ten rows, 300 high in a list of 120. The content has
    // to be taller than the list for the drag below to have somewhere to go.
    for (int i = 0; i < 9; ++i)
        list_->AddEntry("Row", false);
    list_->TouchBegan(0.0f);
    list_->TouchMoved(Vector(0.5f, 0.5f, 0, 1));
    list_->TouchMoved(Vector(0.5f, 0.45f, 0, 1));
    const float scrolled = list_->GetScrollPosition();
    ASSERT_LT(scrolled, -1.0f);
    // Kept for the comparison after the reset and not used to reach the element, which the reset
    // replaces.
    UIElement* oldContent = list_->GetContent();

    list_->Reset(true);
    // The position survives although the content is empty now, so a list that is filled again
    // right away can stay where the user left it.
    EXPECT_EQ(list_->GetScrollPosition(), scrolled);
    EXPECT_NE(list_->GetContent(), oldContent);
    EXPECT_EQ(list_->GetContent()->GetFirstChild(), nullptr);
    EXPECT_EQ(list_->GetEntryCount(), 0);
    EXPECT_EQ(list_->GetApplicationItemCount(), 0);
    EXPECT_EQ(list_->GetContentHeight(), 0.0f) << "posted to the render side";
    EXPECT_EQ(list_->GetFixedEntry(), nullptr);
    EXPECT_EQ(list_->GetFixedEntryIndex(), -1);

    // A new fixed entry can be made after the reset.
    list_->AddEntry("Row", true);
    // Shows that the reset also cleared the mark for an existing fixed entry; left set, this
    // second request would make none.
    EXPECT_NE(list_->GetFixedEntry(), nullptr);
    list_->Reset(false);
    EXPECT_EQ(list_->GetScrollPosition(), 0.0f);
}

TEST_F(UIListRecipeTest, LoadingIconMoreEntriesButtonAndEmptyText)
{
    EXPECT_EQ(list_->GetEmptyText(), nullptr) << "made on first use";
    list_->ShowEmptyText();
    UIElement* empty = list_->GetEmptyText();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsVisible());

    list_->ShowLoadingIcon();
    UIElement* icon = list_->GetLoadingIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_FALSE(empty->IsVisible()) << "the loading icon hides the empty text";
    auto turns = Actions(*icon, 3);
    // The second action has no duration: it puts the icon back in one step when the full turn is
    // over, so the next turn can begin from the same angle.
    ASSERT_EQ(turns.size(), 2u) << "a turn over a second and back at once";
    EXPECT_FLOAT_EQ(turns[0]->GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(turns[1]->GetDuration(), 0.0f);
    list_->ShowLoadingIcon();
    // Showing the icon twice must not pile up turns: with the first pair left in the channel there
    // would be four actions.
    EXPECT_EQ(Actions(*icon, 3).size(), 2u) << "shown again: still one turn";
    list_->HideLoadingIcon();
    EXPECT_FALSE(icon->IsVisible());

    for (int i = 0; i < 3; ++i)
        list_->AddEntry("Row", false);
    list_->CreateMoreEntriesButton();
    UIElement* more = list_->GetMoreEntriesButton();
    ASSERT_NE(more, nullptr);
    list_->CreateMoreEntriesButton();
    EXPECT_EQ(list_->GetMoreEntriesButton(), more) << "made once";
    EXPECT_EQ(more->GetRenderPosition().x, 10.0f);
    // Three rows of 30 end at 90. The button is 40 high and its position is its centre, so 20 more
    // put its upper edge right below the last row.
    EXPECT_EQ(more->GetRenderPosition().y, 90.0f + 20.0f) << "below the entries, half its height down";
    ClickLog log;
    list_->SetMoreEntriesHandler(new UIClickHandler(&log, -5));
    ASSERT_TRUE(more->OnMouseClick());
    EXPECT_EQ(log.ids, std::vector<int32_t>{-5});

    list_->AddEntry("Row", false);
    // The button is placed when it is shown, so a caller that adds rows has to show it again: a
    // fourth row moves the end to 120 and the button to 140.
    list_->ShowMoreEntriesButton();
    EXPECT_EQ(more->GetRenderPosition().y, 120.0f + 20.0f) << "placed again below the new entry";
    list_->HideMoreEntriesAndShowLoading();
    EXPECT_FALSE(more->IsVisible());
    EXPECT_TRUE(icon->IsVisible());
}

TEST(UIRecipeClassTest, CharacterSpacingTakesTheLowResolutionOffset)
{
    UITextRecipe recipe;
    recipe.SetCharacterSpacing(2, -1);
    // The second value is an offset that counts at the low resolution: 2 - 1 gives 1 at 480 by
    // 320, while 1024 by 768 uses the plain 2.
    EXPECT_EQ(recipe.ComputeCharacterSpacing(480, 320), 1);
    EXPECT_EQ(recipe.ComputeCharacterSpacing(1024, 768), 2);
    recipe.SetCharacterSpacing(2000, 0);
    // Large spacings are capped: 2000 comes out as 1000.
    EXPECT_EQ(recipe.ComputeCharacterSpacing(1024, 768), 1000);
}

TEST(UIRecipeClassTest, ScreenRecipeIsNeverDisabled)
{
    UIScreenRecipe screen;
    screen.CycleDisabled();
    EXPECT_EQ(screen.GetDisabled(), 0u);
    screen.SetDisabled(1);
    // The value was set directly, so it is this notification that puts it back to 0; the check
    // comes after it for that reason.
    screen.OnPropertyChanged("Disabled");
    EXPECT_EQ(screen.GetDisabled(), 0u);
    UIElementRecipe plain;
    plain.CycleDisabled();
    // The cycle has three states: the second step reaches UIRECIPE_DISABLED_IN_GAME and the third
    // returns to 0. On the screen recipe above the same call changes nothing.
    plain.CycleDisabled();
    EXPECT_EQ(plain.GetDisabled(), uint32_t(UIRECIPE_DISABLED_IN_GAME));
    plain.CycleDisabled();
    EXPECT_EQ(plain.GetDisabled(), 0u);
}

}  // namespace
