#pragma once
// AgeVerificationViewController: the terms gate's modal screen. The user
// sets an age with the slider (0 to 30, 30 shown as "30+"), reads the
// declaration with its links to the terms of service, the privacy policy and
// the licence, and accepts or declines. An accepted age goes to the gate
// (UserAcceptedTermsForVersion); an age below the minimum either passes
// (canPassUnderAge) or starts a lock-out: a message without buttons that
// stays until the application returns to the foreground after the lock-out
// time. The lock-out's end is kept in the gate's state, so a new launch
// shows the message again until it has passed.
//
// The layout comes from the gate's bundle (one of three, chosen by the
// gate); colours and pictures from the TermsUIConfig.
//
// Main thread.

#include "publisher_sdk/core/terms/TermsBundle.h"
#include "publisher_sdk/core/terms/TermsUIConfig.h"

#include "platform/views/AlertView.h"
#include "platform/views/TextField.h"
#include "platform/views/ViewController.h"
#include "platform/views/WebView.h"

#include <memory>
#include <optional>
#include <string>

class Label;
class ImageView;
class Slider;
class TermsSharedData;
class TermsUIButton;
class DataStore;

class AgeVerificationViewControllerDelegate {
public:
    virtual ~AgeVerificationViewControllerDelegate() = default;
    // version: the last terms record's version (absent without a record).
    virtual void UserAcceptedTermsForVersion(std::optional<double> version, double age) = 0;
};

class AgeVerificationViewController : public ViewController,
                                      private TextFieldDelegate,
                                      private WebViewDelegate,
                                      private AlertViewDelegate {
public:
    static constexpr int kMaximumAge = 30;

    // initWithNibName:bundle:. The store is where a lock-out is kept (the gate's).
    AgeVerificationViewController(std::string layoutName, TermsBundle bundle, DataStore* store);
    ~AgeVerificationViewController() override;

    void SetDelegate(AgeVerificationViewControllerDelegate* delegate) { delegate_ = delegate; }
    void SetUIConfig(const TermsUIConfig& config) { uiConfig_ = config; }
    void SetSharedData(const std::shared_ptr<TermsSharedData>& data) { sharedData_ = data; }
    void SetOrientationSupported(int orientation) { orientationSupported_ = orientation; }
    // Takes the object as the screen's state when it differs; nothing else changes.
    void ApplyUIChangesFromTerms(const std::shared_ptr<TermsSharedData>& data);

    // --- actions (connected by the layout) ------------------------------------------------------------
    void Accept();
    void Decline();
    void UpdateAge();
    void ShowTOS();
    void ShowPrivacyPolicy();
    void ShowEULA();
    void OnTextFieldDoneEditing();
    void OnDoneButtonPressed();
    // The application returns to the foreground.
    void OnEnterForeground();

    // --- state ------------------------------------------------------------------------------------------
    int Age() const { return age_; }
    bool HasTerms() const { return hasTerms_; }
    bool AreWeUnderLockdown() const;
    const std::shared_ptr<AlertView>& ErrorDialog() const { return errorDialog_; }
    float TranslationYForKeyboard() const;
    // The outlets (null when the layout has none).
    TermsUIButton* AcceptButton() const { return acceptButton_; }
    TermsUIButton* DeclineButton() const { return declineButton_; }
    Slider* AgeSlider() const { return ageSlider_; }
    TextField* AgeTextField() const { return ageTextField_; }
    Label* AgeLabel() const { return ageLabel_; }
    WebView* TermsWebView() const { return termsWebView_; }
    // The declaration's HTML as last built.
    const std::string& DeclarationHtml() const { return declarationHtml_; }

    bool ShouldAutorotate() const override { return true; }
    int SupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const override { return true; }

protected:
    void LoadView() override;
    void ViewDidLoad() override;

private:
    void ApplyUIChangesFromConfig(const TermsUIConfig& config);
    void SetLabelTextFromBundle();
    void UpdateDeclarationTextWithUrlsForWebView(WebView& web);
    void SetupCustomNumberPad();
    bool UserHasMetAgeCriteriaIfNeeded() const;
    void SetLockdownExpiryTime();
    void ShowNotMetCriteriaDialog();
    void ShowDeclineDialog();
    void DismissErrorDialog();
    void OpenLegalUrl(const std::string& url);
    std::string Text(const char* entry) const;

    // TextFieldDelegate
    bool ShouldChangeCharacters(TextField& field, size_t location, size_t length, const std::string& text) override;
    // WebViewDelegate
    bool ShouldStartLoadWithRequest(WebView& web, const std::string& url, NavigationType type) override;
    // AlertViewDelegate
    void AlertViewDidDismissWithButtonIndex(AlertView& alert, int index) override;

    std::string layoutName_;
    TermsBundle bundle_;
    DataStore* store_;
    AgeVerificationViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<TermsSharedData> sharedData_;
    TermsUIConfig uiConfig_;
    int age_ = 0;
    int orientationSupported_ = 3;
    bool hasTerms_ = true;
    bool observingForeground_ = false;
    std::shared_ptr<AlertView> errorDialog_;
    std::string declarationHtml_;
    TermsUIButton* acceptButton_ = nullptr;
    TermsUIButton* declineButton_ = nullptr;
    Slider* ageSlider_ = nullptr;
    TextField* ageTextField_ = nullptr;
    Label* ageLabel_ = nullptr;
    WebView* termsWebView_ = nullptr;
    ImageView* background_ = nullptr;
};
