#pragma once
// The game's offers GUI: the ready offers of the publisher's offers session
// as a row of tiles (their first image) in the top right corner over the
// game. Registered as the offers GUI class ("OffersGUI") that the SDK's
// GUI controller makes when the session shows its GUI; a tap on a tile
// activates that offer (its link, the store sheet or its interstitial), and
// the presentations open on the window's root view controller. Each change
// is a console line: "[Offers] tiles: ID ...", "[Offers] offer ID tapped".
//
// Main thread.

#include "publisher_sdk/offers/OffersGUIController.h"

#include <memory>
#include <string>
#include <vector>

class Button;
class View;
class ViewController;

class LumeretOfferTiles : public OfferGUIImplBase {
public:
    static constexpr int kMaxTiles = 3;
    static constexpr float kTileSize = 64.0f;
    static constexpr float kMargin = 12.0f;

    // Registers the class; root: where the window's root view controller is kept.
    static void Register(ViewController* const* root);
    static void Unregister();

    explicit LumeretOfferTiles(ViewController* const* root);
    ~LumeretOfferTiles() override;

    void StartDrawingOnView(void* view) override;
    void RemoveView() override;
    void OfferDataUpdatedWithConfig(const OfferConfigRef&) override { Refresh(); }
    ViewController* OfferGUIViewControllerForModalView() override;

private:
    void Refresh();

    ViewController* const* root_;
    View* parent_ = nullptr;
    std::vector<std::shared_ptr<Button>> tiles_;
    std::vector<std::string> shown_;
};
