/*
 * Looks up a product name by item id in one map shared by all controllers and shows the outcome as
 * a line of text. A product must be registered before the load that is to find it. The load asks
 * for the view, writes the title and then reports through the completion. Closing is left to the
 * delegate, which Done calls.
 */
#include "platform/views/StoreProductViewController.h"

#include "platform/views/Button.h"
#include "platform/views/Label.h"

namespace {

std::map<std::string, std::string>& Catalogue()
{
    static std::map<std::string, std::string> products;
    return products;
}

}  // namespace

void StoreProductViewController::RegisterProduct(const std::string& itemId, const std::string& name)
{
    // Registering an id again replaces its name.
    Catalogue()[itemId] = name;
}

void StoreProductViewController::ClearProducts()
{
    Catalogue().clear();
}

StoreProductViewController::StoreProductViewController() = default;
StoreProductViewController::~StoreProductViewController() = default;

void StoreProductViewController::LoadView()
{
    auto view = std::make_shared<View>(Rect{0, 0, 480, 320});
    view->SetBackgroundColor(Color::White(0.95f));
    title_ = std::make_shared<Label>(Rect{20, 60, 440, 40});
    title_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH);
    view->AddSubview(title_);
    auto done = std::make_shared<Button>(Rect{400, 10, 70, 30});
    done->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN);
    done->SetTitle("Done", Control::STATE_NORMAL);
    done->SetTitleColor(Color::Rgba(0.0f, 0.48f, 1.0f), Control::STATE_NORMAL);
    done->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { Done(); });
    view->AddSubview(done);
    SetView(view);
}

void StoreProductViewController::LoadProductWithParameters(
    const std::map<std::string, std::string>& parameters,
    const std::function<void(bool, const std::string&)>& completion)
{
    parameters_ = parameters;
    // title_ is made in LoadView and written below on both paths, so the view has to exist by now.
    GetView();
    const auto id = parameters.find(kItemIdentifierParameter);
    // A missing id parameter and an unregistered id both come out as end(); the title then reads
    // "Item ?" or, for an id of 42, "Item 42".
    const auto product = id == parameters.end() ? Catalogue().end() : Catalogue().find(id->second);
    if (product == Catalogue().end()) {
        title_->SetText("Item " + (id == parameters.end() ? std::string("?") : id->second));
        if (completion)
            completion(false, "no such item in the store");
        return;
    }
    title_->SetText(product->second + " (item " + product->first + ")");
    if (completion)
        completion(true, std::string());
}

void StoreProductViewController::Done()
{
    if (delegate_)
        delegate_->ProductViewControllerDidFinish(*this);
}
