/*
 * Builds the request for the latest terms from the stored state and the settings, and turns its
 * answer into a delegate call. The constructor takes a client from the factory and adds the gate's
 * own headers; DownloadLatestTerms then sends the path from RequestPath, and OnAnswer maps the
 * body through TermsServerData. A valid country code in the answer goes into the data store, where
 * later paths and common headers read it. The delegate is held as a bare pointer and may be null.
 */
#include "publisher_sdk/core/terms/TermsHTTP.h"

#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/TermsServerData.h"
#include "publisher_sdk/core/terms/TermsSettings.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMUrlStrings.h"

#include <cctype>
#include <cmath>

namespace {

std::string CountryOf(const DataStore& store)
{
    const std::string code = store.CountryCode();
    return TermsSettings::IsValidCountryCode(code) ? code : std::string();
}

// The fraction is cut off, not rounded: 3.7 becomes "3". Infinity and NaN are caught first because
// converting them to an integer has no defined result.
std::string WholeNumber(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return "0";
    return std::to_string(int64_t(*value));
}

}  // namespace

void TermsClientFactory::SetCommonAttributesForClient(RestClient& client)
{
    client.SetValueForHTTPHeaderField(TermsHTTP::kSdkName, "x-lumeret-sdk");
    client.SetValueForHTTPHeaderField(UserID(), "x-lumeret-userid");
    const std::string country = CountryOf(GetDataStore());
    if (!country.empty())
        client.SetValueForHTTPHeaderField(country, "x-lumeret-countrycode");
    client.SetValueForHTTPHeaderField(UnameForDevice(), "x-lumeret-uname");
}

void TermsClientFactory::SetCommonCachePolicyForClient(RestClient& client)
{
    client.SetCacheTimeoutInterval(kCacheTimeoutSeconds);
}

// The initialisers lean on each other: the factory needs the base address and the client comes
// from the factory, so the members must stay declared in this order. The address is a copy, so a
// later SetTermsServer does not reach an existing TermsHTTP.
TermsHTTP::TermsHTTP(TermsHTTPDelegate* delegate, DataStore& dataStore, bool preCOPPA, int complianceLevel,
                     const std::map<std::string, std::string>& additionalHttpHeaders)
    : delegate_(delegate), termsBaseURLString_(TermsSettings::TermsServer()), dataStore_(dataStore),
      clientFactory_(termsBaseURLString_, dataStore),
      client_(&clientFactory_.RkClientForBaseURLString(termsBaseURLString_)), preCOPPA_(preCOPPA),
      complianceLevel_(complianceLevel)
{
    for (const auto& [name, value] : additionalHttpHeaders)
        client_->SetValueForHTTPHeaderField(value, name);
}

TermsHTTP::~TermsHTTP()
{
    // The callback given to Get captures a bare this, so requests still under way are cancelled
    // before the members are destroyed.
    CancelAllOutstandingRequests();
}

std::string TermsHTTP::ComplianceLevelName(int level)
{
    switch (level) {
    case 0: return "fullyCompliant";
    case 1: return "ageSensitive";
    case 2: return "ageGated";
    default: return "unknownLevel";
    }
}

namespace {

// A path segment as it is, but for what a segment cannot hold ("/", "?",
// "#", "%", spaces, controls, non-ASCII bytes), which becomes "%XX": the
// characters a segment allows (letters, digits, "-._~", "!$&'()*+,;=", ":"
// and "@") stay, so the SDK segment's comma goes out as a comma.
std::string EscapePathSegment(const std::string& segment)
{
    static const char kHex[] = "0123456789ABCDEF";
    static const std::string kAllowed = "-._~!$&'()*+,;=:@";
    std::string escaped;
    for (const char c : segment) {
        // As unsigned, a byte above 127 is not negative, which isalnum does not accept and which
        // would index outside kHex. For "/" (0x2F) the high half gives kHex[2] and the low half
        // kHex[15], so "%2F" goes out.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || kAllowed.find(c) != std::string::npos) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[u >> 4];
            escaped += kHex[u & 15];
        }
    }
    return escaped;
}

}  // namespace

// The stored state is loaded again at each call, so the path follows the version and age accepted
// last. The order of the array is the order of the segments in the URL.
std::string TermsHTTP::RequestPath() const
{
    TermsSharedData stored;
    stored.LoadStoredConfig(dataStore_);
    const std::string country = CountryOf(dataStore_);
    const std::string segments[] = {country.empty() ? std::string("unknown") : country,
                                    WholeNumber(stored.versionUserAccepted),
                                    kSdkName,
                                    TermsSettings::BundleIdentifier(),
                                    "iOS",
                                    preCOPPA_ ? "true" : "false",
                                    WholeNumber(stored.ageOfUserOnAccept),
                                    ComplianceLevelName(complianceLevel_)};
    std::string path = "/getLatest";
    for (const std::string& segment : segments)
        path += "/" + EscapePathSegment(segment);
    return path;
}

void TermsHTTP::DownloadLatestTerms()
{
    if (termsBaseURLString_.empty()) {
        LMLog("[DarazUVU] no terms server is set; the terms are not downloaded");
        if (delegate_)
            delegate_->TermsDownloadFailed();
        return;
    }
    client_->Get(RequestPath(), [this](const RestClient::Response& response) { OnAnswer(response); });
}

void TermsHTTP::OnAnswer(const RestClient::Response& response)
{
    std::shared_ptr<TermsServerData> record;
    // A completed answer with a status outside 200 to 299 is not parsed; it leaves the record null
    // and ends like a body that does not map.
    if (response.completed && response.status >= 200 && response.status < 300)
        record = TermsServerData::FromAnswer(response.body);
    if (!record) {
        LMLog("[DarazUVU] no terms record (%s)", response.completed ? "the answer does not map" : "no answer");
        if (delegate_)
            delegate_->TermsDownloadFailed();
        return;
    }
    // The "unknown" of a new record has seven letters and fails this check, so an answer without a
    // country leaves the stored code alone. The store is updated first, so the delegate already
    // sees the new code.
    if (record->countryCode && TermsSettings::IsValidCountryCode(*record->countryCode)) {
        dataStore_.SetCountryCode(*record->countryCode);
        dataStore_.WriteToFileAndWait(false);
    }
    if (delegate_)
        delegate_->TermsUpdatedWithData(record);
}

void TermsHTTP::CancelAllOutstandingRequests()
{
    clientFactory_.CancelAllOutstandingRequests();
}

void TermsHTTP::ClearData()
{
    clientFactory_.ClearAllClientCaches();
}
