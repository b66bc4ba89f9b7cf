/*
 * Draws the offers that are ready as a row of image buttons at the top right of a view handed in
 * by the offers SDK. Register installs a factory under a class name, through which the SDK creates
 * the object. StartDrawingOnView stores the view and Refresh fills it, rebuilding the row only
 * when the list of ready offers has changed. RemoveView takes the buttons off and forgets the
 * view.
 */
#include "game/launch/LumeretOfferTiles.h"

#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "core/base/GameConsole.h"
#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include <algorithm>

namespace {

constexpr const char* kGUIClassName = "OffersGUI";

}  // namespace

// Keeps the address of the root pointer, not its value, so the controller is read when asked for.
// That pointer must outlive the registration.
void LumeretOfferTiles::Register(ViewController* const* root)
{
    OffersGUIController::RegisterGUIClass(kGUIClassName, [root](const OfferConfigRef&, const std::string&) {
        return std::make_unique<LumeretOfferTiles>(root);
    });
}

void LumeretOfferTiles::Unregister()
{
    OffersGUIController::UnregisterGUIClass(kGUIClassName);
}

LumeretOfferTiles::LumeretOfferTiles(ViewController* const* root) : root_(root)
{
}

LumeretOfferTiles::~LumeretOfferTiles()
{
    RemoveView();
}

ViewController* LumeretOfferTiles::OfferGUIViewControllerForModalView()
{
    return *root_;
}

void LumeretOfferTiles::StartDrawingOnView(void* view)
{
    parent_ = static_cast<View*>(view);
    Refresh();
}

void LumeretOfferTiles::RemoveView()
{
    // The view holds the buttons too, so clearing tiles_ alone would leave them on screen.
    for (const auto& tile : tiles_)
        tile->RemoveFromSuperview();
    tiles_.clear();
    shown_.clear();
    parent_ = nullptr;
}

void LumeretOfferTiles::Refresh()
{
    if (!parent_ || !OffersPrivateSession::HasSharedInstance())
        return;
    std::vector<OfferDataRef> ready;
    for (const OfferDataRef& offer : OffersPrivateSession::SharedInstance().OffersList())
        if (ready.size() < size_t(kMaxTiles) && offer->ReadyToDisplay())
            ready.push_back(offer);
    std::vector<std::string> ids;
    for (const OfferDataRef& offer : ready)
        ids.push_back(offer->Identifier());
    // Order counts as well: the same offers in another order rebuild the row.
    if (ids == shown_)
        return;
    for (const auto& tile : tiles_)
        tile->RemoveFromSuperview();
    tiles_.clear();
    // Kept so that only offers new to the row are reported as displayed below.
    const std::vector<std::string> before = std::move(shown_);
    shown_ = ids;
    std::string line = "[Offers] tiles:";
    const float right = parent_->Bounds().width - kMargin;
    for (size_t i = 0; i < ready.size(); ++i) {
        const OfferDataRef offer = ready[i];
        // Fills from the right edge. With size 60, margin 10 and a width of 500, two tiles start
        // at 360 and 430, the last ending at 490.
        const float x = right - float(ready.size() - i) * (kTileSize + kMargin) + kMargin;
        auto tile = std::make_shared<Button>(Rect{x, kMargin, kTileSize, kTileSize});
        tile->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN);
        const std::vector<OfferImageRef> images = offer->OfferImages();
        if (!images.empty() && images[0])
            tile->SetBackgroundImage(
                Image::FromRgba(images[0]->width, images[0]->height, images[0]->rgba.data(), images[0]->rgba.size()),
                Control::STATE_NORMAL);
        const nlohmann::json data = {{"index", i}, {"iconIndex", 0}};
        // The button does not keep the offer alive; a tap after it is gone does nothing.
        std::weak_ptr<OfferData> weak = offer;
        tile->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [weak, data](Control&) {
            if (const OfferDataRef tapped = weak.lock()) {
                gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Offers] offer %s tapped",
                                tapped->Identifier().c_str());
                tapped->ActivateOfferWithData(data);
            }
        });
        parent_->AddSubview(tile);
        tiles_.push_back(tile);
        if (std::find(before.begin(), before.end(), offer->Identifier()) == before.end()) {
            offer->OfferWasDisplayedWithData({{"index", i}});
            offer->OfferWasReleasedWithData(data);
        }
        line += " " + offer->Identifier();
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "%s", line.c_str());
}
