// The Game's console operations on the real console panel (application
// side, no renderer): the backquote key opens it and it then takes every
// typed character, the log lines of any thread reach it at the next frame
// step in their severity's colour, and finished command lines run as script
// chunks with the echo level at 0 meanwhile.

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "script/ScriptService.h"
#include "ui/UIConsolePanel.h"
#include "ui/UIText.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingScripts : public ScriptService {
public:
    bool StartLua() override { return true; }
    void CloseLua() override {}
    void StepLua() override {}
    void ExecuteString(const char* chunk) override
    {
        chunks.push_back(chunk);
        echoLevels.push_back(gGame.GetConsoleEchoLevel());
    }
    std::vector<std::string> chunks;
    std::vector<int> echoLevels;
};

class GameConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::InitializeTimebase();
        gSubsystems.scripts = &scripts_;
    }
    void TearDown() override
    {
        gGame.RunPendingConsoleCommands();
        gGame.ReleaseConsolePanel();
        gGame.SetConsoleEchoLevel(3);
        gSubsystems.ResetToInert();
    }
    static void Type(const std::string& text)
    {
        for (char c : text)
            gGame.OnKeyChar(int8_t(c));
    }
    RecordingScripts scripts_;
};

TEST_F(GameConsoleTest, BackquoteOpensThePanelWhichThenTakesTheKeys)
{
    gGame.GetInputState().Initialize();
    EXPECT_FALSE(gGame.IsGameConsoleActive());
    Type("a");
    EXPECT_EQ(gGame.GetInputState().Events().Count(), 1) << "closed: keys go to the game";
    gGame.GetInputState().ClearEvents();

    Type("`");
    ASSERT_TRUE(gGame.IsGameConsoleActive());
    UIConsolePanel* panel = gGame.GetConsolePanel();
    Type("x = 1 ");
    EXPECT_STREQ(panel->GetInputText(), "x = 1 ");
    EXPECT_EQ(gGame.GetInputState().Events().Count(), 0) << "open: the panel takes them";
    gGame.OnKeyChar(13);
    gGame.QueueConsoleCommand("  y = 2\n");
    gGame.RunPendingConsoleCommands();
    EXPECT_EQ(scripts_.chunks, (std::vector<std::string>{"x = 1", "y = 2"})) << "trimmed, the panel's first";
    EXPECT_EQ(scripts_.echoLevels, (std::vector<int>{0, 0}));
    EXPECT_EQ(gGame.GetConsoleEchoLevel(), 3) << "restored after the run";
    gGame.RunPendingConsoleCommands();
    EXPECT_EQ(scripts_.chunks.size(), 2u) << "each runs once";

    Type("`");
    EXPECT_FALSE(gGame.IsGameConsoleActive());
}

TEST_F(GameConsoleTest, LogLinesOfAnyThreadReachThePanelAtTheNextFrame)
{
    Type("`");
    UIConsolePanel* panel = gGame.GetConsolePanel();
    ASSERT_NE(panel, nullptr);
    std::thread other([] { Game::OnConsoleLine(SEVERITY_ERROR, 0, "from another thread"); });
    other.join();
    Game::OnConsoleLine(SEVERITY_WARNING, 0, "a warning");
    Game::OnConsoleLine(SEVERITY_DEBUG, 0, "below the console's minimum");
    gGame.RunPendingConsoleCommands();
    EXPECT_STREQ(panel->GetLineText(0), "a warning");
    EXPECT_STREQ(panel->GetLineText(1), "from another thread");

    // Echoed lines only at echo level 2 or lower.
    gGame.AppendGameConsoleLine("quiet");
    EXPECT_STREQ(panel->GetLineText(0), "a warning");
    gGame.SetConsoleEchoLevel(2);
    gGame.AppendGameConsoleLine("echoed");
    EXPECT_STREQ(panel->GetLineText(0), "echoed");
}

}  // namespace
