#include "game/launch/LumeretOfferTiles.h"

#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "core/base/GameConsole.h"
#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include <cairo.h>

#include <algorithm>

namespace {

constexpr const char* kGUIClassName = "OffersGUI";

// The offer image as a view image (ARGB32, premultiplied).
std::shared_ptr<Image> TileImage(const OfferImage& picture)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            const uint32_t a = p[3];
            row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::shared_ptr<Image> image = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace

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
    if (ids == shown_)
        return;
    for (const auto& tile : tiles_)
        tile->RemoveFromSuperview();
    tiles_.clear();
    const std::vector<std::string> before = std::move(shown_);
    shown_ = ids;
    std::string line = "[Offers] tiles:";
    const float right = parent_->Bounds().width - kMargin;
    for (size_t i = 0; i < ready.size(); ++i) {
        const OfferDataRef offer = ready[i];
        const float x = right - float(ready.size() - i) * (kTileSize + kMargin) + kMargin;
        auto tile = std::make_shared<Button>(Rect{x, kMargin, kTileSize, kTileSize});
        tile->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN);
        const std::vector<OfferImageRef> images = offer->OfferImages();
        if (!images.empty() && images[0])
            tile->SetBackgroundImage(TileImage(*images[0]), Control::STATE_NORMAL);
        const nlohmann::json data = {{"index", i}, {"iconIndex", 0}};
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
