#pragma once
// LMDeviceToken: the push device token posted to the social host (data type
// 4, "token"): the post body is the token's bytes as lower-case hexadecimal
// text ("0abc00ff"); a record without a token posts its envelope (push is
// off). Device tokens never survive a launch in the post queue.
//
// Main thread.

#include "LMAbstractServerData.h"

#include <optional>
#include <string>

class LMDeviceToken : public LMAbstractServerData {
public:
    // Nothing: no token.
    explicit LMDeviceToken(const std::optional<std::string>& deviceToken = std::nullopt);
};
