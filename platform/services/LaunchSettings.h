#pragma once
// The configuration values of the game's launch that the product supplies:
// the rating prompt's App Store ids, the social network application id, the
// publisher session (application id, version, theme, secret key) and, until
// the publisher's terms gate runs here, the answer the gate gives.
//
// They live in a settings file shipped with the game data
// ("<bundle>/settings/Launch.json"), a JSON object:
//
//   "Product title"               text, the rating prompt's application name
//   "App Store id"                text, the product's App Store id
//   "Rating class App Store id"   text, the id the rating prompt starts with
//   "Facebook application id"     text
//   "Publisher application id"    text
//   "Publisher version"           text ("1.0")
//   "Publisher theme"             text ("tessary_velmo_01")
//   "Publisher secret key"        30 lower-case letters and digits
//   "Publisher social host"       the SDK server's base address: "https://host"
//                                 (plain "http://" only for a loopback host)
//   "Publisher terms host"        the terms server's root ("https://host[/path]";
//                                 plain "http://" only for a loopback host);
//                                 empty: the terms gate decides from its stored state
//   "Publisher legal host"        the https site of the legal texts' default addresses
//   "Publisher offers host"       the offers feed's host ("https://host[:port]"; plain
//                                 "http://" only for a loopback host); empty: the
//                                 offers session does not start
//   "Publisher offers GUI"        "tiles" (the default) or "bubbles": how the
//                                 offers show over the game
//   "Terms gate answer"           "criteria met", "not met" or "pending dialog"
//   "Terms dialog answer"         "criteria met" or "not met": the answer of
//                                 the gate's screens after "pending dialog"
//                                 (these two answer only for the launch's
//                                 test stand-in, SettingsPublisherSdk)
//   "Game Center sign-in"         "accepted" or "refused": the game services'
//                                 answer to the local player's sign-in
//   "Game Center challenge"       text: the message of a challenge the local
//                                 player receives at launch (empty: none)
//   "Store purchase outcome"      "purchased", "failed" or "restored": how
//                                 the store stand-in ends a payment
//   "Push server"                 the push server's base address ("https://host";
//                                 empty: device tokens are not sent)
//   "Push game tag"               four lower-case letters naming the game to it
//   "Push add marker"             9 characters, "Push remove marker" 12, and
//   "Push scramble key"           16 hexadecimal digits: the push server's own
//   "Score service host"          the score service's base address ("http://host:port";
//                                 empty: the score centre is offline)
//   "Score service game id"       the game's account at the score service, and
//   "Score service game secret"   its secret, sent with every request, never logged
//   "Analytics account"           7 lower-case letters and
//   "Analytics key"               8 letters and digits: the analytics session's
//                                 (empty: analytics stay off)
//
// The secret key is never logged, and is not part of the program: a file
// without a valid key starts no publisher session.

#include <cstddef>
#include <string>

struct LaunchSettings {
    // The longest settings file read.
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    std::string productTitle = "Tessary Velmo";
    std::string appStoreId;
    std::string ratingClassAppStoreId;
    std::string facebookApplicationId;
    std::string publisherApplicationId;
    std::string publisherVersion = "1.0";
    std::string publisherTheme = "tessary_velmo_01";
    std::string publisherSecretKey;
    std::string publisherSocialHost;
    std::string publisherTermsHost;
    std::string publisherLegalHost;
    std::string publisherOffersHost;
    std::string publisherOffersGUI = "tiles";
    std::string termsGateAnswer = "criteria met";
    std::string termsDialogAnswer = "criteria met";
    std::string gameCenterSignIn = "accepted";
    std::string gameCenterChallenge;
    std::string storePurchaseOutcome = "purchased";
    std::string pushServer;
    std::string pushGameTag;
    std::string pushAddMarker;
    std::string pushRemoveMarker;
    std::string pushScrambleKey;
    std::string analyticsAccount;
    std::string analyticsKey;
    std::string scoreServiceHost;
    std::string scoreServiceGameId;
    std::string scoreServiceGameSecret;

    // Reads the file; values it lacks keep their defaults. False (logged by
    // key name, never by value) when the file is missing, malformed or holds
    // a value of the wrong kind or an unknown gate answer.
    bool Load(const std::string& path);
    bool HasValidSecretKey() const { return IsValidSecretKey(publisherSecretKey); }

    static bool IsValidSecretKey(const std::string& key);
    static bool IsValidGateAnswer(const std::string& answer);
    // "<bundle>/settings/Launch.json" (the bundle of InitializePlatform).
    static std::string DefaultPath();
};
