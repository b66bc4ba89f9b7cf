#pragma once
// LMSMSViewController: an SMS invite composed with the platform's message
// composer, inside a rotating host layer (LMTestUIViewController) over a
// dimmed backdrop (alpha 0.5). The delegate learns the outcome exactly
// once: 0 cancelled, 1 sent, 2 failed. This platform has no message
// composer: the composition fails ("Failed to create SMS view controller",
// logged) and reports 2 from the main queue.
//
// Main thread.

#include "platform/views/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class LMTestUIViewController;
class View;

class LMSMSDelegate {
public:
    virtual ~LMSMSDelegate() = default;
    virtual void SMSCompletedWithResult(int result) = 0;
};

class LMSMSViewController : public ViewController {
public:
    static constexpr int kResultCancelled = 0;
    static constexpr int kResultSent = 1;
    static constexpr int kResultFailed = 2;

    // Composes at once over the window (not owned).
    LMSMSViewController(LMSMSDelegate* delegate, std::string body, std::vector<std::string> recipients, View& window);
    ~LMSMSViewController() override;

    const std::string& Body() const { return smsBody_; }
    const std::vector<std::string>& Recipients() const { return smsRecipients_; }
    void ClearDelegate() { smsDelegate_ = nullptr; }

protected:
    void LoadView() override;
    void ViewDidLoad() override;

private:
    void DisplaySMSView();
    void Report(int result);

    LMSMSDelegate* smsDelegate_;
    std::string smsBody_;
    std::vector<std::string> smsRecipients_;
    std::shared_ptr<LMTestUIViewController> testViewController_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool reported_ = false;
};
