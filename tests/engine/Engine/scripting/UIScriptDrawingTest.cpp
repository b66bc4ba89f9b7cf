// A panel built by a script on a started renderer (Mesa, read back): it is
// drawn as built, and when the script destroys it while the render thread
// draws it (dropped, released, deleted with its parent's children) it leaves the frames
// and nothing of it is used again (the sanitizer build checks the last).

#include "UIDrawingSupport.h"

#include "Engine/scripting/EngineScriptBindings.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/localisation/StringManager.h"
#include "core/reflection/SolidSerialization.h"

namespace {

class UIScriptDrawingTest : public UIDrawingTest {
protected:
    void SetUp() override
    {
        UIDrawingTest::SetUp();
        gLuaWrapper.AddBindingModule(&tolua_EntityScript_open);
        gLuaWrapper.AddBindingModule(&tolua_CoreScript_open);
        gLuaWrapper.AddBindingModule(&tolua_UIScript_open);
        ASSERT_TRUE(gLuaWrapper.Start());
        gLuaWrapper.SetGlobalObject(screen_, "UIScreen", "screen");
    }
    void TearDown() override
    {
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        UIDrawingTest::TearDown();
    }
    bool Run(const char* code) { return gLuaWrapper.ExecuteString(code) == 1; }
};

TEST_F(UIScriptDrawingTest, APanelDestroyedWhileDrawnLeavesTheFrames)
{
    // Three red panels side by side, each with a green child; the script owns
    // the first two (the call form), the third is the screen's (new).
    ASSERT_TRUE(Run("panels = {}\n"
                    "for i = 1, 3 do\n"
                    "  local p = i < 3 and UIElement() or UIElement:new()\n"
                    "  p:SetPosition((i - 1) * 40, 8); p:SetSize(32, 32); p:SetLinearColor(1, 0, 0, 1)\n"
                    "  local c = UIPicture(); c:SetPosition(8, 8); c:SetSize(8, 8); c:SetLinearColor(0, 1, 0, 1)\n"
                    "  p:AddChild(c)\n"
                    "  p:Move2(10, (i - 1) * 40, 16, 0, 0)\n"  // still moving while destroyed
                    "  if i < 3 then screen:AddChild(p) else holder = UIElement(); "
                    "holder:RaiseFlag(UIFLAG_TRANSPARENT); screen:AddChild(holder); holder:AddChild(p) end\n"
                    "  panels[i] = LuaUIPointer:Instance(p)\n"
                    "end"))
        << log_.Matching("LUA");
    EXPECT_EQ(LitBox(Draw(0.1)), (PixelBox{0, 8, 111, 39}));

    // Taken out of the tree and dropped: the collector releases it; released
    // by the script; deleted with the children of its parent.
    ASSERT_TRUE(Run("local first = panels[1]:Get(); screen:RemoveChild(first); first = nil\n"
                    "collectgarbage('collect')\n"
                    "panels[2]:Get():Release()\n"
                    "holder:DeleteChildren()"));
    EXPECT_TRUE(Run("assert(panels[1]:IsNull() and panels[2]:IsNull() and panels[3]:IsNull())"));
    Draw(0.2);
    Draw(0.3);
    EXPECT_TRUE(LitBox(Draw(0.4)).Empty());
    EXPECT_TRUE(LitBox(Draw(0.4), 1).Empty());
    EXPECT_TRUE(Run("assert(screen:GetFirstChild() == holder and holder:GetFirstChild() == nil)"));
}

// The screen's queries from a script: the element drawn under a point, with
// the boolean stored for it and the hit value; the focusable element there.
TEST_F(UIScriptDrawingTest, TheScreenAnswersTheElementUnderAPoint)
{
    ASSERT_TRUE(Run("target = UIElement:new(); target:SetPosition(0, 0); target:SetSize(32, 32)\n"
                    "target:RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE + UIFLAG_PERSISTENTTAP)\n"
                    "screen:AddChild(target)"));
    Draw();
    ASSERT_TRUE(screen_->TakeSelectionCandidates());
    EXPECT_TRUE(Run("local id, stored, value = screen:GetElementAt(Vector:Instance(10 / 128, 10 / 64, 0, 1))\n"
                    "assert(id == target:GetId() and stored == true and value < 3e38, tostring(id))\n"
                    "local none, flag, far = screen:GetElementAt(Vector:Instance(100 / 128, 10 / 64, 0, 1), true)\n"
                    "assert(none == 0 and flag == true and far > 3e38, tostring(none))\n"
                    "assert(screen:GetElementAtScreenPosition(Vector:Instance(10 / 128, 10 / 64, 0, 1)) == target)"));
}

// Text sizes under a font scale other than 1 (size 100: the 32-pixel font
// drawn three times as large): the plain and the localised measure of the
// same text agree, both the font's measure times the scale.
TEST_F(UIScriptDrawingTest, BothTextSizeQueriesMultiplyByTheTextScale)
{
    StringManager strings;
    DynArray<GameString> list;
    GameString word;
    word.id_ = "Word";
    word.SetText(LANGUAGE_ENGLISH, u"Abc");
    list.Add(word);
    CompiledGameStringCollection collection;
    ASSERT_TRUE(collection.Build(list));
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    ASSERT_TRUE(SolidSerializeToFileWriter(collection, writer, 0));
    FileReader reader(new MemoryInputStream(out->GetData(), out->GetLength()));
    ASSERT_TRUE(strings.LoadCompiled(reader));
    gStringManager = &strings;
    ASSERT_TRUE(Run("big = UIText('', 'DejaVuSans.ttf', 100); small = UIText('', 'DejaVuSans.ttf', 32)\n"
                    "plain, localised = Vector:Instance(), Vector:Instance()\n"
                    "big:GetTextSize('Abc', plain); big:GetLocalizedTextSize('Word', localised)"))
        << log_.Matching("LUA");
    EXPECT_TRUE(Run("assert(plain.x > 0 and plain:Equal(localised))\n"
                    "assert(big:GetTextWidth('Abc') == big:GetLocalizedTextWidth('Word'))\n"
                    "assert(big:GetLocalizedTextHeight('Word') == plain.y)\n"
                    "assert(math.abs(big:GetTextWidth('Abc') - 3 * small:GetTextWidth('Abc')) < 1e-3)"))
        << log_.Matching("LUA");
    gStringManager = nullptr;
}

}  // namespace
