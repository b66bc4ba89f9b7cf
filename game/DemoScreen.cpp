#include "game/DemoScreen.h"

#include "Engine/loop/Game.h"
#include "scene/EntityManager.h"
#include "ui/UIButton.h"
#include "ui/UIInGameEntity.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include "render/effects/Postprocess.h"

#include "core/base/GameConsole.h"

#include <cstdio>

namespace {

// The layout is the project's UI screen (1280 x 720 units, y down).
constexpr float kPanelX = 40.0f;
constexpr float kPanelY = 452.0f;
constexpr float kPanelWidth = 580.0f;
constexpr float kPanelHeight = 228.0f;
constexpr float kRim = 4.0f;

const Vector kRimColor(0.42f, 0.62f, 0.90f, 0.95f);
const Vector kPanelColor(0.05f, 0.09f, 0.17f, 0.88f);
const Vector kHeaderColor(0.62f, 0.80f, 1.0f, 1.0f);

// The intro card at the right top: shown for a few seconds once the first
// scene is on screen, its status line changing half way.
constexpr float kCardX = 900.0f;
constexpr float kCardY = 96.0f;
constexpr float kCardWidth = 340.0f;
constexpr float kCardHeight = 112.0f;
constexpr float kCardFadeIn = 0.5f;
constexpr float kCardShown = 4.5f;
constexpr float kCardFadeOut = 0.6f;
constexpr float kStatusChangeAfter = 2.0f;
constexpr float kStatusFade = 0.4f;
// The strength of the one blurred frame the card's pane shows.
constexpr float kCardBlur = 2.0f;

UIRoundedRect* RoundedPanel(float x, float y, float width, float height, float radius, const Vector& linearColor)
{
    // Flushed after its last corner: the texts over it draw themselves at
    // once, so the gathered panel must reach the screen first.
    UIRoundedRect* rect = new UIRoundedRect(true, "");
    rect->SetCornerTexture("UI/RoundCorner");
    rect->SetCornerRadius(radius);
    rect->SetPosition(x, y);
    rect->SetSize(width, height);
    rect->SetLinearColor(linearColor);
    return rect;
}

UIPicture* Icon(int cell, float x, float y, const Vector& color)
{
    UIPicture* icon = new UIPicture();
    icon->SetTexture("UI/Icons");
    icon->SetTextureTile(float(cell), 0.0f, 4.0f, 1.0f);
    icon->SetRenderGatheringChannel(1);
    icon->SetPosition(x, y);
    icon->SetSize(32.0f, 32.0f);
    icon->SetAnchor(16.0f, 16.0f);
    icon->SetColor(color);
    return icon;
}

}  // namespace

void DemoScreen::Show()
{
    UIScreen* screen = new UIScreen();
    screen->SetName("DemoScreen");
    screen->SetUIResolution(gGame.GetScreenWidth(), gGame.GetScreenHeight());

    // The title, top centre, fading in.
    UIText* title = new UIText("TESSARY", "DejaVuSans-Bold.ttf", 32);
    title->SetName("Title");
    title->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_LEFT);
    title->SetPosition(640.0f, 24.0f);
    title->SetWindowAlignment(UIWINDOWALIGNMENT_TOP);
    title->SetColor(1.0f, 0.93f, 0.78f, 1.0f);
    title->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 0.0f));
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.8f));
    screen->AddChild(title);
    title->Hide();
    title->ShowAndBlendIn(1.0f);

    // The briefing panel: a light rim around a dark rounded panel.
    UIElement* briefing = new UIElement();
    briefing->SetName("Briefing");
    briefing->RaiseFlag(UIFLAG_TRANSPARENT);
    briefing->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTBOTTOM);
    briefing->SetPosition(kPanelX, kPanelY);
    briefing->SetSize(kPanelWidth, kPanelHeight);
    screen->AddChild(briefing);
    briefing->AddChild(RoundedPanel(0.0f, 0.0f, kPanelWidth, kPanelHeight, 22.0f, kRimColor));
    UIRoundedRect* panel =
        RoundedPanel(kRim, kRim, kPanelWidth - 2.0f * kRim, kPanelHeight - 2.0f * kRim, 18.0f, kPanelColor);
    panel->SetName("Panel");
    briefing->AddChild(panel);

    UIText* header = new UIText("Briefing", "DejaVuSans.ttf", 24);
    header->SetName("Header");
    header->SetPosition(28.0f, 20.0f);
    header->SetLinearColor(kHeaderColor);
    briefing->AddChild(header);

    UIPicture* star = Icon(1, kPanelWidth - 44.0f, 36.0f, Vector(1.0f, 0.85f, 0.3f, 1.0f));
    briefing->AddChild(Icon(0, kPanelWidth - 124.0f, 36.0f, Vector(0.5f, 0.85f, 0.5f, 1.0f)));
    briefing->AddChild(Icon(2, kPanelWidth - 84.0f, 36.0f, Vector(0.6f, 0.75f, 1.0f, 1.0f)));
    briefing->AddChild(star);
    // The star pulses: two scale actions taking turns forever.
    star->Scale(0.6f, 1.25f, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE, 1);
    star->Scale(0.6f, 1.0f, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE, 1);

    UITextBox* intro = new UITextBox(nullptr, "DejaVuSans.ttf", 20);
    intro->SetName("Intro");
    intro->SetPosition(28.0f, 68.0f);
    intro->SetSize(kPanelWidth - 56.0f, kPanelHeight - 90.0f);
    intro->SetLineSpacingScale(1.15f);
    intro->SetLocalizedText("Mission/Demo/Intro");
    briefing->AddChild(intro);
    // The panel fades in while the intro appears ten characters at a time.
    briefing->Hide();
    briefing->ShowAndBlendIn(0.8f);
    intro->Reveal(4.0f, UIACTIONFLAG_LINEAR, 0, -0.1f);

    AddRecipePanel(*screen);

    gGame.SetMainUIScreen(screen);
    screen_ = screen;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "DemoScreen: the title and the briefing panel are shown");
}

void DemoScreen::AddRecipePanel(UIScreen& screen)
{
    UIElement* panel = UIElement::CreateFromRecipe("UI/DemoPanel", "TestPanel");
    if (!panel)
        return;
    screen.AddChild(panel);
    panel->SetChildButtonHandler("PressButton", this, 1);
    panel->Hide();
    panel->ShowAndBlendIn(0.8f);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "DemoScreen: the recipe panel \"UI/DemoPanel\" is shown");
}

void DemoScreen::ShowIntroCard()
{
    if (!screen_ || introShown_)
        return;
    introShown_ = true;
    // The card clips its children: the blur pane draws the blurred screen
    // over the whole screen, so only the card's rectangle of it shows.
    UIElement* card = new UIElement();
    card->SetName("IntroCard");
    card->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_INTERNAL_CLIPCHILDREN);
    card->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    card->SetPosition(kCardX, kCardY);
    card->SetSize(kCardWidth, kCardHeight);
    screen_->AddChild(card);

    UIBlur* pane = new UIBlur();
    pane->SetName("IntroBlur");
    pane->SetSize(kCardWidth, kCardHeight);
    // Without a blurred frame the pane dims through a quad batch: flushed
    // at once, so the texts drawn over it stay on top.
    pane->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    card->AddChild(pane);
    UIElement* accent = new UIElement();
    accent->SetSize(kCardWidth, kRim);
    accent->SetLinearColor(kRimColor);
    card->AddChild(accent);

    const Vector shadowOffset(2.0f, 2.0f, 0.0f, 0.0f);
    const Vector shadowColor(0.0f, 0.0f, 0.0f, 0.85f);
    UIText* yard = new UIText("YARD 7", "DejaVuSans-Bold.ttf", 24);
    yard->SetPosition(20.0f, 18.0f);
    yard->SetColor(1.0f, 0.93f, 0.78f, 1.0f);
    yard->SetShadowPosition(shadowOffset);
    yard->SetShadowColor(shadowColor);
    card->AddChild(yard);
    UIText* status = new UIText("Scouting the yard...", "DejaVuSans.ttf", 20);
    status->SetName("IntroStatus");
    status->SetPosition(20.0f, 64.0f);
    status->SetShadowPosition(shadowOffset);
    status->SetShadowColor(shadowColor);
    card->AddChild(status);

    // Fades in, stays, fades out and goes; the status line fades to its
    // second text meanwhile.
    card->Hide();
    card->ShowAndBlendIn(kCardFadeIn);
    card->Wait(kCardShown);
    card->BlendOutAndHide(kCardFadeOut);
    card->Delete();
    status->Wait(kStatusChangeAfter);
    status->SetTextSmooth(kStatusFade, "The squad rolls out");
    // One blurred frame of the scene for the pane, as a modal pane asks.
    gPostprocess.SetParameter(kCardBlur);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "DemoScreen: the intro card is shown over the blurred scene");
}

void DemoScreen::OnUIClick(int32_t /*id*/)
{
    if (!screen_)
        return;
    ++presses_;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "DemoScreen: the recipe button was pressed (%d)", presses_);
    char status[64];
    std::snprintf(status, sizeof(status), "Pressed %d time%s", presses_, presses_ == 1 ? "" : "s");
    screen_->SetChildText("Status", status);
    if (UIElement* button = screen_->FindElementByName("PressButton"))
        button->ApplyRecipePreset("Pressed", false, 0.2f, UIACTIONFLAG_SYSTEMTIME, 1);
}

void DemoScreen::PlaceSign()
{
    auto* board = dynamic_cast<InGameUIEntity*>(gEntityManager.FindEntityByName("YardSign"));
    if (!board)
        return;
    UIElement* sign = UIElement::CreateFromRecipe("UI/DemoSign", "Sign");
    if (!sign) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "DemoScreen: the recipe \"UI/DemoSign\" has no element \"Sign\"");
        return;
    }
    board->SetUIElement(sign);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES,
                    "DemoScreen: the sign board YardSign shows the recipe \"UI/DemoSign\"");
}
