/*
 * Builds the JSON body of an analytics record and converts stored LMValue trees to JSON for it.
 * PopulateWithCurrentData checks the user's opt-out first, then fills the record's main dictionary
 * from the device, the private session, the data store and a file-wide analytics source that may
 * be null. Its order matters: the source's counters are read before the source is told to advance,
 * and each batch of waiting data goes into the body before the store is told to clear it.
 */
#include "LMAnalyticData.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMPrivateSession.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/NetworkReachability.h"

using nlohmann::json;

namespace {

// Shared by all records and used without a lifetime check, so a source must be replaced or set to
// null before it is destroyed.
LMAnalyticsSessionSource* gSessionSource = nullptr;

}  // namespace

json LMValueToJson(const LMValue& value)
{
    switch (value.GetKind()) {
    case LMValue::KIND_BOOL: return value.AsBool();
    case LMValue::KIND_INT: return value.AsInt();
    case LMValue::KIND_DOUBLE: return value.AsDouble();
    case LMValue::KIND_STRING: return value.AsString();
    case LMValue::KIND_DATE: return value.AsDate();
    // Raw bytes need not be valid UTF-8, which a JSON string must be, so they go out as base64
    // text.
    case LMValue::KIND_DATA: return LMKeyedArchive::EncodeBase64(value.AsString());
    case LMValue::KIND_ARRAY: {
        json array = json::array();
        for (const LMValue& element : *value.ArrayRef())
            array.push_back(LMValueToJson(element));
        return array;
    }
    case LMValue::KIND_DICTIONARY: {
        json object = json::object();
        for (const auto& [key, element] : *value.DictionaryRef())
            object[key] = LMValueToJson(element);
        return object;
    }
    // Any kind without a case above becomes JSON null, so an array keeps its length and positions.
    default: return nullptr;
    }
}

LMAnalyticData::LMAnalyticData()
{
    SetMainDataDictionary(json::object());
    SetDataType(DATATYPE_ANALYTIC);
}

void LMAnalyticData::SetSessionSource(LMAnalyticsSessionSource* source)
{
    gSessionSource = source;
}

LMAnalyticsSessionSource* LMAnalyticData::SessionSource()
{
    return gSessionSource;
}

bool LMAnalyticData::PopulateWithCurrentData()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    if (store.UserOptOut())
        return false;
    json& data = MainDataDictionary();
    // Writing by key into a JSON array, string or number throws in nlohmann::json, so such content
    // is replaced first.
    if (!data.is_object())
        data = json::object();
    const DeviceInfo& device = DeviceInfo::Current();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    LMAnalyticsSessionSource* analytics = gSessionSource;

    data["osversion"] = device.systemVersion;
    data["devicemodel"] = device.idiom == DeviceInfo::IDIOM_PAD ? "iPad" : "iPhone";
    data["deviceuname"] = device.MachineName();
    if (analytics) {
        if (const std::optional<std::string> id = analytics->AnalyticsSessionId())
            data["clientsessionid"] = *id;
    }
    // Built anew and assigned whole, so nothing from an earlier call survives inside it.
    json extra = json::object();
    if (analytics) {
        extra["clientSessionPostIndex"] = analytics->AnalyticsSessionPostIndex();
        extra["clientSessionTimestamp"] = analytics->AnalyticsSessionCurrentTimestamp();
        extra["currentSessionDuration"] = analytics->AnalyticsSessionDuration();
        extra["minsSinceLastSessionDataPosted"] = analytics->AnalyticsMinutesSinceLastSessionData();
        extra["clientSessionStartTimestamp"] = analytics->AnalyticsSessionStartTimestamp();
        extra["minsSinceClientSessionStart"] = analytics->AnalyticsSessionTimeSinceStart();
        extra["clientSessionFinalPost"] = analytics->AnalyticsIsFinalSessionPost();
    }
    extra["sdkVersion"] = LMPrivateSession::kSdkVersion;
    const LMValue lastUserLevel = store.LastUserLevel();
    if (!lastUserLevel.IsNil())
        extra["lastUserLevel"] = LMValueToJson(lastUserLevel);
    data["extrasessiondata"] = std::move(extra);
    data["analyticsversion"] = 3u;
    if (session && !session->AppId().empty())
        data["appid"] = session->AppId();
    data["appversion"] = session ? session->Version() : 0.0;
    if (analytics) {
        data["lastsessionlength"] = analytics->AnalyticsLastSessionDuration();
        data["minssincelast"] = analytics->AnalyticsMinutesSinceLastSession();
        data["gamesession"] = analytics->GameSessionAnalytics();
    }
    // No session or no reachability object counts as not reachable, which ends up as "none" below.
    const int reachability = session && session->GetReachability() ? session->GetReachability()->CurrentStatus()
                                                                   : NetworkReachability::NOT_REACHABLE;
    data["connection"] = reachability == NetworkReachability::REACHABLE_VIA_WWAN   ? "cell"
                         : reachability == NetworkReachability::REACHABLE_VIA_WIFI ? "wifi"
                                                                                   : "none";
    // Converted before the clear; from then on this record carries the data, so dropping the
    // record drops the usage with it.
    const LMValue usage = store.ReadyToGoLumeretUsageData();
    if (!usage.IsNil()) {
        data["usage"] = LMValueToJson(usage);
        store.ClearReadyToGoLumeretUsageData();
    }
    const LMValue impressions = store.ReadyToGoImpressionData();
    if (!impressions.IsNil()) {
        data["impression"] = LMValueToJson(impressions);
        store.ClearReadyToGoImpressionData();
    }
    const LMValue gameUsage = store.ReadyToGoGameUsageData();
    if (!gameUsage.IsNil()) {
        data["gameusage"] = LMValueToJson(gameUsage);
        store.ClearReadyToGoGameUsageData();
    }
    const std::optional<std::string> player =
        session && session->IsGameCenterSupportEnabled() ? session->GetGameCenterLocalPlayerID() : std::nullopt;
    if (player)
        data["gkplayerid"] = *player;
    // Comes last: with a post index of 4, this body carries 4 and only a later one sees the
    // advanced counters.
    if (analytics)
        analytics->AnalyticsUpdateCurrentSessionDataForNextPost();
    return true;
}
