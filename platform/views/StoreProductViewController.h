#pragma once
// StoreProductViewController: the store's product sheet, presented modally
// over the game. It loads one product by its parameters (the item id, and
// the affiliate "at" and campaign "ct" values) from the platform's store
// catalogue and shows its name and id with a "Done" button; "Done" tells the
// delegate, which dismisses the sheet. On this platform the catalogue is
// the set of products the launch or a test registered; an id it does not
// hold fails the load (the sheet stays, showing the id).
//
// Main thread.

#include "platform/views/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class Label;
class StoreProductViewController;

class StoreProductViewControllerDelegate {
public:
    virtual ~StoreProductViewControllerDelegate() = default;
    virtual void ProductViewControllerDidFinish(StoreProductViewController& controller) = 0;
};

class StoreProductViewController : public ViewController {
public:
    static constexpr const char* kItemIdentifierParameter = "id";

    // The catalogue: item id -> product name.
    static void RegisterProduct(const std::string& itemId, const std::string& name);
    static void ClearProducts();

    StoreProductViewController();
    ~StoreProductViewController() override;

    void SetDelegate(StoreProductViewControllerDelegate* delegate) { delegate_ = delegate; }
    StoreProductViewControllerDelegate* Delegate() const { return delegate_; }
    // Loads the product; the completion (ok, error text) runs at once.
    void LoadProductWithParameters(const std::map<std::string, std::string>& parameters,
                                   const std::function<void(bool, const std::string&)>& completion);
    const std::map<std::string, std::string>& Parameters() const { return parameters_; }
    // The "Done" button.
    void Done();

protected:
    void LoadView() override;

private:
    StoreProductViewControllerDelegate* delegate_ = nullptr;
    std::map<std::string, std::string> parameters_;
    std::shared_ptr<Label> title_;
};
