// The UI module in a real state, on the application side without a renderer
// (every command runs at once, so the render copies can be read back):
// constants, element setters and queries, the class an element reaches
// scripts under, who releases elements the script owns, the element
// pointer, texts from input elements and the subtitle partitioner.

#include "Engine/scripting/EngineScriptBindings.h"
#include "engine/script/ScriptTestSupport.h"
#include "script/ScriptBindingModules.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/localisation/StringManager.h"
#include "core/reflection/SolidSerialization.h"
#include "ui/UIElement.h"
#include "ui/UIText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scripttest::LuaTest;

// Each test runs against a fresh script state with the entity, core and UI bindings open. A test
// hands C++ elements to the script through Give, drives them with Run and checks them from either
// side. The fixture, not the script, releases those elements, and does so once the script state is
// down.
class UIScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        StartWith({&tolua_EntityScript_open, &tolua_CoreScript_open, &tolua_UIScript_open});
        // L turns a vector into one string with four significant digits a component, so that a
        // whole vector can be compared in a single Text check.
        ASSERT_TRUE(Run("function L(v) return string.format('%.4g %.4g %.4g %.4g', v.x, v.y, v.z, v.w) end"));
    }
    void TearDown() override
    {
        // Whatever the scripts still hold goes with the state.
        LuaTest::TearDown();
        for (UIElement* root : roots_)
            root->Release();
        // Tests point this at a manager on their own stack. It is cleared here rather than in the
        // test body because a failed ASSERT leaves the body early, while TearDown still runs.
        gStringManager = nullptr;
    }
    // An element made here and handed to the script as the global name.
    template <class T>
    T* Give(T* element, const char* name)
    {
        // Recording the element makes the fixture release it at the end, so neither the test nor
        // its script may release it as well. The script sees it under the class name the element
        // itself reports, not under T.
        roots_.push_back(element);
        gLuaWrapper.SetGlobalObject(element, element->GetLuaClassName(), name);
        return element;
    }
    // Kept in the order of the Give calls: the tests that read roots_[0] mean the first element
    // they gave.
    std::vector<UIElement*> roots_;
};

TEST_F(UIScriptTest, ConstantsAreGlobalNumbers)
{
    // The values are written out as numbers, so that a changed constant fails here instead of
    // silently altering scripts. 96 is two bits, 32 + 64, and 268435456 is the single bit 28; a
    // double holds them all exactly.
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"UIFLAG_HIDDEN", 2},
        {"UIFLAG_PIXELPERFECTFONT", 96},
        {"UIFLAG_DRAWZEROALPHA", 268435456},
        {"UIACTIONFLAG_DONOTWAIT", 128},
        {"UIACTIONFLAG_REPEAT", 8},
        {"UIWINDOWALIGNMENT_RIGHTBOTTOM", 8},
        {"UICOLOR_MULTIPLYBYPARENTCOLOR", 2},
        {"UIENTITYTRACKING_RELATIVETOPARENT", 128},
        {"BLEND_INVALPHA", 4},
        {"TEXTALIGNMENT_CENTER", 2},
        {"PICTUREATLAS_COLOR4", 3},
        {"ENTITY_UIRECIPE", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.name), c.value) << c.name;
}

TEST_F(UIScriptTest, SettersReachTheElementAsTheNumbersSay)
{
    UIElement* e = Give(new UIElement(), "e");
    // The rows share one element and their order matters. The masked setter starts from the (1, 2,
    // 3) of the row before: only its x is let through, so 7 replaces 1 while y and z stay 2 and 3.
    // The other rows pin the short forms: one scale number fills x, y and z, one rotation number
    // turns about z, a colour without alpha gets 1, and the w of a position reads back as 1 even
    // when 4 was passed.
    const struct {
        const char* code;
        const Vector& (UIElement::*read)() const;
        Vector expected;
    } cases[] = {
        {"e:SetPosition(10, 20)", &UIElement::GetRenderPosition, Vector(10, 20, 0, 1)},
        {"e:SetPosition(Vector:Instance(1, 2, 3, 4))", &UIElement::GetRenderPosition, Vector(1, 2, 3, 1)},
        {"e:SetPositionWithMask(7, 8, 9, true)", &UIElement::GetRenderPosition, Vector(7, 2, 3, 1)},
        {"e:SetScale(2)", &UIElement::GetRenderScale, Vector(2, 2, 2, 0)},
        {"e:SetRotation(90)", &UIElement::GetRenderRotation, Vector(0, 0, 90, 0)},
        {"e:SetRotation(1, 2, 3)", &UIElement::GetRenderRotation, Vector(1, 2, 3, 0)},
        {"e:SetSize(30, 40)", &UIElement::GetRenderSize, Vector(30, 40, 0, 0)},
        {"e:SetLinearColor(0.5, 0.5, 0.5)", &UIElement::GetRenderColor, Vector(0.5f, 0.5f, 0.5f, 1)},
        {"e:SetExtraParamVector(1, 2, 3, 4)", &UIElement::GetExtraParameter, Vector(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.code)) << c.code;
        EXPECT_EQ((e->*c.read)(), c.expected) << c.code;
    }
    ASSERT_TRUE(Run("e:SetColor(0.5, 0.5, 0.5)"));
    // SetColor converts to linear where SetLinearColor stores its numbers as they are: 0.5 to the
    // power 2.2 is about 0.2176. The tolerance is tight enough to tell this from the piecewise
    // sRGB curve, which gives about 0.2140. Alpha is not converted.
    EXPECT_NEAR(e->GetRenderColor().x, 0.2176f, 1e-4f);
    EXPECT_EQ(e->GetRenderColor().w, 1.0f);
    ASSERT_TRUE(Run("e:RaiseFlag(UIFLAG_HIDDEN)"));
    EXPECT_FALSE(Truth("e:IsVisible()"));
    ASSERT_TRUE(Run("e:ClearFlag(UIFLAG_HIDDEN)"));
    EXPECT_TRUE(Truth("e:IsVisible()"));
}

TEST_F(UIScriptTest, QueriesAnswerElementsUnderTheClassTheyAre)
{
    // The root has no name and no parent, which the checks on GetName and GetTopParent below
    // depend on.
    Give(new UIElement(), "root");
    ASSERT_TRUE(Run("local t = UIText:new('hello', nil)\n"
                    "t:SetName('Label')\n"
                    "local plain = UIElement:new()\n"
                    "plain:SetName('Plain')\n"
                    "plain:SetLuaClass('UIText')\n"  // a name it is not: stays a plain element
                    "root:AddChild(t)\n"
                    "root:AddChild(plain)"));
    EXPECT_EQ(Text("tolua.type(root:FindElementByName('Label'))"), "UIText");
    ASSERT_TRUE(Run("root:FindElementByName('Label'):SetText('changed')"));
    // The cast holds because the SetText call just before succeeded, which it does only on a value
    // bound as UIText.
    auto* label = static_cast<UIText*>(roots_[0]->FindElementByName("Label"));
    EXPECT_EQ(std::u16string(label->GetRenderText()), u"changed");
    EXPECT_EQ(Text("tolua.type(root:FindElementByName('Plain'))"), "UIElement");
    // The lookup of the method itself fails, so the error names SetText: the false class name set
    // above gave the plain element no text methods.
    EXPECT_NE(ErrorOf("root:FindElementByName('Plain'):SetText('x')").find("SetText"), std::string::npos);
    // Two separate queries for one element must give values that compare equal. Label is the first
    // child because it was added before Plain.
    EXPECT_TRUE(Truth("root:FindElementByName('Label') == root:GetFirstChild()"));
    // The edge cases at the top of a tree: an element counts as its own descendant, and one
    // without a parent is its own top parent.
    EXPECT_TRUE(Truth("root:IsDescendantOf(root) and root:GetTopParent() == root"));
    EXPECT_TRUE(Truth("root:GetFirstChild():GetTopParent() == root"));
    EXPECT_TRUE(Truth("root:GetName() == nil and root:FindElementByName('None') == nil"));
    // The search begins with the element it is called on, so a flag and mask of 0, which the root
    // meets too, return the root and not a child.
    EXPECT_TRUE(Truth("root:FindElementByFlag(0, 0) == root"));
    EXPECT_EQ(Text("tostring(UIElement:CreateFromRecipe('NoSuchRecipe', nil))"), "nil");
    EXPECT_TRUE(Console().Contains("Recipe [NoSuchRecipe] or subrecipe [] not found!"));
}

TEST_F(UIScriptTest, ElementsTheScriptOwnsAreReleasedOnlyOutsideATree)
{
    Give(new UIElement(), "root");
    // Made in a function of their own, so that no stack slot keeps them.
    ASSERT_TRUE(Run("(function()\n"
                    "  kept = LuaUIPointer:Instance(UIElement())\n"  // owned, in no tree
                    "  local child = UIPicture()\n"                  // owned, then in the root's tree
                    "  root:AddChild(child)\n"
                    "  inTree = LuaUIPointer:Instance(child)\n"
                    "end)()"));
    // No script variable refers to either element directly now, only the two pointers, so both
    // script values can be collected. What happens to the elements then depends on whether they
    // have a parent.
    ASSERT_TRUE(Run("collectgarbage('collect')"));
    EXPECT_TRUE(Truth("kept:IsNull() and kept:Get() == nil"));
    // The child outlives its collected script value because the root's tree holds it; Get makes a
    // usable value for it again.
    EXPECT_TRUE(Truth("not inTree:IsNull() and root:GetFirstChild() == inTree:Get()"));
    EXPECT_EQ(Text("tolua.type(inTree:Get())"), "UIPicture");
    // The tree ends its children: the pointer and every value empty.
    ASSERT_TRUE(Run("held = root:GetFirstChild(); root:DeleteChildren()"));
    EXPECT_TRUE(Truth("inTree:IsNull()"));
    // A value left over from a deleted element raises a script error instead of reaching the
    // element.
    EXPECT_NE(ErrorOf("held:GetId()").find("gone"), std::string::npos);
    // Released by the script: the same.
    ASSERT_TRUE(Run("e = UIElement:new(); p = LuaUIPointer:Instance(e); p:Set(p:Get()); e:Release()"));
    // Setting the pointer to the element it already held must not break its tie to it: the release
    // still empties it.
    EXPECT_TRUE(Truth("p:IsNull()"));
    EXPECT_NE(ErrorOf("e:Show()").find("gone"), std::string::npos);
    // After an explicit delete the collector still meets the script value, and must not release
    // the element a second time.
    ASSERT_TRUE(Run("e = UIText('x', nil); e:delete(); collectgarbage('collect')"));
}

TEST_F(UIScriptTest, TextsComeFromInputElementsNeverFromAddresses)
{
    Give(new UIElement(), "root");
    // The last argument, 3, is the limit the key events run into: 97, 98 and 99 are stored as
    // "abc" and 100 is dropped.
    ASSERT_TRUE(Run("input = UIUniTextInput(nil, 10, true, 3)\n"
                    "for _, c in ipairs({97, 98, 99, 100}) do input:ProcessKeyCharEvent(c) end\n"
                    "shown = UIText('', nil)\n"
                    "root:AddChild(shown)\n"
                    "shown:SetTextUnicharPtr(input:GetInputStringUnicharPtr())"));
    auto* shown = static_cast<UIText*>(roots_[0]->GetFirstChild());
    EXPECT_EQ(std::u16string(shown->GetRenderText()), u"abc");  // the fourth character found no room
    // Neither a number nor a plain string passes the argument check; what the setter takes is the
    // input element.
    for (const char* address : {"shown:SetTextUnicharPtr(12345678)", "shown:SetTextUnicharPtr('abc')"}) {
        EXPECT_NE(ErrorOf(address).find("UIUniTextInput expected"), std::string::npos) << address;
    }
    ASSERT_TRUE(Run("input:ResetInput(); shown:SetTextUnicharPtr(input:GetInputStringUnicharPtr())"));
    // An emptied input leaves a null render text, not an empty string, so it is compared as a
    // pointer; building a u16string from it would be undefined.
    EXPECT_EQ(shown->GetRenderText(), nullptr);
    // Without a font every measure is zero.
    EXPECT_EQ(Text("(function() local v = Vector:Instance(1, 1, 1, 1); shown:GetTextSize('abc', v) return L(v) end)()"),
              "0 0 0 0");
}

// A compiled string collection of the strings, loaded into the manager.
bool LoadStrings(StringManager& manager, const std::vector<std::pair<const char*, const char16_t*>>& strings)
{
    // The strings are compiled, written to memory and read back, so that the manager loads them
    // through its normal path. Failures are returned as false because GoogleTest's fatal
    // assertions work only in functions returning void; the caller asserts the result.
    DynArray<GameString> list;
    for (const auto& [id, text] : strings) {
        GameString string;
        string.id_ = id;
        string.SetText(LANGUAGE_ENGLISH, text);
        list.Add(string);
    }
    CompiledGameStringCollection collection;
    if (!collection.Build(list))
        return false;
    // The raw pointer is kept because the bytes are fetched from the stream after the writer has
    // filled it. Writer and reader both stay in scope until LoadCompiled is done.
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    if (!SolidSerializeToFileWriter(collection, writer, 0))
        return false;
    FileReader reader(new MemoryInputStream(out->GetData(), out->GetLength()));
    return manager.LoadCompiled(reader);
}

TEST_F(UIScriptTest, ThePartitionerRefusesMissingStringsAndOutlivesItsText)
{
    StringManager manager;
    ASSERT_TRUE(LoadStrings(manager, {{"Lines", u"a\nb\nc"}}));
    gStringManager = &manager;
    Give(new UIElement(), "root");
    ASSERT_TRUE(Run("text = UIText('', nil); root:AddChild(text); parts = GameStringPartitioner:Instance()"));
    // An unknown id, a nil id and a nil text element are each refused, while a total time of 0 is
    // accepted. That row has to stay last: the updates after the loop run on the partitioning it
    // started.
    const struct {
        const char* call;
        bool started;
    } cases[] = {
        {"parts:StartGameStringPartitioning('Lines', text, 3)", true},
        {"parts:StartGameStringPartitioning('NoSuchString', text, 3)", false},
        {"parts:StartGameStringPartitioning(nil, text, 3)", false},
        {"parts:StartGameStringPartitioning('Lines', nil, 3)", false},
        {"parts:StartGameStringPartitioning('Lines', text, 0)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Truth(c.call), c.started) << c.call;
    EXPECT_TRUE(Console().Contains("stringId NoSuchString is empty!"));
    // A total time of 0 shows the first part and then finishes.
    ASSERT_TRUE(Run("parts:Update(0); parts:Update(5)"));
    // The text element released under the partitioner: later calls write nothing.
    ASSERT_TRUE(Truth("parts:StartGameStringPartitioning('Lines', text, 3)"));
    // There is no text left to compare, so the check is that updating and clearing without the
    // element finish with no script error.
    ASSERT_TRUE(Run("text:Release(); parts:Update(1); parts:Update(2); parts:Clear()"));
}

}  // namespace
