#pragma once
// The demo's screen: the game's title over the scene and a framed briefing
// panel (two rounded rectangles in the demo's UI art) with a header, three
// icons from the icon atlas and the mission's localised intro, revealed
// character by character after the panel has faded in. The Game draws it
// every frame as its main screen, over the 3-D scene. At the right bottom,
// a panel built from the recipe "UI/DemoPanel" (data/templates/UI) with a
// button: a tap on it (or a click in the window) counts the presses in the
// panel's status line, turns the button green and logs
// "DemoScreen: the recipe button was pressed (<count>)". In the world, the
// sign board "YardSign" of a loaded scene (an in-game UI entity) shows the
// recipe "UI/DemoSign".
//
// When the first scene that is no mission is on screen, an intro card shows
// at the right top for a few seconds: a pane that shows the scene behind it
// blurred (the post-process chain blurs one frame for it, as for a modal
// pane; the pane is clipped to the card), the yard's name and a status line
// that fades from "Scouting the yard..." to "The squad rolls out"; then the
// card fades out and is deleted.
//
// Application thread. The Game owns the screen once it is shown (it
// releases it when it closes).

#include "ui/UIClickHandler.h"

class UIScreen;

class DemoScreen : public UIClickListener {
public:
    // Builds the screen and makes it the Game's main screen.
    void Show();
    // A scene loaded: its sign board, when it has one, gets its sign.
    void PlaceSign();
    // A scene without a mission is shown: the first time, the intro card.
    void ShowIntroCard();
    // The Game closed (and released the screen).
    void Forget() { screen_ = nullptr; }
    UIScreen* GetScreen() const { return screen_; }
    // The recipe button's click.
    void OnUIClick(int32_t id) override;
    int GetButtonPresses() const { return presses_; }

private:
    void AddRecipePanel(UIScreen& screen);

    UIScreen* screen_ = nullptr;
    int presses_ = 0;
    bool introShown_ = false;
};
