#pragma once
// LMPlayerData: the player's profile as the social host answers it (data
// type 9, "playerdata"), kept by the fetch queue for the run. It can be
// posted back with changed goods and balances: SetGoods and SetBalances make
// the post body the JSON text of the whole profile.
//
//   property         key                answer
//   LumeretAlias     "lumeretuser"      the text
//   LumeretUser      "guestuser"        true when missing or false (a registered user)
//   FacebookUser     "facebookuser"     its truth, false when missing
//   TwitterUser      "twitteruser"      its truth, false when missing
//   LumeretFriends   "lumeretfriends"   its integer, -1 when missing
//   GameFriends      "gamefriends"      its integer, -1 when missing
//   Gifts            "gifts"            as stored
//   GiftsLeft        "giftsLeft"        as stored
//   Badge            "badge"            its integer, 0 when missing
//   Lumeretplayerid  "lumeretplayerid"  the decimal text of the number
//   Lumeretfriendids "lumeretfriendids" as stored
//   Goods, Balances  "goods", "balances" the object when it has entries
//
// Main thread.

#include "LMDataRecords.h"

#include <optional>
#include <string>

class LMPlayerData : public LMDataRecord {
public:
    explicit LMPlayerData(std::string url = std::string());

    std::optional<std::string> LumeretAlias() const;
    bool LumeretUser() const;
    bool FacebookUser() const;
    bool TwitterUser() const;
    int LumeretFriends() const;
    int GameFriends() const;
    const nlohmann::json* Gifts() const { return Value("gifts"); }
    const nlohmann::json* GiftsLeft() const { return Value("giftsLeft"); }
    int Badge() const;
    std::optional<std::string> Lumeretplayerid() const;
    const nlohmann::json* Lumeretfriendids() const { return Value("lumeretfriendids"); }

    // Null unless the stored object has at least one entry.
    const nlohmann::json* Goods() const { return NonEmptyObject("goods"); }
    const nlohmann::json* Balances() const { return NonEmptyObject("balances"); }
    // Stores the object and makes the post body the whole profile's JSON text.
    void SetGoods(const nlohmann::json& goods) { SetAndPrepareBody("goods", goods); }
    void SetBalances(const nlohmann::json& balances) { SetAndPrepareBody("balances", balances); }
    // An empty profile when there is none.
    void PrepareForPost();

private:
    const nlohmann::json* NonEmptyObject(const char* key) const;
    void SetAndPrepareBody(const char* key, const nlohmann::json& value);
};
