/*
 * Builds the log lines and a byte input as child elements and feeds them from AddLine and typed
 * characters. lineTexts_ mirrors what the lines show, with index 0 the newest. Return copies the
 * typed text to pendingCommand_, where TakeCommand collects it; a command finished before that
 * takes its place.
 */
#include "ui/UIConsolePanel.h"

#include "ui/UIText.h"
#include "ui/UIUniTextInput.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kMargin = 12.0f;
constexpr float kLineHeight = 20.0f;

}  // namespace

UIConsolePanel::UIConsolePanel(const char* fontName, int32_t fontSize)
{
    SetName("ConsolePanel");
    SetKeepAspect(false);
    // The newest line sits just above the command line; older ones above it.
    for (int i = 0; i < kLineCount; ++i) {
        UIText* line = new UIText(nullptr, fontName, fontSize);
        line->SetPosition(kMargin, kMargin + float(kLineCount - 1 - i) * kLineHeight);
        line->SetColor(0.5f, 0.5f, 0.5f, 1.0f);
        AddChild(line);
        lines_[i] = line;
    }
    input_ = new UIByteTextInput(fontName, fontSize, kMaxCommandCharacters);
    input_->SetPosition(kMargin, kMargin + float(kLineCount) * kLineHeight + 4.0f);
    input_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    AddChild(input_);
    Hide();
}

void UIConsolePanel::AddLine(const char* text, const Vector& color)
{
    // Goes from the oldest line down, so each text is copied on before it is overwritten.
    for (int i = kLineCount - 1; i > 0; --i) {
        lines_[i]->CopyText(lines_[i - 1], true, true);
        lineTexts_[i] = std::move(lineTexts_[i - 1]);
    }
    lineTexts_[0] = text ? text : "";
    lines_[0]->SetText(lineTexts_[0].c_str());
    lines_[0]->SetColor(color);
}

bool UIConsolePanel::OnKeyChar(int8_t character)
{
    historyPosition_ = -1;
    if (character == 13) {
        const char* command = input_->GetInputString();
        // An empty command line is reset without an echo or a pending command.
        if (command[0]) {
            pendingCommand_ = command;
            commandPending_ = true;
            AddLine(command, Vector(1.0f, 1.0f, 1.0f, 1.0f));
        }
        input_->ResetInput();
        return true;
    }
    if (character == 8 || character == 127) {
        input_->DeleteBackward();
        return true;
    }
    input_->ProcessKeyCharEvent(char(character));
    return true;
}

bool UIConsolePanel::TakeCommand(char* buffer, uint32_t size)
{
    if (!commandPending_ || !buffer || size == 0)
        return false;
    // With a size of 8 at most 7 characters are copied, and the pending text is cleared whole even
    // when it was longer.
    const size_t length = std::min<size_t>(pendingCommand_.size(), size - 1);
    std::memcpy(buffer, pendingCommand_.data(), length);
    buffer[length] = 0;
    pendingCommand_.clear();
    commandPending_ = false;
    return true;
}

const char* UIConsolePanel::GetLineText(int index) const
{
    return index >= 0 && index < kLineCount ? lineTexts_[index].c_str() : "";
}

const char* UIConsolePanel::GetInputText() const
{
    return input_->GetInputString();
}
