#pragma once
// The publisher SDK at the game's launch: the real Lumeret session
// (publisher_sdk/core/LumeretCorvelSession.h) started with the launch
// settings' application id, version, theme, secret key and social host, and
// the SDK's terms and age gate (publisher_sdk/core/terms/Terms.h) with the
// terms server and legal site of the same settings; its screen shows on the
// window's root view controller. At the session's start the game reads its
// A/B configuration and logs the one it uses, and starts the offers session
// (publisher_sdk/offers/OffersPrivateSession.h) against the launch settings'
// offers host; without one no offers session starts (one console line).
// The offers session's ready offers show as tiles over the game
// (LumeretOfferTiles.h) or, as the launch settings choose, as the SDK's
// bubbles floating over it; a tapped one opens its link, store sheet or
// interstitial on the window's root view controller.
//
// Made and released by the launch; releasing it writes the SDK's data store
// and stops its HTTP client. Main thread.

#include "game/launch/PublisherSdk.h"

#include <cstdint>
#include <memory>
#include <string>

class LumeretSocialPageShell;

class LumeretPublisherSdk : public PublisherSdk {
public:
    // socialHost: the SDK server's base address (https, or http to this machine).
    // termsHost empty: no terms server (the gate decides from its stored state).
    LumeretPublisherSdk(std::string socialHost, const std::string& termsHost, const std::string& legalHost);
    ~LumeretPublisherSdk() override;

    bool StartSession(const PublisherSessionConfig& config) override;
    void LockToOrientationList(const int* orientations, int count) override;
    void ActivateSetting(int setting, const char* value) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    LumeretTerms* CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel) override;
    void SetRootViewController(ViewController* controller) override;
    // A page of the social root ("profile") shown over the game once the
    // session has started and the window is there (tessary --social-page).
    void SetSocialPage(std::string page) { socialPage_ = std::move(page); }
    // Before StartSession: the offers feed's host ("Publisher offers host").
    void SetOffersHost(std::string offersHost) { offersHost_ = std::move(offersHost); }
    // Before StartSession: "bubbles" shows the offers as the SDK's bubbles
    // (publisher_sdk/offers/bubble/OffersGUI.h), anything else as tiles
    // ("Publisher offers GUI").
    void SetOffersGUI(std::string gui) { offersGUI_ = std::move(gui); }

    // Application thread, where the game reports the share: the words of an
    // earned achievement (a share of 100) from the game's table,
    // AchievementDescriptions.h, which reads the cooked table and the string
    // manager and so must not run on the main thread; "" for a share below 100.
    static std::string DescribeAchievement(const std::string& identifier, double percent);
    // Main thread: the game's achievement shares and scores become the SDK's
    // signed reports to the social host (a share of 100 as obtained, with its
    // description from DescribeAchievement, which the session shows once in
    // its popup; less as not obtained, which leaves the popup for later; a
    // score as a higher-is-better result); nothing without a started session.
    // The game's own Game Center reports stay its own.
    static void MirrorAchievement(const std::string& identifier, double percent, const std::string& description);
    static void MirrorScore(const std::string& category, int64_t value);

private:
    // The game's A/B configuration: read from the keychain cache, downloaded
    // once a day, and each announcement logged ("[Lumeret] A/B configuration
    // in use: NAME").
    void ReadABConfiguration();
    // The offers session with the application id, against the offers host.
    void StartOffers(const std::string& applicationId);
    // Queues the offers GUI's activation (game/launch/LumeretOfferTiles.h)
    // once the session runs and the window is there.
    void ShowOffersWhenReady();
    // Queues the social page's screen when it is wanted and can be shown.
    void ShowSocialPageWhenReady();

    std::string socialHost_;
    std::string offersHost_;
    std::string offersGUI_ = "tiles";
    std::string socialPage_;
    ViewController* rootViewController_ = nullptr;
    std::unique_ptr<LumeretSocialPageShell> socialPageShell_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool sessionStarted_ = false;
};
