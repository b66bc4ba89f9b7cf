#pragma once
// The HUD's text widgets: the hint box (a dark frame with a line of advice
// near the top), the speech box (what an actor says, at the bottom, waiting
// for a tap in mode 1) and the screen text box (a large text in the middle
// that a tap dismisses). Texts are plain when given, else localisation keys.
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include <cstdint>

class UIElement;
class UIPicture;
class UIRoundedRect;
class UIText;
class UITextBox;

class HintBox : public HUDElement {
public:
    HintBox(float layoutWidth, float layoutHeight);
    // The plain text when non-empty, else the localised key.
    void SetText(const char* key, const char* plainText);
    UITextBox* GetTextBox() const { return text_; }

private:
    UITextBox* text_ = nullptr;
};

class SpeechBox : public HUDElement {
public:
    SpeechBox(float layoutWidth, float layoutHeight);
    // Mode 1 waits for a tap on the frame (arrow shown), mode 0 takes none.
    // With an actor its label shows "System/Actors/<actor>".
    void SetSpeech(const char* plainText, const char* key, const char* actor, int mode);
    bool IsContinueTap(uint32_t elementId) const;
    int GetMode() const { return mode_; }
    UIElement* GetTapArea() const { return tapArea_; }
    UIPicture* GetArrow() const { return arrow_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    int mode_ = 0;
    UIElement* tapArea_ = nullptr;
    UIRoundedRect* frame_ = nullptr;
    UITextBox* text_ = nullptr;
    UIPicture* arrow_ = nullptr;
    UIText* actor_ = nullptr;
};

class ScreenTextBox : public HUDElement {
public:
    ScreenTextBox(float layoutWidth, float layoutHeight);
    // The plain text when non-empty, else the key when non-empty, else unchanged.
    void SetText(const char* plainText, const char* key);
    bool IsTapped(uint32_t elementId) const;
    UITextBox* GetTextBox() const { return text_; }
    UIElement* GetTapArea() const { return tapArea_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    UITextBox* text_ = nullptr;
    UIElement* tapArea_ = nullptr;
};
