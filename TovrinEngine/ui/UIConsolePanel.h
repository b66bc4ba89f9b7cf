#pragma once
// UIConsolePanel: the on-screen console, a screen of the Game drawn over
// everything else while it is shown: eleven lines of log text (the newest
// at the bottom of the list, first in the panel's order) and a command line
// taking one byte per character. Return finishes the command line: it is
// echoed as a line and waits, as the pending command, for the Game's frame
// step to take it (TakeCommand) and run it.
//
// Threads: application thread.

#include "ui/UIScreen.h"

#include <cstdint>
#include <string>

class UIByteTextInput;
class UIText;

class UIConsolePanel : public UIScreen {
public:
    static constexpr int kLineCount = 11;
    static constexpr int32_t kMaxCommandCharacters = 1022;

    // Builds the lines and the command line in the font; hidden at first.
    UIConsolePanel(const char* fontName = "_system.ttf", int32_t fontSize = 12);

    // Each line moves one place on (the oldest drops out); the first line
    // then shows the text (null: empty) in the colour.
    void AddLine(const char* text, const Vector& color);
    // A typed character: 13 finishes the command line, 8 deletes backwards,
    // anything else is inserted (a full command line refuses it).
    bool OnKeyChar(int8_t character) override;
    // The finished command line (at most size - 1 characters and a
    // terminator), once; false when none is waiting.
    bool TakeCommand(char* buffer, uint32_t size);
    bool HasPendingCommand() const { return commandPending_; }
    // The line as it shows now (application side).
    const char* GetLineText(int index) const;
    const char* GetInputText() const;
    int GetHistoryPosition() const { return historyPosition_; }

private:
    UIText* lines_[kLineCount] = {};
    std::string lineTexts_[kLineCount];
    UIByteTextInput* input_ = nullptr;
    std::string pendingCommand_;
    bool commandPending_ = false;
    int historyPosition_ = -1;
};
