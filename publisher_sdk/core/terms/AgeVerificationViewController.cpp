/*
 * Runs the age gate screen: it takes an age from a slider, compares it with the age the terms ask
 * for, and either reports acceptance to the delegate or starts a timed lock-out. LoadView connects
 * the layout's controls and actions; ViewDidLoad then applies look and texts and shows the refusal
 * again if a stored lock-out still runs. The shared terms data carries the limits, the legal
 * addresses and the lock-out's end, which goes through the store so that it outlasts the process.
 * One dialog pointer serves both refusal and decline, so only one of them is up at a time.
 */
#include "publisher_sdk/core/terms/AgeVerificationViewController.h"

#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/HtmlMarkup.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"
#include "publisher_sdk/core/terms/TermsUIButton.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/views/ImageView.h"
#include "platform/views/Label.h"
#include "platform/views/Layout.h"
#include "platform/views/Slider.h"
#include "platform/views/ViewLayer.h"
#include "platform/views/ViewNotifications.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UrlOpener.h"

#include <cmath>
#include <cstdlib>

namespace {

// Takes the place of a text the bundle lacks, so that a missing entry shows on the screen.
constexpr const char* kUnknown = "<UNKNOWN>";
// Ten minutes, used when the terms config gives no ageFailureWaitTime.
constexpr double kDefaultLockoutSeconds = 600.0;

}  // namespace

// The store may be null; a lock-out then lives in the shared data but is not saved. The destructor
// does not delete it, so it has to outlive the controller.
AgeVerificationViewController::AgeVerificationViewController(std::string layoutName, TermsBundle bundle,
                                                             DataStore* store)
    : layoutName_(std::move(layoutName)), bundle_(std::move(bundle)), store_(store)
{
    // The layout's name decides: one that contains "preCOPPA" is a screen without terms, and
    // SetLabelTextFromBundle then picks the "NoTerms" button texts.
    hasTerms_ = layoutName_.find("preCOPPA") == std::string::npos;
    NotificationCenter::Default().AddObserver(this, ViewNotifications::kTextFieldTextDidChange, nullptr,
                                              [this](const Notification&) { UpdateAge(); });
}

AgeVerificationViewController::~AgeVerificationViewController()
{
    // The observers capture this object's bare pointer, so they have to be gone before it is.
    NotificationCenter::Default().RemoveObserver(this);
    if (errorDialog_) {
        // Cleared before the dismissal, which could otherwise call
        // AlertViewDidDismissWithButtonIndex on an object that is being destroyed.
        errorDialog_->SetDelegate(nullptr);
        errorDialog_->DismissWithClickedButtonIndex(0, false);
    }
}

std::string AgeVerificationViewController::Text(const char* entry) const
{
    return bundle_.StringOr(entry, kUnknown);
}

// --- loading -----------------------------------------------------------------------------------------------

void AgeVerificationViewController::LoadView()
{
    LayoutClasses classes;
    // Lets the loader build the SDK's own button class where the layout names it; the casts of the
    // accept and decline buttons below depend on that class.
    classes["TermsUIButton"] = [](const Rect& frame) { return std::make_shared<TermsUIButton>(frame); };
    LoadedLayout layout;
    std::string error;
    if (!LoadLayoutFile(bundle_.LayoutPath(layoutName_), classes, layout, error)) {
        // Without its layout the screen is empty; the gate's decisions stand.
        LMErrorLog("%s age verification screen has no layout (%s)", kLumeretErrorPrefix, error.c_str());
        SetView(std::make_shared<View>(Rect{0, 0, 480, 320}));
        return;
    }
    SetView(layout.root);
    // A view that is absent or of another class gives null here, so a layout may leave controls
    // out. Code that uses these pointers has to test them first. They point into the tree that
    // SetView was just given and do not keep it alive.
    acceptButton_ = dynamic_cast<TermsUIButton*>(layout.root->FindViewNamed("acceptButton"));
    declineButton_ = dynamic_cast<TermsUIButton*>(layout.root->FindViewNamed("declineButton"));
    ageSlider_ = dynamic_cast<Slider*>(layout.root->FindViewNamed("ageSlider"));
    ageTextField_ = dynamic_cast<TextField*>(layout.root->FindViewNamed("ageTextField"));
    ageLabel_ = dynamic_cast<Label*>(layout.root->FindViewNamed("ageLabel"));
    termsWebView_ = dynamic_cast<WebView*>(layout.root->FindViewNamed("termsWebView"));
    background_ = dynamic_cast<ImageView*>(layout.root->FindViewNamed("background"));
    if (ageTextField_)
        ageTextField_->SetDelegate(this);
    for (const LayoutAction& action : layout.actions) {
        // The layout holds its controls weakly, so one that is already gone is skipped.
        const std::shared_ptr<Control> control = action.control.lock();
        if (!control)
            continue;
        const std::string& name = action.name;
        void (AgeVerificationViewController::*operation)() = nullptr;
        if (name == "accept:")
            operation = &AgeVerificationViewController::Accept;
        else if (name == "decline:")
            operation = &AgeVerificationViewController::Decline;
        else if (name == "updateAge:")
            operation = &AgeVerificationViewController::UpdateAge;
        else if (name == "showTOS:")
            operation = &AgeVerificationViewController::ShowTOS;
        else if (name == "showPrivacyPolicy:")
            operation = &AgeVerificationViewController::ShowPrivacyPolicy;
        else if (name == "showEULA:")
            operation = &AgeVerificationViewController::ShowEULA;
        else if (name == "onTextFieldDoneEditing:")
            operation = &AgeVerificationViewController::OnTextFieldDoneEditing;
        // An action name without a method is logged and left unconnected, and the rest of the
        // layout still works.
        if (!operation) {
            LMErrorLog("%s age verification layout names an unknown action %s", kLumeretErrorPrefix, name.c_str());
            continue;
        }
        control->AddAction(action.event, [this, operation](Control&) { (this->*operation)(); });
    }
}

void AgeVerificationViewController::ViewDidLoad()
{
    // Run first so that age_, the text field and the accept button agree with the slider's
    // starting value before anything is shown.
    UpdateAge();
    ApplyUIChangesFromTerms(sharedData_);
    ApplyUIChangesFromConfig(uiConfig_);
    SetLabelTextFromBundle();
    SetupCustomNumberPad();
    // A lock-out of an earlier launch still holds.
    if (AreWeUnderLockdown()) {
        NotificationCenter::Default().AddObserver(this, ViewNotifications::kApplicationWillEnterForeground, nullptr,
                                                  [this](const Notification&) { OnEnterForeground(); });
        observingForeground_ = true;
        // Put off to a later turn of the main queue, because the dialog needs the view's layer and
        // is dropped without one. The weak pointer covers a controller that is gone by then.
        // Taking it requires that a shared pointer already owns this object.
        MainQueue::Shared().Post([weak = std::weak_ptr<ViewController>(shared_from_this())] {
            if (auto self = std::static_pointer_cast<AgeVerificationViewController>(weak.lock()))
                self->ShowNotMetCriteriaDialog();
        });
    }
}

void AgeVerificationViewController::ApplyUIChangesFromTerms(const std::shared_ptr<TermsSharedData>& data)
{
    // Null leaves the current data in place, so this call cannot take the gate's limits away.
    if (data && data != sharedData_)
        sharedData_ = data;
}

int AgeVerificationViewController::SupportedInterfaceOrientations() const
{
    // Values 3 and 4 count as landscape, here and in TranslationYForKeyboard; the two tests have
    // to stay alike.
    if (orientationSupported_ == 3 || orientationSupported_ == 4)
        return kOrientationMaskLandscape;
    return kOrientationMaskPortrait | kOrientationMaskPortraitUpsideDown;
}

// A value that is not set leaves the layout's own look alone. The argument is applied but not
// stored: the declaration's colours are read from uiConfig_ instead.
void AgeVerificationViewController::ApplyUIChangesFromConfig(const TermsUIConfig& config)
{
    if (acceptButton_) {
        if (config.acceptButtonTextColor)
            acceptButton_->SetTitleColor(*config.acceptButtonTextColor, Control::STATE_NORMAL);
        if (config.acceptButtonDisabledTextColor)
            acceptButton_->SetTitleColor(*config.acceptButtonDisabledTextColor, Control::STATE_DISABLED);
        if (config.acceptButtonBackgroundImage)
            acceptButton_->SetBackgroundImage(config.acceptButtonBackgroundImage, Control::STATE_NORMAL);
        if (config.acceptButtonDisabledBackgroundImage)
            acceptButton_->SetBackgroundImage(config.acceptButtonDisabledBackgroundImage, Control::STATE_DISABLED);
    }
    if (declineButton_) {
        if (config.declineButtonTextColor)
            declineButton_->SetTitleColor(*config.declineButtonTextColor, Control::STATE_NORMAL);
        if (config.declineButtonBackgroundImage)
            declineButton_->SetBackgroundImage(config.declineButtonBackgroundImage, Control::STATE_NORMAL);
    }
    if (ageLabel_ && config.labelColor)
        ageLabel_->SetTextColor(*config.labelColor);
    if (config.textOutlineColor) {
        if (ageLabel_) {
            ageLabel_->SetStrokeColor(*config.textOutlineColor);
            ageLabel_->SetStrokeSize(1.0f);
        }
        // The buttons draw their outline through a text overlay, so colour and size are set there
        // and not on the button.
        for (TermsUIButton* button : {acceptButton_, declineButton_}) {
            if (!button)
                continue;
            button->TextOverlay().SetStrokeColor(*config.textOutlineColor);
            button->TextOverlay().SetStrokeSize(1.0f);
        }
    }
    if (ageTextField_) {
        if (config.ageEditTextColor)
            ageTextField_->SetTextColor(*config.ageEditTextColor);
        if (config.ageEditTextBackgroundImage) {
            ageTextField_->SetBackgroundImage(config.ageEditTextBackgroundImage);
            ageTextField_->SetBorderStyle(TextField::BORDER_NONE);
        }
    }
    if (background_ && config.backgroundImage) {
        background_->SetImage(config.backgroundImage);
        background_->SetBackgroundColor(Color::Clear());
    }
    if (ageSlider_) {
        if (config.seekBarThumbImage)
            ageSlider_->SetThumbImage(config.seekBarThumbImage);
        if (config.seekBarProgressMinimumImage)
            ageSlider_->SetMinimumTrackImage(config.seekBarProgressMinimumImage);
        if (config.seekBarProgressMaximumImage)
            ageSlider_->SetMaximumTrackImage(config.seekBarProgressMaximumImage);
    }
}

void AgeVerificationViewController::SetLabelTextFromBundle()
{
    if (acceptButton_) {
        // The texts follow hasTerms_, which comes from the layout's name and not from the shared
        // data.
        acceptButton_->SetTitle(Text(hasTerms_ ? "dravensol_acceptButton" : "dravensol_acceptButtonNoTerms"),
                                Control::STATE_NORMAL);
        acceptButton_->TitleLabel().SetTextAlignment(TEXT_ALIGN_CENTER);
    }
    if (declineButton_) {
        declineButton_->SetTitle(Text(hasTerms_ ? "dravensol_declineButton" : "dravensol_declineButtonNoTerms"),
                                 Control::STATE_NORMAL);
        declineButton_->TitleLabel().SetTextAlignment(TEXT_ALIGN_CENTER);
    }
    if (ageLabel_)
        ageLabel_->SetText(Text("dravensol_ageLabel"));
    if (termsWebView_) {
        termsWebView_->SetBackgroundColor(Color::Clear());
        // Set before the declaration is loaded, so that its requests already pass through
        // ShouldStartLoadWithRequest.
        termsWebView_->SetDelegate(this);
        UpdateDeclarationTextWithUrlsForWebView(*termsWebView_);
    }
    // Comes after SetText above, since the fit depends on the final text.
    if (ageLabel_)
        AutoShrink(*ageLabel_);
}

void AgeVerificationViewController::UpdateDeclarationTextWithUrlsForWebView(WebView& web)
{
    // Stands in when there is no shared data, so the address lookups below need no null test. It
    // is declared first because the reference may bind to it.
    const TermsSharedData empty;
    const TermsSharedData& data = sharedData_ ? *sharedData_ : empty;
    // The table's texts are plain text: escaped before any mark-up is added.
    std::string html = HtmlMarkup::Escape(Text("dravensol_iAcceptLabel"));
    const Color linkColour = Color::Rgba(0.0f, 1.0f, 0.6f);
    // The link texts are looked up in the declaration once it is escaped. A link text missing from
    // the bundle falls back to its own key, not to the placeholder that Text gives.
    html = HtmlMarkup::MarkUpAnchorText(
        html, bundle_.StringOr("dravensol_inlineLink_privacyPolicy", "dravensol_inlineLink_privacyPolicy"),
        data.UrlForPrivacyPolicy(bundle_), linkColour);
    html = HtmlMarkup::MarkUpAnchorText(html, bundle_.StringOr("dravensol_inlineLink_tos", "dravensol_inlineLink_tos"),
                                        data.UrlForTOS(bundle_), linkColour);
    html =
        HtmlMarkup::MarkUpAnchorText(html, bundle_.StringOr("dravensol_inlineLink_eula", "dravensol_inlineLink_eula"),
                                     data.UrlForEULA(bundle_), linkColour);
    HtmlMarkup::ParagraphStyle style;
    style.displayType = "table-cell";
    style.fontFamily = "Helvetica, sans-serif";
    style.colour = uiConfig_.labelColor;
    // Text that is not a number reads as 0. The max matters for a negative value: "-5" becomes 0
    // here, where a bare conversion to unsigned would give an enormous size.
    style.size = unsigned(std::max(0, std::atoi(bundle_.StringOr("dravensol_declaration_fontSize", "13").c_str())));
    style.horizontalAlignment = "center";
    style.verticalAlignment = "middle";
    style.outline = 1;
    style.outlineColour = uiConfig_.textOutlineColor;
    html = HtmlMarkup::ApplyStyleToText(html, html, style);
    web.SetScrollEnabled(false);
    const Rect bounds = web.Bounds();
    // The outer "table" goes with the "table-cell" set above: in CSS, vertical centring by
    // alignment works in table cells. The size is the web view's at this moment, with fractions
    // cut, so 320.5 becomes 320.
    html = HtmlMarkup::WrapTextInDivElement(html, "table", unsigned(bounds.width), unsigned(bounds.height));
    declarationHtml_ = html;
    web.LoadHTMLString(html, std::string());
}

void AgeVerificationViewController::SetupCustomNumberPad()
{
    NotificationCenter& centre = NotificationCenter::Default();
    // The view moves relative to where it stands: with a distance of 50 it goes from 0 to -50, and
    // the hide handler brings it back to 0. Hiding works the distance out again, so the two cancel
    // only while TranslationYForKeyboard gives the same answer.
    centre.AddObserver(this, ViewNotifications::kKeyboardWillShow, nullptr, [this](const Notification&) {
        const float y = TranslationYForKeyboard();
        if (y > 0.0f)
            GetView()->SetTranslation(GetView()->Translation().x, GetView()->Translation().y - y);
    });
    centre.AddObserver(this, ViewNotifications::kKeyboardWillHide, nullptr, [this](const Notification&) {
        const float y = TranslationYForKeyboard();
        if (y > 0.0f)
            GetView()->SetTranslation(GetView()->Translation().x, GetView()->Translation().y + y);
    });
    if (!ageTextField_)
        return;
    // This platform answers no interface idiom: a phone's Done bar.
    auto toolbar = std::make_shared<View>(Rect{0, 0, GetView()->Frame().width, 44});
    auto done = std::make_shared<Button>(Rect{GetView()->Frame().width - 80, 0, 80, 44});
    done->SetTitle("Done", Control::STATE_NORMAL);
    done->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { OnDoneButtonPressed(); });
    toolbar->AddSubview(done);
    ageTextField_->SetInputAccessoryView(toolbar);
}

float AgeVerificationViewController::TranslationYForKeyboard() const
{
    const bool requiresTerms =
        sharedData_ && sharedData_->lastTermsConfig && sharedData_->lastTermsConfig->requiresTermsAccept;
    const bool landscape = orientationSupported_ == 3 || orientationSupported_ == 4;
    // Landscape uses 100 whatever the terms say. In portrait a screen that requires terms stays
    // put, since a distance of 0 moves nothing, and any other moves by 50.
    if (landscape)
        return 100.0f;
    return requiresTerms ? 0.0f : 50.0f;
}

// --- age input -------------------------------------------------------------------------------------------

void AgeVerificationViewController::UpdateAge()
{
    if (!ageSlider_)
        return;
    // The slider is the source of the age, and a fraction is cut off: 12.9 counts as 12, so nobody
    // is rounded up over a limit.
    age_ = int(std::trunc(ageSlider_->Value()));
    if (ageTextField_) {
        char text[16];
        // The top age stands for itself and everything above, hence the plus sign. The buffer has
        // room for any int with its sign, the plus and the terminator, 13 characters at most.
        std::snprintf(text, sizeof(text), age_ == kMaximumAge ? "%d+" : "%d", age_);
        ageTextField_->SetText(text);
    }
    if (acceptButton_) {
        // Age 0 means that nothing has been chosen yet, so accepting is possible only from 1 up.
        acceptButton_->SetEnabled(age_ >= 1);
        acceptButton_->SetAlpha(age_ >= 1 ? 1.0f : 0.5f);
    }
}

bool AgeVerificationViewController::ShouldChangeCharacters(TextField& field, size_t, size_t length,
                                                           const std::string& text)
{
    // Return is let through before the length test, which would refuse it in a full field.
    if (text == "\n")
        return true;
    // This is the length after the edit: replacing one character of "12" gives 2 - 1 + 1 = 2 and
    // passes, while adding one gives 3 and is refused. The replaced length must not exceed the
    // text's, as the sizes are unsigned.
    if (field.Text().size() - length + text.size() > 2)
        return false;
    if (text.empty())
        return true;
    return text.find_first_of("0123456789") != std::string::npos;
}

void AgeVerificationViewController::OnTextFieldDoneEditing()
{
    UpdateAge();
    if (ageTextField_)
        ageTextField_->EndEditing();
}

void AgeVerificationViewController::OnDoneButtonPressed()
{
    OnTextFieldDoneEditing();
}

// --- accept, decline, lock-out ------------------------------------------------------------------------------

bool AgeVerificationViewController::UserHasMetAgeCriteriaIfNeeded() const
{
    // Without shared data, or when no gate is asked for, any age passes.
    if (!sharedData_ || !sharedData_->ageGateRequired)
        return true;
    int required = 13;
    const auto& record = sharedData_->lastTermsConfig;
    // A missing limit and -1 both mean "not set" and keep the default of 13. A limit with a
    // fraction is cut, so 16.5 asks for 16.
    if (record && record->ageRequired && *record->ageRequired != -1.0)
        required = int(*record->ageRequired);
    return age_ >= required;
}

void AgeVerificationViewController::Accept()
{
    // Tested before the age, so moving the slider to a higher value during a lock-out does not
    // help.
    if (AreWeUnderLockdown())
        return;
    // With canPassUnderAge a user below the limit is accepted as well. The delegate still gets the
    // real age and can tell the cases apart; the version is empty when there is no terms config.
    if (UserHasMetAgeCriteriaIfNeeded() || (sharedData_ && sharedData_->canPassUnderAge)) {
        std::optional<double> version;
        if (sharedData_ && sharedData_->lastTermsConfig)
            version = sharedData_->lastTermsConfig->version;
        if (delegate_)
            delegate_->UserAcceptedTermsForVersion(version, double(age_));
        return;
    }
    // The lock-out is stored before the dialog is asked for, so it holds even when no dialog can
    // be shown.
    SetLockdownExpiryTime();
    ShowNotMetCriteriaDialog();
}

void AgeVerificationViewController::SetLockdownExpiryTime()
{
    double wait = kDefaultLockoutSeconds;
    if (sharedData_ && sharedData_->lastTermsConfig && sharedData_->lastTermsConfig->ageFailureWaitTime)
        wait = *sharedData_->lastTermsConfig->ageFailureWaitTime;
    if (sharedData_) {
        // An absolute time, not a remaining one: failing at 1000 with the default wait gives 1600.
        // That is why it can be saved and compared after a restart.
        sharedData_->lockdownExpiryTime = LMClock::Now() + wait;
        if (store_)
            sharedData_->SaveStoredConfig(*store_);
    }
    // All of this object's observers are dropped and set up again, so a second lock-out does not
    // register them twice. Doubled keyboard handlers would move the view by 100 instead of 50. An
    // observer added elsewhere in this class has to be added again here.
    NotificationCenter::Default().RemoveObserver(this);
    SetupCustomNumberPad();
    NotificationCenter::Default().AddObserver(this, ViewNotifications::kTextFieldTextDidChange, nullptr,
                                              [this](const Notification&) { UpdateAge(); });
    NotificationCenter::Default().AddObserver(this, ViewNotifications::kApplicationWillEnterForeground, nullptr,
                                              [this](const Notification&) { OnEnterForeground(); });
    observingForeground_ = true;
}

bool AgeVerificationViewController::AreWeUnderLockdown() const
{
    // The end itself is no longer locked: with an expiry of 1600 the gate opens at 1600. An
    // expired time may stay stored without effect.
    return sharedData_ && sharedData_->lockdownExpiryTime && *sharedData_->lockdownExpiryTime > LMClock::Now();
}

void AgeVerificationViewController::ShowNotMetCriteriaDialog()
{
    ViewLayer* layer = GetView()->Layer();
    // Without a layer there is nowhere to show the dialog, and a dialog that is already up is
    // kept, whichever of the two it is.
    if (!layer || errorDialog_)
        return;
    errorDialog_ = std::make_shared<AlertView>(" ", Text("dravensol_criteriaNotMetDescription"),
                                               static_cast<AlertViewDelegate*>(this), "");
    errorDialog_->Show(*layer);
}

void AgeVerificationViewController::Decline()
{
    // Declining only shows a dialog. The delegate is not told, and the user stays on this screen.
    ShowDeclineDialog();
}

void AgeVerificationViewController::ShowDeclineDialog()
{
    ViewLayer* layer = GetView()->Layer();
    if (!layer || errorDialog_)
        return;
    // The wording follows termAcceptanceRequired in the shared data, unlike the button texts,
    // which follow the layout's name.
    const bool terms = sharedData_ && sharedData_->termAcceptanceRequired;
    errorDialog_ = std::make_shared<AlertView>(
        "", Text(terms ? "dravensol_declineErrorDescription" : "dravensol_declineErrorDescriptionNoTerms"),
        static_cast<AlertViewDelegate*>(this), Text("dravensol_declineErrorButton"));
    errorDialog_->Show(*layer);
}

void AgeVerificationViewController::OnEnterForeground()
{
    // While the lock-out runs, the refusal stays up. Once it has run out, coming back to the app
    // takes down whichever dialog is open.
    if (AreWeUnderLockdown() || !errorDialog_)
        return;
    DismissErrorDialog();
}

void AgeVerificationViewController::DismissErrorDialog()
{
    // A copy keeps the dialog alive during its own dismissal, since the delegate call clears
    // errorDialog_ and may drop the last other reference.
    const std::shared_ptr<AlertView> dialog = errorDialog_;
    if (dialog)
        dialog->DismissWithClickedButtonIndex(0, false);
    // Clears the stored end along with the dialog, without looking at the clock. A caller must
    // first make sure that the lock-out is over, as OnEnterForeground does, or this would lift it
    // early.
    if (sharedData_ && sharedData_->lockdownExpiryTime) {
        sharedData_->lockdownExpiryTime.reset();
        if (store_)
            sharedData_->SaveStoredConfig(*store_);
    }
}

void AgeVerificationViewController::AlertViewDidDismissWithButtonIndex(AlertView&, int)
{
    // Until this runs, neither dialog can be shown again.
    errorDialog_.reset();
}

// --- links ---------------------------------------------------------------------------------------------------

void AgeVerificationViewController::OpenLegalUrl(const std::string& url)
{
    UrlOpener::OpenURL(url);
}

void AgeVerificationViewController::ShowTOS()
{
    // Without shared data the link actions do nothing, whereas the declaration falls back to an
    // empty set of terms data.
    if (sharedData_)
        OpenLegalUrl(sharedData_->UrlForTOS(bundle_));
}

void AgeVerificationViewController::ShowPrivacyPolicy()
{
    if (sharedData_)
        OpenLegalUrl(sharedData_->UrlForPrivacyPolicy(bundle_));
}

void AgeVerificationViewController::ShowEULA()
{
    if (sharedData_)
        OpenLegalUrl(sharedData_->UrlForEULA(bundle_));
}

bool AgeVerificationViewController::ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType)
{
    // The prefix covers "https" too. Such links open outside the app and are refused here, so the
    // web view keeps showing the declaration. Other schemes, such as "mailto:", are neither opened
    // nor loaded.
    if (url.compare(0, 4, "http") == 0) {
        UrlOpener::OpenURL(url);
        return false;
    }
    // Only the declaration itself loads; every other address is refused.
    return url == "about:blank";
}
