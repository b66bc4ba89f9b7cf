/*
 * Reads typed values out of a record's JSON answer. Value finds a key and gives a null pointer for
 * a missing key, a JSON null or data that is no object; the getters build on it, adding their own
 * type check and default. The pointers lead into the record's own data, so they hold only until
 * that data changes. The player profile can also be written: a value goes into the data, then the
 * whole object becomes the post body.
 */
#include "LMDataRecords.h"
#include "LMPlayerData.h"

using nlohmann::json;

LMDataRecord::LMDataRecord(int dataType, std::string url)
{
    SetDataType(dataType);
    SetUrl(std::move(url));
}

const json* LMDataRecord::Value(const char* key) const
{
    const json& data = MainDataDictionary();
    if (!data.is_object())
        return nullptr;
    const auto found = data.find(key);
    return found == data.end() || found->is_null() ? nullptr : &*found;
}

const json* LMDataRecord::ArrayValue(const char* key) const
{
    const json* value = Value(key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<std::string> LMDataRecord::TextValue(const char* key) const
{
    const json* value = Value(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

void LMConfigurationData::PrepareForPost()
{
    // Only a JSON null is replaced; data of another kind, such as an array, stays, unlike in the
    // player's PrepareForPost.
    if (MainDataDictionary().is_null())
        SetMainDataDictionary(json::object());
}

int LMSocialPlayerData::SocialRating() const
{
    const json* rating = Value("socialRating");
    return rating ? LMIntValue(*rating) : 0;
}

// --- the player's profile ----------------------------------------------------------------------------

LMPlayerData::LMPlayerData(std::string url) : LMDataRecord(DATATYPE_PLAYERDATA, std::move(url))
{
}

std::optional<std::string> LMPlayerData::LumeretAlias() const
{
    return TextValue("lumeretuser");
}

bool LMPlayerData::LumeretUser() const
{
    // A missing "guestuser" means no guest, so a record without data answers true here but false
    // for the other two user kinds.
    const json* guest = Value("guestuser");
    return !guest || !LMBoolValue(*guest);
}

bool LMPlayerData::FacebookUser() const
{
    const json* value = Value("facebookuser");
    return value && LMBoolValue(*value);
}

bool LMPlayerData::TwitterUser() const
{
    const json* value = Value("twitteruser");
    return value && LMBoolValue(*value);
}

int LMPlayerData::LumeretFriends() const
{
    const json* value = Value("lumeretfriends");
    // -1 tells an unknown count from a real 0.
    return value ? LMIntValue(*value) : -1;
}

int LMPlayerData::GameFriends() const
{
    const json* value = Value("gamefriends");
    return value ? LMIntValue(*value) : -1;
}

int LMPlayerData::Badge() const
{
    const json* value = Value("badge");
    return value ? LMIntValue(*value) : 0;
}

std::optional<std::string> LMPlayerData::Lumeretplayerid() const
{
    const json* value = Value("lumeretplayerid");
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned())
        return value->dump();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 12345.0 gives "12345", while 12.5 is dumped as it stands. The range is tested before the
        // cast because converting a double that does not fit int64_t is undefined.
        if (number >= -9.0e15 && number <= 9.0e15 && number == double(int64_t(number)))
            return std::to_string(int64_t(number));
        return value->dump();
    }
    return value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

const json* LMPlayerData::NonEmptyObject(const char* key) const
{
    const json* value = Value(key);
    return value && value->is_object() && !value->empty() ? value : nullptr;
}

void LMPlayerData::PrepareForPost()
{
    // Other kinds are replaced because indexing an array or a number by key throws.
    if (!MainDataDictionary().is_object())
        SetMainDataDictionary(json::object());
}

void LMPlayerData::SetAndPrepareBody(const char* key, const json& value)
{
    PrepareForPost();
    MainDataDictionary()[key] = value;
    // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
    // would throw.
    SetPostData(MainDataDictionary().dump(-1, ' ', false, json::error_handler_t::replace));
}
