/*
 * Decides how two copies of the shared identity are merged and when they count as equal, and
 * converts records and their cookies to archive dictionaries and back. A merge first picks a
 * winner for each part and only then copies what the other record won, so the result can mix both.
 * Equality is narrower than the merge: it ignores some differences that a merge acts on, and the
 * sharing engine uses it to decide whether a store must be written again.
 */
#include "LMDataSharingData.h"

#include "LMKeyedArchive.h"

#include <cstdio>

namespace {

// Which record a part of the merge chose.
enum class Winner { NONE, RECEIVER, OTHER };

// The record with the earlier (earlierWins) or later time; a tie, or a
// receiver without a time, decides nothing. A receiver with a time against
// an other without one keeps the receiver's.
Winner ByTime(const std::optional<double>& mine, const std::optional<double>& theirs, bool earlierWins)
{
    if (!mine)
        return Winner::NONE;
    // The missing time is tested first, so the comparison never reads an empty optional; past this
    // line both times exist and differ.
    if (!theirs || *mine == *theirs)
        return theirs ? Winner::NONE : Winner::RECEIVER;
    // With mine 200 and theirs 100, theirsFirst is true: OTHER wins when the earlier time counts,
    // RECEIVER when the later one does.
    const bool theirsFirst = *theirs < *mine;
    return theirsFirst == earlierWins ? Winner::OTHER : Winner::RECEIVER;
}

std::string DateText(const std::optional<double>& time)
{
    if (!time)
        return "(null)";
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", *time);
    return text;
}

}  // namespace

// --- cookies --------------------------------------------------------------------------------------------------

namespace LMCookie {

std::optional<std::string> SecurityToken(const HttpCookie& cookie)
{
    if (cookie.name == kSessionCookie)
        return cookie.value;
    return std::nullopt;
}

bool IsEqual(const HttpCookie& a, const HttpCookie& b)
{
    return a.Properties() == b.Properties();
}

bool IsLoginCookieName(const std::string& name)
{
    return name == kSessionCookie || name == kRememberMeCookie || name == kSpringRememberMeCookie;
}

}  // namespace LMCookie

void LMStorableCookie::EncodeWithCoder(LMDictionary& coder) const
{
    auto properties = std::make_shared<LMDictionary>();
    // The JSON object needs a name here: items() only refers to it, and a temporary would be
    // destroyed before the loop runs.
    const nlohmann::json json = cookie_.Properties();
    for (const auto& [key, value] : json.items()) {
        // Null, array and object values match no branch and are left out. Integers are archived as
        // doubles, which hold them exactly up to 2^53.
        if (value.is_string())
            (*properties)[key] = LMValue::String(value.get<std::string>());
        else if (value.is_boolean())
            (*properties)[key] = LMValue::Bool(value.get<bool>());
        else if (value.is_number())
            (*properties)[key] = LMValue::Double(value.get<double>());
    }
    coder[kPropertiesKey] = LMValue::Dictionary(properties);
}

std::shared_ptr<LMArchivable> LMStorableCookie::DecodeFromCoder(const LMDictionary& coder)
{
    // A cookie that does not read stays what it was (the record leaves it out).
    const auto unreadable = [&] { return std::make_shared<LMUnknownArchivedObject>("LMStorableCookie", coder); };
    const LMValue properties = LMDictionaryGet(coder, kPropertiesKey);
    if (!properties.IsDictionary())
        return unreadable();
    nlohmann::json json = nlohmann::json::object();
    // Mirrors the branches of EncodeWithCoder. Booleans are picked out by their exact kind before
    // the number test, so that they return as JSON booleans.
    for (const auto& [key, value] : *properties.DictionaryRef()) {
        if (value.IsString())
            json[key] = value.AsString();
        else if (value.GetKind() == LMValue::KIND_BOOL)
            json[key] = value.AsBool();
        else if (value.IsNumber())
            json[key] = value.AsDouble();
    }
    std::optional<HttpCookie> cookie = HttpCookie::FromProperties(json);
    if (!cookie)
        return unreadable();
    return std::make_shared<LMStorableCookie>(std::move(*cookie));
}

// --- the record -----------------------------------------------------------------------------------------------

std::optional<std::string> LMDataSharingData::SecurityTokenFromCookies() const
{
    if (!cookies)
        return std::nullopt;
    // The test is for a token being present, not for its text: a session cookie with an empty
    // value still yields a token.
    for (const HttpCookie& cookie : *cookies)
        if (std::optional<std::string> token = LMCookie::SecurityToken(cookie))
            return token;
    return std::nullopt;
}

bool LMDataSharingData::MergeWithSharingStore(const LMDataSharingData& other)
{
    // The identifier: the oldest identity survives.
    Winner identity = Winner::NONE;
    // Identifier A stamped 200 merged with B stamped 100 gives OTHER, so B and 100 are taken over.
    // Equal times, or a receiver without a time, give NONE, and the receiver keeps its own
    // identifier. With an identifier on one side only, that side wins whatever the times say.
    if (uuid && other.uuid)
        identity = ByTime(uuidTimestamp, other.uuidTimestamp, true);
    else if (uuid || other.uuid)
        identity = uuid ? Winner::RECEIVER : Winner::OTHER;

    // The cookies: a security token beats none; two different tokens go by
    // the later change; otherwise the later known change.
    Winner cookie = Winner::NONE;
    const std::optional<std::string> myToken = SecurityTokenFromCookies();
    const std::optional<std::string> theirToken = other.SecurityTokenFromCookies();
    if (myToken.has_value() != theirToken.has_value()) {
        cookie = myToken ? Winner::RECEIVER : Winner::OTHER;
    } else if (myToken && *myToken != *theirToken) {
        // A token last changed at 500 beats a different one that still carries the cookie store's
        // starting time of 1.0. At equal times the receiver's cookies stay.
        cookie = ByTime(cookieTimestamp, other.cookieTimestamp, false);
    } else if (cookieTimestamp.has_value() != other.cookieTimestamp.has_value()) {
        // From here on the tokens are equal or both missing, so the choice only affects the time
        // and the remaining cookies.
        cookie = cookieTimestamp ? Winner::RECEIVER : Winner::OTHER;
    } else if (cookieTimestamp) {
        cookie = ByTime(cookieTimestamp, other.cookieTimestamp, false);
    }

    if (identity == Winner::NONE && cookie == Winner::NONE)
        return false;
    if (identity == Winner::OTHER) {
        if (other.uuid)
            uuid = other.uuid;
        if (other.uuidTimestamp)
            uuidTimestamp = other.uuidTimestamp;
    }
    if (cookie == Winner::OTHER) {
        // A record can win on its time alone and have no cookie list. This record's list then
        // stays and only the time moves over.
        if (other.cookies)
            cookies = other.cookies;
        if (other.cookieTimestamp)
            cookieTimestamp = other.cookieTimestamp;
    }
    // True says that a part was decided, not that something changed: a win by the receiver counts
    // as well.
    return true;
}

bool LMDataSharingData::IsEqual(const LMDataSharingData* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const std::optional<std::string> myToken = SecurityTokenFromCookies();
    const std::optional<std::string> theirToken = other->SecurityTokenFromCookies();
    if (uuid.has_value() != other->uuid.has_value() || uuidTimestamp.has_value() != other->uuidTimestamp.has_value() ||
        cookies.has_value() != other->cookies.has_value() || myToken.has_value() != theirToken.has_value())
        return false;
    if (uuid != other->uuid)
        return false;
    // Both sides are known to agree on whether the time exists, so testing one is enough before
    // reading both. A record without an identifier time is equal only to itself, by the pointer
    // test above.
    if (!uuidTimestamp || *uuidTimestamp != *other->uuidTimestamp)
        return false;
    // Cookie times and the two remember-me cookies are not compared. A store that differs only in
    // those is left as it is by the engine.
    return myToken == theirToken;
}

LMDataSharingDataRef LMDataSharingData::Copy() const
{
    return std::make_shared<LMDataSharingData>(*this);
}

LMDataSharingDataRef LMDataSharingData::CopyWithoutCookies() const
{
    // The cookie list stays unset rather than empty. IsEqual tells the two apart, so a store that
    // reads back no list matches this form.
    auto copy = std::make_shared<LMDataSharingData>();
    copy->uuid = uuid;
    copy->uuidTimestamp = uuidTimestamp;
    return copy;
}

std::string LMDataSharingData::Description() const
{
    const std::optional<std::string> token = SecurityTokenFromCookies();
    return "LMDataSharingData [uuid " + uuid.value_or("(null)") + "][uuidTime " + DateText(uuidTimestamp) +
           "]\n[cookieTime " + DateText(cookieTimestamp) + "][secToken " + (token ? "<set>" : "(null)") + "]";
}

void LMDataSharingData::EncodeWithCoder(LMDictionary& coder) const
{
    if (uuid)
        coder[kUuidKey] = LMValue::String(*uuid);
    if (cookies) {
        auto list = std::make_shared<LMArray>();
        // Each cookie is wrapped in its own archivable object, which lets decoding drop one
        // unreadable cookie and keep the others.
        for (const HttpCookie& cookie : *cookies)
            list->push_back(LMValue::Object(std::make_shared<LMStorableCookie>(cookie)));
        coder[kCookiesKey] = LMValue::Array(list);
    }
    if (uuidTimestamp)
        coder[kUuidTimestampKey] = LMValue::Date(*uuidTimestamp);
    if (cookieTimestamp)
        coder[kCookieTimestampKey] = LMValue::Date(*cookieTimestamp);
}

std::shared_ptr<LMArchivable> LMDataSharingData::DecodeFromCoder(const LMDictionary& coder)
{
    auto record = std::make_shared<LMDataSharingData>();
    const LMValue uuid = LMDictionaryGet(coder, kUuidKey);
    if (uuid.IsString())
        record->uuid = uuid.AsString();
    const LMValue cookies = LMDictionaryGet(coder, kCookiesKey);
    if (cookies.IsArray()) {
        // The list is created even for an empty array, so that an empty list does not come back as
        // a missing one. Entries that are not storable cookies are skipped.
        record->cookies.emplace();
        for (const LMValue& entry : *cookies.ArrayRef())
            if (const auto cookie = entry.ObjectAs<LMStorableCookie>())
                record->cookies->push_back(cookie->Cookie());
    }
    const LMValue uuidTime = LMDictionaryGet(coder, kUuidTimestampKey);
    if (uuidTime.IsDate())
        record->uuidTimestamp = uuidTime.AsDate();
    const LMValue cookieTime = LMDictionaryGet(coder, kCookieTimestampKey);
    if (cookieTime.IsDate())
        record->cookieTimestamp = cookieTime.AsDate();
    return record;
}
