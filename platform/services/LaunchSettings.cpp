/*
 * Fills the launch settings from a JSON file and forces the values that must be one of a few words
 * into a usable state. Load first copies the texts it finds into the members through one table of
 * names, then warns of names the table lacks, and last checks the gate, sign-in and purchase
 * answers, replacing a bad one with the refusing or failing choice. A false result therefore
 * doesn't mean that nothing was loaded: the good values of a partly wrong file are in place.
 */
#include "platform/services/LaunchSettings.h"

#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"
#include "core/base/Platform.h"

#include <nlohmann/json.hpp>

bool LaunchSettings::IsValidSecretKey(const std::string& key)
{
    if (key.size() != 30)
        return false;
    // The ranges are compared directly rather than with the locale-dependent character functions,
    // so upper-case and accented letters fail.
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool LaunchSettings::IsValidGateAnswer(const std::string& answer)
{
    return answer == "criteria met" || answer == "not met" || answer == "pending dialog";
}

std::string LaunchSettings::DefaultPath()
{
    // A null or empty bundle path falls back to the working directory, giving
    // "./settings/Launch.json".
    const char* bundle = GetBundlePath();
    return std::string(bundle && *bundle ? bundle : ".") + "/settings/Launch.json";
}

bool LaunchSettings::Load(const std::string& path)
{
    std::string text;
    // Failing here or at the parse below returns before a member is touched, so the object keeps
    // what it held.
    if (!ServiceFiles::ReadWholeFile(path, text, kMaxFileBytes)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LaunchSettings: cannot read %s", path.c_str());
        return false;
    }
    // The false argument turns off exceptions: malformed text yields a discarded value, which the
    // next test catches.
    const nlohmann::json settings = nlohmann::json::parse(text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LaunchSettings: %s is not a settings object", path.c_str());
        return false;
    }
    // Pairs each JSON name with the member it fills. The same table drives the copying and the
    // unknown-name check, so a new setting needs one row here to be both read and recognised.
    const struct {
        const char* name;
        std::string* value;
    } fields[] = {
        {"Product title", &productTitle},
        {"App Store id", &appStoreId},
        {"Rating class App Store id", &ratingClassAppStoreId},
        {"Facebook application id", &facebookApplicationId},
        {"Publisher application id", &publisherApplicationId},
        {"Publisher version", &publisherVersion},
        {"Publisher theme", &publisherTheme},
        {"Publisher secret key", &publisherSecretKey},
        {"Publisher social host", &publisherSocialHost},
        {"Publisher terms host", &publisherTermsHost},
        {"Publisher legal host", &publisherLegalHost},
        {"Publisher offers host", &publisherOffersHost},
        {"Publisher offers GUI", &publisherOffersGUI},
        {"Terms gate answer", &termsGateAnswer},
        {"Terms dialog answer", &termsDialogAnswer},
        {"Game Center sign-in", &gameCenterSignIn},
        {"Game Center challenge", &gameCenterChallenge},
        {"Store purchase outcome", &storePurchaseOutcome},
        {"Push server", &pushServer},
        {"Push game tag", &pushGameTag},
        {"Push add marker", &pushAddMarker},
        {"Push remove marker", &pushRemoveMarker},
        {"Push scramble key", &pushScrambleKey},
        {"Analytics account", &analyticsAccount},
        {"Analytics key", &analyticsKey},
        {"Score service host", &scoreServiceHost},
        {"Score service game id", &scoreServiceGameId},
        {"Score service game secret", &scoreServiceGameSecret},
    };
    bool valid = true;
    for (const auto& field : fields) {
        const auto found = settings.find(field.name);
        if (found == settings.end())
            continue;
        // A value of another kind, such as the number 12 where "12" is meant, leaves the member as
        // it was and makes the result false, but the remaining settings are still read.
        if (!found->is_string()) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "LaunchSettings: \"%s\" in %s is not a text", field.name,
                                 path.c_str());
            valid = false;
            continue;
        }
        *field.value = found->get<std::string>();
    }
    // Catches misspelt names, which would otherwise leave a default in force unnoticed. It is a
    // warning and doesn't affect the result.
    for (const auto& key : settings.items()) {
        bool known = false;
        for (const auto& field : fields)
            known = known || key.key() == field.name;
        if (!known)
            gConsole.PrintWarningf(CHANNEL_ENGINE, "LaunchSettings: unknown setting \"%s\" in %s", key.key().c_str(),
                                   path.c_str());
    }
    // "pending dialog" is a valid gate answer but not a valid dialog answer, since the dialog's
    // answer is what settles a pending gate. One bad answer resets both: "criteria met" with
    // "maybe" ends as "not met" and "not met".
    if (!IsValidGateAnswer(termsGateAnswer) || termsDialogAnswer == "pending dialog" ||
        !IsValidGateAnswer(termsDialogAnswer)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LaunchSettings: the terms gate answers in %s are not \"criteria met\", \"not met\" "
                             "or \"pending dialog\"",
                             path.c_str());
        termsGateAnswer = "not met";
        termsDialogAnswer = "not met";
        valid = false;
    }
    if (gameCenterSignIn != "accepted" && gameCenterSignIn != "refused") {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LaunchSettings: \"Game Center sign-in\" in %s is not \"accepted\" or \"refused\"; "
                             "the sign-in is refused",
                             path.c_str());
        gameCenterSignIn = "refused";
        valid = false;
    }
    if (storePurchaseOutcome != "purchased" && storePurchaseOutcome != "failed" && storePurchaseOutcome != "restored") {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LaunchSettings: \"Store purchase outcome\" in %s is not \"purchased\", \"failed\" "
                             "or \"restored\"; payments fail",
                             path.c_str());
        storePurchaseOutcome = "failed";
        valid = false;
    }
    // A malformed key is reported but neither cleared nor counted as a failure; HasValidSecretKey
    // tells callers whether it can be used. An empty key is not reported at all.
    if (!publisherSecretKey.empty() && !IsValidSecretKey(publisherSecretKey))
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LaunchSettings: \"Publisher secret key\" in %s is not 30 lower-case letters and digits",
                             path.c_str());
    return valid;
}
