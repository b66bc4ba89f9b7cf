#pragma once
// The demo's screen: the game's title over the scene and a framed briefing
// panel (two rounded rectangles in the demo's UI art) with a header, three
// icons from the icon atlas and the mission's localised intro, revealed
// character by character after the panel has faded in. The Game draws it
// every frame as its main screen, over the 3-D scene.
//
// Application thread. The Game owns the screen once it is shown (it
// releases it when it closes).

class UIScreen;

class DemoScreen {
public:
    // Builds the screen and makes it the Game's main screen.
    void Show();
    // The Game closed (and released the screen).
    void Forget() { screen_ = nullptr; }
    UIScreen* GetScreen() const { return screen_; }

private:
    UIScreen* screen_ = nullptr;
};
