/*
 * Keeps the SDK's lasting data in one dictionary, loaded from a file at construction and saved as
 * a keyed archive. Usage records and impressions collect under their current keys, are moved as a
 * whole to ready keys, and wait there until a caller clears them, so new events never mix with a
 * batch being handed over. Some setters save at once while other changes stay in memory until the
 * next write, so check which kind a method is before relying on the file.
 */
#include "LMDataStore.h"

#include "LMClock.h"
#include "LMDebugLog.h"
#include "LMKeyedArchive.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <mutex>

namespace {

// Covers creating, finding and releasing the instance; it does not cover the dictionary's
// contents.
std::mutex gCreationLock;
LMDataStore* gShared = nullptr;

constexpr double kBannerRotationSeconds = 5.0;

}  // namespace

LMDataStore& LMDataStore::SharedInstance()
{
    // The constructor runs while this lock is held, so nothing it calls may ask for the shared
    // instance: a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(gCreationLock);
    if (!gShared)
        gShared = new LMDataStore();
    return *gShared;
}

LMDataStore* LMDataStore::SharedInstanceIfExists()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    return gShared;
}

void LMDataStore::ReleaseSharedInstance()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    if (!gShared)
        return;
    // Changes that so far exist only in memory are written out before the object goes. References
    // from SharedInstance must not be used after this.
    gShared->WriteToFile();
    delete gShared;
    gShared = nullptr;
}

LMDataStore::LMDataStore()
{
    // ReadFromFile sets the dictionary only when the whole file was understood. A missing or
    // damaged file therefore leads to the empty one made here, which the other methods use without
    // a null test.
    ReadFromFile();
    if (!dictionary_)
        dictionary_ = std::make_shared<LMDictionary>();
}

// --- storage ----------------------------------------------------------------------------------

std::string LMDataStore::SaveFilePath()
{
    return ApplicationFolders::Documents() + "/DataStore";
}

void LMDataStore::ReadFromFile()
{
    const std::string path = SaveFilePath();
    if (ServiceFiles::GetMode(path) < 0)
        return;  // no store yet
    std::string bytes;
    LMValue root;
    // The tests build on each other: bytes read, archive decoded, root a dictionary. A failure of
    // one is treated like a failure of another.
    if (!ServiceFiles::ReadWholeFile(path, bytes, LMKeyedArchive::kMaxBytes) ||
        !LMKeyedArchive::UnarchiveData(bytes, root) || !root.IsDictionary()) {
        // Said, and kept: the next write must not silently destroy what the player had.
        const bool kept = ServiceFiles::SetAsideDamagedFile(path);
        LMErrorLog("%s The data store %s does not read; it starts empty%s", kLumeretErrorPrefix, path.c_str(),
                   kept ? " and the damaged file is kept as DataStore.damaged"
                        : " (the damaged file could not be kept)");
        return;
    }
    dictionary_ = root.DictionaryRef();
}

bool LMDataStore::WriteToFile()
{
    if (!dictionary_)
        return false;
    const std::string folder = ApplicationFolders::Documents();
    if (!ServiceFiles::MakeFolder(folder, 0700))
        return false;
    // The atomic write means that an interrupted save leaves the previous file whole. Mode 0600
    // lets only the owner read and write it.
    return ServiceFiles::WriteFileAtomically(SaveFilePath(),
                                             LMKeyedArchive::ArchivedData(LMValue::Dictionary(dictionary_)), 0600);
}

void LMDataStore::SetDictionary(std::shared_ptr<LMDictionary> dictionary)
{
    // A null argument becomes an empty dictionary, because dictionary_ must not be null. Nothing
    // is saved here.
    dictionary_ = dictionary ? std::move(dictionary) : std::make_shared<LMDictionary>();
}

LMValue LMDataStore::Get(const char* key) const
{
    return LMDictionaryGet(*dictionary_, key);
}

void LMDataStore::SetOrRemove(const char* key, const LMValue& value)
{
    // Nil stands for no value, so storing it removes the key instead of leaving an empty entry.
    if (value.IsNil())
        dictionary_->erase(key);
    else
        (*dictionary_)[key] = value;
}

std::shared_ptr<LMArray> LMDataStore::ArrayForKey(const char* key)
{
    // Callers get the stored array itself, so what they push is in the dictionary at once. A value
    // of another type under the key is replaced by a new array.
    const LMValue existing = Get(key);
    if (existing.IsArray())
        return existing.ArrayRef();
    auto array = std::make_shared<LMArray>();
    array->reserve(40);
    (*dictionary_)[key] = LMValue::Array(array);
    return array;
}

void LMDataStore::WriteNowOrLater(bool immediately)
{
    if (immediately) {
        WriteToFile();
        return;
    }
    // The posted write captures no pointer and looks the instance up when it runs. If the store
    // was released in the meantime, it does nothing and does not create a new one.
    MainQueue::Shared().Post([] {
        if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
            store->WriteToFile();
    });
}

// --- usage events ---------------------------------------------------------------------------

std::shared_ptr<LMArray> LMDataStore::NullUsageArray()
{
    // Positions carry the meaning, so unused slots stay null. Usage events fill 0 with the time, 1
    // with the event name and 6 with its detail; impressions keep their list of times in 5.
    return std::make_shared<LMArray>(7, LMValue::Null());
}

void LMDataStore::LogUsageData(const std::shared_ptr<LMArray>& record, bool immediately)
{
    if (!record || record->empty())
        return;
    const std::shared_ptr<LMArray> current = ArrayForKey("currentusagedata");
    (*record)[0] = LMValue::Double(IntervalSince1970WithAnalyticOffset());
    // The caller's own array is stored, already stamped in slot 0. Each event needs a fresh
    // record, since logging the same one again would overwrite its first time.
    current->push_back(LMValue::Array(record));
    WriteNowOrLater(immediately);
}

void LMDataStore::LogUsageDataForUiActivatedWithType(const LMValue& type)
{
    const std::shared_ptr<LMArray> record = NullUsageArray();
    (*record)[1] = LMValue::String("UI_START");
    (*record)[6] = type.IsNil() ? LMValue::Null() : type;
    LogUsageData(record, false);
}

void LMDataStore::LogUsageDataForTabActivated(const LMValue& tabId)
{
    const std::shared_ptr<LMArray> record = NullUsageArray();
    (*record)[1] = LMValue::String("TAB_ACT");
    (*record)[6] = tabId.IsNil() ? LMValue::Null() : tabId;
    LogUsageData(record, false);
}

LMValue LMDataStore::CurrentUsageData() const
{
    return Get("currentusagedata");
}

// --- impressions -------------------------------------------------------------------------------

int LMDataStore::ImpressionDataIndex(const LMValue& impressionId) const
{
    const LMValue current = Get("currentimpressiondata");
    if (!current.IsArray())
        return -1;
    for (size_t i = 0; i < current.ArrayRef()->size(); ++i) {
        const LMValue& record = (*current.ArrayRef())[i];
        if (!record.IsArray())
            continue;
        // A match in whichever slot is enough, and the first matching record is the answer.
        for (const LMValue& element : *record.ArrayRef())
            if (element == impressionId)
                return int(i);
    }
    return -1;
}

void LMDataStore::LogImpressionData(const std::shared_ptr<LMArray>& impression, const std::string& type,
                                    bool immediately)
{
    const std::shared_ptr<LMArray> current = ArrayForKey("currentimpressiondata");
    const double now = IntervalSince1970WithAnalyticOffset();
    // Slot 1 identifies the impression; without it a later showing could not be matched to this
    // record.
    if (!impression || impression->size() < 2 || (*impression)[1].IsNull() || (*impression)[1].IsNil())
        return;
    const int index = ImpressionDataIndex((*impression)[1]);
    if (index < 0) {
        const std::shared_ptr<LMArray> record = NullUsageArray();
        auto stamps = std::make_shared<LMArray>();
        stamps->push_back(LMValue::Double(now));
        (*record)[5] = LMValue::Array(stamps);
        // The copy ends at slot 4, so a longer impression cannot overwrite the list of times just
        // placed in slot 5.
        for (size_t i = 0; i < 5 && i < impression->size(); ++i)
            (*record)[i] = (*impression)[i];
        current->push_back(LMValue::Array(record));
    } else {
        const LMValue& record = (*current)[size_t(index)];
        LMValue stamps = record.ArrayRef()->size() > 5 ? (*record.ArrayRef())[5] : LMValue();
        // A slot 5 that holds no list gets an empty one, put into the record before it is filled
        // so that the new time ends up there.
        if (!stamps.IsArray()) {
            stamps = LMValue::Array();
            if (record.ArrayRef()->size() > 5)
                (*record.ArrayRef())[5] = stamps;
        }
        LMArray& list = *stamps.ArrayRef();
        if (type != "lite_banner") {
            list.push_back(LMValue::Double(now));
        } else {
            // A rotating banner set shows each banner again after five
            // seconds per banner: an impression inside that period counts once.
            const double last = list.empty() ? -1e300 : list.back().AsDouble();
            // With three impressions on record the period is 5 * 3 = 15 seconds, less 0.1 of
            // tolerance: a repeat after 14.95 seconds is counted, one after 10 is not. The size
            // counts the records of all types, not just banners. An empty list passes because of
            // its hugely negative last time.
            if (now - last >= kBannerRotationSeconds * double(current->size()) - 0.1)
                list.push_back(LMValue::Double(now));
        }
    }
    WriteNowOrLater(immediately);
}

// --- hand-over ------------------------------------------------------------------------------------

bool LMDataStore::MoveToReadyToGo(const char* currentKey, const char* readyKey)
{
    // A batch that is still waiting is not replaced or extended. Newer records stay under the
    // current key until the ready one is cleared, and true still tells the caller that there is
    // something to hand over.
    if (!Get(readyKey).IsNil())
        return true;
    dictionary_->erase(readyKey);
    const LMValue current = Get(currentKey);
    if (current.IsNil())
        return false;
    (*dictionary_)[readyKey] = current;
    // With the current key gone, ArrayForKey starts a new array for the next event, so the batch
    // no longer grows. The save comes after both steps, so the file never shows the batch under
    // both keys.
    dictionary_->erase(currentKey);
    WriteToFile();
    return true;
}

bool LMDataStore::MoveLumeretUsageDataToReadyToGo()
{
    return MoveToReadyToGo("currentusagedata", "readyusagedata");
}

bool LMDataStore::MoveImpressionDataToReadyToGo()
{
    return MoveToReadyToGo("currentimpressiondata", "readyimpressiondata");
}

bool LMDataStore::MoveGameUsageDataToReadyToGo()
{
    return MoveToReadyToGo("gameusagedata", "readygameusagedata");
}

bool LMDataStore::MoveUsageDataToReadyToGo()
{
    // The results are collected first because a chain of || calls would stop at the first true and
    // leave the other kinds unmoved.
    const bool usage = MoveLumeretUsageDataToReadyToGo();
    const bool impressions = MoveImpressionDataToReadyToGo();
    const bool game = MoveGameUsageDataToReadyToGo();
    return usage || impressions || game;
}

LMValue LMDataStore::ReadyToGoLumeretUsageData() const
{
    return Get("readyusagedata");
}

LMValue LMDataStore::ReadyToGoImpressionData() const
{
    return Get("readyimpressiondata");
}

LMValue LMDataStore::ReadyToGoGameUsageData() const
{
    return Get("readygameusagedata");
}

void LMDataStore::ClearReadyToGoLumeretUsageData()
{
    // Lets the next move through. Only memory changes, so until a later write the file still has
    // the batch, and a restart before then would offer it again.
    dictionary_->erase("readyusagedata");
}

void LMDataStore::ClearReadyToGoImpressionData()
{
    dictionary_->erase("readyimpressiondata");
}

void LMDataStore::ClearReadyToGoGameUsageData()
{
    dictionary_->erase("readygameusagedata");
}

// --- page tokens and image activations -----------------------------------------------------------

void LMDataStore::SetTextForToken(const std::string& text, const std::string& token)
{
    LMValue replacements = Get("uireplacement");
    if (!replacements.IsDictionary()) {
        // The new dictionary is stored first and filled afterwards; both names refer to the same
        // object.
        replacements = LMValue::Dictionary();
        (*dictionary_)["uireplacement"] = replacements;
    }
    (*replacements.DictionaryRef())[token] = LMValue::String(text);
    WriteToFile();
}

LMValue LMDataStore::TextForToken(const std::string& token) const
{
    const LMValue replacements = Get("uireplacement");
    return replacements.IsDictionary() ? LMDictionaryGet(*replacements.DictionaryRef(), token) : LMValue();
}

void LMDataStore::RemoveTextForToken(const std::string& token)
{
    const LMValue replacements = Get("uireplacement");
    // Unlike SetTextForToken, neither this nor ResetAllTokens saves; the file follows with the
    // next write.
    if (replacements.IsDictionary())
        replacements.DictionaryRef()->erase(token);
}

void LMDataStore::ResetAllTokens()
{
    const LMValue replacements = Get("uireplacement");
    if (replacements.IsDictionary())
        replacements.DictionaryRef()->clear();
}

void LMDataStore::SetImageActivationList(const LMValue& list)
{
    // A nil list removes the entry, after which IsImageActivationSetForToken answers false for
    // each token.
    SetOrRemove("imageactivate", list);
    WriteToFile();
}

bool LMDataStore::IsImageActivationSetForToken(const std::string& token) const
{
    const LMValue list = Get("imageactivate");
    if (!list.IsArray())
        return false;
    for (const LMValue& element : *list.ArrayRef())
        if (element.IsString(token.c_str()))
            return true;
    return false;
}

// --- identifier overrides and switches ----------------------------------------------------------

#ifdef LUMERET_TEST_OVERRIDES
LMValue LMDataStore::SpoofUdid() const
{
    // A stored value that is not a string reads as nil, as if no override were set; the other two
    // getters do the same.
    const LMValue value = Get("spoofudid");
    return value.IsString() ? value : LMValue();
}

LMValue LMDataStore::SpoofUUID() const
{
    const LMValue value = Get("spoofuuid");
    return value.IsString() ? value : LMValue();
}

LMValue LMDataStore::SpoofUserId() const
{
    const LMValue value = Get("spoofuserid");
    return value.IsString() ? value : LMValue();
}

void LMDataStore::SetSpoofUdid(const LMValue& value)
{
    SetOrRemove("spoofudid", value);
    WriteToFile();
}

void LMDataStore::SetSpoofUUID(const LMValue& value)
{
    SetOrRemove("spoofuuid", value);
    WriteToFile();
}

void LMDataStore::SetSpoofUserId(const LMValue& value)
{
    SetOrRemove("spoofuserid", value);
    WriteToFile();
}
#endif

bool LMDataStore::UDIDEnabled() const
{
    // On unless switched off: a missing key counts as enabled, and only the string "no" disables.
    return !Get("udidenabled").IsString("no");
}

bool LMDataStore::UUIDEnabled() const
{
    return !Get("uuidenabled").IsString("no");
}

void LMDataStore::SetUDIDEnabled(bool enabled)
{
    LMLog(enabled ? "Enabling UDID" : "Disabling UDID");
    // Enabling removes the key, which brings back the default. The change is not saved here.
    SetOrRemove("udidenabled", enabled ? LMValue() : LMValue::String("no"));
}

void LMDataStore::SetUUIDEnabled(bool enabled)
{
    LMLog(enabled ? "Enabling UUID" : "Disabling UUID");
    SetOrRemove("uuidenabled", enabled ? LMValue() : LMValue::String("no"));
}

// --- counters, dates and flags -----------------------------------------------------------------

void LMDataStore::SetAppSessionCount()
{
    (*dictionary_)["sessioncountsinceappinstall"] = LMValue::Int(AppSessionCountSinceInstall() + 1);
    // Each call raises the count by one, so it belongs once in a session.
    WriteToFile();
}

int LMDataStore::AppSessionCountSinceInstall() const
{
    return int(Get("sessioncountsinceappinstall").AsInt());
}

void LMDataStore::SetAppInstallDate()
{
    // The first date stays for good; later calls must not move it, since MinsSinceAppInstallDate
    // counts from it.
    if (!Get("appinstalldate").IsNil())
        return;
    (*dictionary_)["appinstalldate"] = LMValue::Date(LMClock::Now());
    WriteToFile();
}

int LMDataStore::MinsSinceAppInstallDate() const
{
    const LMValue date = Get("appinstalldate");
    if (!date.IsDate())
        return 0;
    // The fraction is cut off, so 119 seconds give 1. A clock set to 90 seconds before the install
    // date gives -1.
    return int((LMClock::Now() - date.AsDate()) / 60.0);
}

void LMDataStore::SetAppInstalled()
{
    if (!Get("appinstalled").IsNil())
        return;
    (*dictionary_)["appinstalled"] = LMValue::Bool(true);
    WriteToFile();
}

bool LMDataStore::AppInstalled() const
{
    return Get("appinstalled").AsBool();
}

void LMDataStore::SetUserOptOut(bool optOut)
{
    (*dictionary_)["useroptout"] = LMValue::Bool(optOut);
    WriteToFile();
}

bool LMDataStore::UserOptOut() const
{
    return Get("useroptout").AsBool();
}

// Kept in memory until another change causes a write, unlike the user level below.
void LMDataStore::SetLastBannerId(const std::string& bannerId)
{
    (*dictionary_)["lastbannerid"] = LMValue::String(bannerId);
}

LMValue LMDataStore::LastBannerId() const
{
    const LMValue value = Get("lastbannerid");
    return value.IsString() ? value : LMValue();
}

void LMDataStore::SetLastUserLevel(const LMValue& level)
{
    SetOrRemove("lastUserLevel", level);
    WriteToFile();
}

LMValue LMDataStore::LastUserLevel() const
{
    // A level has to be stored as a string to be read back; another kind comes out as nil.
    const LMValue value = Get("lastUserLevel");
    return value.IsString() ? value : LMValue();
}

void LMDataStore::SetAnalyticTimeOffset(double seconds)
{
    (*dictionary_)["analytictimeoffset"] = LMValue::Double(seconds);
    // Times already recorded are not shifted. The new offset applies to later stamps, and so also
    // to the gap LogImpressionData measures from an older one.
    WriteToFile();
}

double LMDataStore::AnalyticTimeOffset() const
{
    return Get("analytictimeoffset").AsDouble();
}

double LMDataStore::IntervalSince1970WithAnalyticOffset() const
{
    // A clock at 1000 with an offset of -30 gives 970. Usage and impression times come from here,
    // while the install date uses the plain clock.
    return LMClock::Now() + AnalyticTimeOffset();
}

LMValue LMDataStore::DateWithAnalyticsOffset() const
{
    return LMValue::Date(IntervalSince1970WithAnalyticOffset());
}
