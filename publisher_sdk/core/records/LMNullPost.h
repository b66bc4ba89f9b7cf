#pragma once
// LMNullPost: a signed request whose whole content is its URL's query
// (data type 5, "nullpost"): achievement, leaderboard-score,
// challenge-result and app-install reports. Its body is the envelope with
// "meta" only. A null post answered from another URL reports status 6 and
// is not tried again by itself.
//
// Main thread.

#include "LMAbstractServerData.h"

#include <string>

class LMNullPost : public LMAbstractServerData {
public:
    explicit LMNullPost(std::string url = std::string());
};
