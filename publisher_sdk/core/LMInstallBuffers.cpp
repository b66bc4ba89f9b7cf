/*
 * Two dictionaries are read from the SDK's data store at construction, changed in memory and
 * written back whole after a change. An offer is marked as sent only after its report was taken
 * for posting, so a failed attempt leaves no mark and a later call tries again. Posts still queued
 * for that offer are cleared before a new report is scheduled, which keeps the old and the new one
 * from going out together.
 */
#include "LMInstallBuffers.h"

#include "LMClock.h"
#include "LMDataStore.h"
#include "LMPrivateSession.h"
#include "LMUrlStrings.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMNullPost.h"

namespace {

// A missing key, or a value of another kind, gives a new empty dictionary instead of null.
std::shared_ptr<LMDictionary> LoadDictionary(const char* key)
{
    const LMValue stored = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), key);
    return stored.IsDictionary() ? stored.DictionaryRef() : std::make_shared<LMDictionary>();
}

void StoreDictionary(const char* key, const std::shared_ptr<LMDictionary>& dictionary)
{
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary().erase(key);
    store.Dictionary()[key] = LMValue::Dictionary(dictionary);
    store.WriteToFile();
}

}  // namespace

LMOffersBuffer::LMOffersBuffer()
{
    LoadFromFile();
}

void LMOffersBuffer::LoadFromFile()
{
    offersDict_ = LoadDictionary(kStoreKey);
}

void LMOffersBuffer::WriteToFile()
{
    StoreDictionary(kStoreKey, offersDict_);
}

void LMOffersBuffer::PostOffer(const std::string& offerId)
{
    // Any stored value but nil counts as sent, not just true.
    if (!LMDictionaryGet(*offersDict_, offerId).IsNil())
        return;
    if (!DoPostOffer(offerId))
        return;
    (*offersDict_)[offerId] = LMValue::Bool(true);
    WriteToFile();
}

bool LMOffersBuffer::DoPostOffer(const std::string& offerId)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session || !session->PostManager())
        return false;
    ClearPostQueueForOfferId(offerId);
    return session->PostManager() && session->PostInstallReport(offerId);
}

void LMOffersBuffer::ClearPostQueueForOfferId(const std::string& offerId)
{
    // The closing "&" makes the id match as a whole: "offerID=12&" does not clear a post with
    // "offerID=123&".
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->PostManager())
        session->PostManager()->ClearPostsWithPartialUrlString(
            "offerID=" + LMUrlStrings::EscapeQueryComponent(offerId) + "&");
}

void LMOffersBuffer::ClearBuffer()
{
    // A fresh dictionary is put in place, so a copy of the pointer taken earlier through Offers()
    // keeps the old entries.
    offersDict_ = std::make_shared<LMDictionary>();
    WriteToFile();
}

LMLeaderboardBuffer::LMLeaderboardBuffer()
{
    LoadFromFile();
}

void LMLeaderboardBuffer::LoadFromFile()
{
    leaderboardsDict_ = LoadDictionary(kStoreKey);
}

void LMLeaderboardBuffer::WriteToFile()
{
    StoreDictionary(kStoreKey, leaderboardsDict_);
}

std::optional<double> LMLeaderboardBuffer::TimestampForLeaderboard(const std::string& leaderboardId) const
{
    const LMValue stamp = LMDictionaryGet(*leaderboardsDict_, leaderboardId);
    if (!stamp.IsDate())
        return std::nullopt;
    return stamp.AsDate();
}

void LMLeaderboardBuffer::SetTimestampForLeaderboard(const std::string& leaderboardId)
{
    (*leaderboardsDict_)[leaderboardId] = LMValue::Date(LMClock::Now());
    WriteToFile();
}

void LMLeaderboardBuffer::ClearBuffer()
{
    leaderboardsDict_ = std::make_shared<LMDictionary>();
    WriteToFile();
}
