/*
 * Passes the tactical controller's HUD calls on to the main screen through a SafePointer link.
 * Each call fetches the screen again, and without one it does nothing or answers 0 or false, so
 * the controller can keep calling after the screen has gone.
 */
#include "game/hud/MainScreenTacticalHud.h"

#include "game/hud/MainScreen.h"

void MainScreenTacticalHud::SetScreen(MainScreen* screen)
{
    screen_.Set(screen);
}

MainScreen* MainScreenTacticalHud::GetScreen() const
{
    // The link stores a UIElement, but SetScreen is its sole writer and takes a MainScreen, so the
    // downcast holds.
    return static_cast<MainScreen*>(screen_.Get());
}

void MainScreenTacticalHud::SetMode(uint32_t mode, bool immediate)
{
    if (MainScreen* screen = GetScreen())
        screen->SetMode(int(mode), immediate);
}

void MainScreenTacticalHud::PrepareModeSwitch(uint32_t mode)
{
    SetMode(mode, false);
}

void MainScreenTacticalHud::ShowHint(bool shown)
{
    if (MainScreen* screen = GetScreen()) {
        screen->SetTacticalHintActive(shown);
        screen->ShowHint(shown, false, true);
    }
}

void MainScreenTacticalHud::SetHintText(const char* key)
{
    if (MainScreen* screen = GetScreen())
        screen->SetHintText(key, nullptr, true);
}

void MainScreenTacticalHud::ClearEtaMarkers()
{
    if (MainScreen* screen = GetScreen())
        screen->ClearEtaMarkers();
}

uint32_t MainScreenTacticalHud::GetElementAt(const Vector& screenPosition, bool& hit)
{
    // Cleared first, so that without a screen the caller reads a plain miss together with the 0.
    hit = false;
    MainScreen* screen = GetScreen();
    return screen ? screen->GetElementAt(screenPosition, &hit) : 0;
}

bool MainScreenTacticalHud::OnTouchDown(uint32_t elementId, uint32_t tapId, bool inputBlocked)
{
    MainScreen* screen = GetScreen();
    return screen && screen->OnTouchDown(elementId, tapId, inputBlocked);
}

bool MainScreenTacticalHud::HandleTouch(uint32_t elementId, uint32_t tapId, bool inputBlocked, bool click)
{
    MainScreen* screen = GetScreen();
    // A release that was no click goes down the same path as blocked input: inputBlocked false
    // with click false still passes true.
    return screen && screen->HandleTouch(elementId, tapId, inputBlocked || !click, 0);
}

bool MainScreenTacticalHud::HandleWorldTap(const Vector& worldPosition, uint32_t elementId)
{
    MainScreen* screen = GetScreen();
    return screen && screen->OnWorldTap(worldPosition, elementId);
}

bool MainScreenTacticalHud::IsSpeedUpHeld() const
{
    const MainScreen* screen = GetScreen();
    return screen && screen->IsFastForwardHeld();
}
