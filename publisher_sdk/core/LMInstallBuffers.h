#pragma once
// The two small buffers beside LMAchievementBuffer.h:
//   LMOffersBuffer      sends the signed "post_app_install" report of an
//                       offer once per offer id ("LMOffersBuffer" in the data
//                       store, stored once the report was scheduled);
//   LMLeaderboardBuffer keeps a time stamp per leaderboard
//                       ("LMLeaderboardBuffer").
// Made by the session's SetupBuffers. Main thread.

#include "LMValue.h"

#include <memory>
#include <optional>
#include <string>

class LMOffersBuffer {
public:
    static constexpr const char* kStoreKey = "LMOffersBuffer";
    LMOffersBuffer();
    void PostOffer(const std::string& offerId);
    // True when the report was handed to the post queue.
    bool DoPostOffer(const std::string& offerId);
    void ClearPostQueueForOfferId(const std::string& offerId);
    void ClearBuffer();
    void LoadFromFile();
    void WriteToFile();
    const std::shared_ptr<LMDictionary>& Offers() const { return offersDict_; }

private:
    std::shared_ptr<LMDictionary> offersDict_;
};

class LMLeaderboardBuffer {
public:
    static constexpr const char* kStoreKey = "LMLeaderboardBuffer";
    LMLeaderboardBuffer();
    // Seconds since 1970, or nothing.
    std::optional<double> TimestampForLeaderboard(const std::string& leaderboardId) const;
    void SetTimestampForLeaderboard(const std::string& leaderboardId);
    void ClearBuffer();
    void LoadFromFile();
    void WriteToFile();

private:
    std::shared_ptr<LMDictionary> leaderboardsDict_;
};
