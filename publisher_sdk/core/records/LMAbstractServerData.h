#pragma once
// LMAbstractServerData: the base of every record the SDK exchanges with its
// social host (pages, images, analytics bodies, device tokens, signed posts
// without a body, and the data answers of the player, score, cloud-store,
// message, social, Game Center and A/B configuration kinds). A record knows
// its URL, keeps the "data" of the server's answer, carries what the queues
// need (priority, attempt count, cache flags) and runs its own HTTP exchange,
// reporting exactly one status to its delegate per start.
//
// The JSON envelope, the form of every answer that builds a record and of
// every archived record:
//
//   { "meta":     { "type": "<data-type name>", "timestamp": <seconds since 1970> },
//     "data":     { ... },                       (when the record has data)
//     "internal": { "url": "<absolute URL>",      (archives only, when the
//                   "pri": <fetch priority>,       record has a URL)
//                   "nocache": <bool> } }
//
// "timestamp" is written as whole seconds and read with its fraction. The
// data-type names and the record kinds they make:
//
//   1 "analytic" LMAnalyticData        7 "gkleaderboard" LMGameCenterLeaderboardData  13 "savedata"
//   LMCloudStoreSaveData 2 "uidesc" LMUIDescription         8 "gkachievement" LMGameCenterAchievementData  14
//   "summarydata" LMCloudStoreSummaryData 3 "image" LMImageData              9 "playerdata" LMPlayerData 15
//   "messagelist" LMMessageListData 4 "token" LMDeviceToken           10 "achievement" LMAchievementData 16
//   "socialuserdata" LMSocialPlayerData 5 "nullpost" LMNullPost           11 "affiliate" LMAffiliateData 17
//   "socialneighboursdata" LMSocialNeighboursData 6 "leaderboard" LMLeaderboardData 12 "configurationdata"
//   LMConfigurationData
//
// Archived records (the queues' files) are keyed-archive objects
// (LMKeyedArchive.h) of the record's class with three fields:
// "LMAbstractServerData" (the envelope with "internal"),
// "LMAbstractServerData_image" (the fetched bytes of a decoded image) and
// "LMAbstractServerData_postdata" (the body posted in place of the
// envelope); reading one builds the record the envelope names.
//
// Status numbers a record reports (STATUS_...): 0 an answer with HTTP 200,
// 201, 202 (or no HTTP status); 2 no connection, or it failed; 3 any other
// HTTP status; 4 a connection that failed after a 404 response; 5 HTTP
// 410; 6 a null post answered from another URL; 7 HTTP 400 on a system of
// major version 2. The queues give 1 their own meaning.
//
// The SDK's identifying and signature headers go only to the social host:
// a record on any other host (an image a page names) is fetched without
// them, and the HTTP client follows redirects only within one host.
//
// Main thread. Encoding (ArchivedRecords, EncodeWithCoder) reads the record
// only; the queues encode on the main thread and write the bytes elsewhere.

#include "publisher_sdk/core/LMError.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMValue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMAbstractServerData;

// A decoded picture: 8-bit RGBA rows, top first.
struct LMImage {
    int width = 0;
    int height = 0;
    std::string rgba;
};

// The receiver of a record's outcome (the queues).
class LMServerDataHTTPDelegate {
public:
    virtual ~LMServerDataHTTPDelegate() = default;
    virtual void ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status) = 0;
};

class LMAbstractServerData : public LMArchivable, public std::enable_shared_from_this<LMAbstractServerData> {
public:
    enum ServerDataType {
        DATATYPE_ANALYTIC = 1,
        DATATYPE_UIDESC = 2,
        DATATYPE_IMAGE = 3,
        DATATYPE_TOKEN = 4,
        DATATYPE_NULLPOST = 5,
        DATATYPE_LEADERBOARD = 6,
        DATATYPE_GKLEADERBOARD = 7,
        DATATYPE_GKACHIEVEMENT = 8,
        DATATYPE_PLAYERDATA = 9,
        DATATYPE_ACHIEVEMENT = 10,
        DATATYPE_AFFILIATE = 11,
        DATATYPE_CONFIGURATIONDATA = 12,
        DATATYPE_SAVEDATA = 13,
        DATATYPE_SUMMARYDATA = 14,
        DATATYPE_MESSAGELIST = 15,
        DATATYPE_SOCIALUSERDATA = 16,
        DATATYPE_SOCIALNEIGHBOURSDATA = 17,
    };
    enum Status {
        STATUS_SUCCESS = 0,
        STATUS_CONNECTION_FAILED = 2,
        STATUS_HTTP_ERROR = 3,
        STATUS_NOT_FOUND = 4,
        STATUS_GONE = 5,
        STATUS_NULLPOST_REDIRECTED = 6,
        STATUS_BAD_REQUEST_OLD_SYSTEM = 7,
    };

    static constexpr const char* kEnvelopeKey = "LMAbstractServerData";
    static constexpr const char* kImageKey = "LMAbstractServerData_image";
    static constexpr const char* kPostDataKey = "LMAbstractServerData_postdata";
    // The domain of the two envelope failures, with the descriptions
    // "No data supplied to initFromJSONData" and "Unable to decode data".
    static constexpr const char* kNoInitDomain = "LMAbstractServerData noinit";
    // Envelopes nested deeper than this are not read.
    static constexpr int kMaxEnvelopeDepth = 64;

    // --- data types -------------------------------------------------------------------------------
    // -1 for a name not in the table (exact, case-sensitive).
    static int DataTypeFromString(const std::string& name);
    // "unknown" for an id not in the table.
    static std::string StringFromDataType(int dataType);
    // A new empty record of the type's kind (a base record for an unknown id).
    static std::shared_ptr<LMAbstractServerData> CreateForDataType(int dataType);

    // --- envelope reading -----------------------------------------------------------------------------
    // The record the envelope names, or null. Null with error set when the
    // text is empty or not valid UTF-8 ("No data supplied to
    // initFromJSONData") or not a JSON object ("Unable to decode data");
    // null without error when "meta" or its known "type" is missing.
    static std::shared_ptr<LMAbstractServerData>
    ServerDataFromJSONData(const std::string& text, const std::optional<std::string>& imageData = std::nullopt,
                           const std::optional<std::string>& postData = std::nullopt, LMError* error = nullptr);
    // The archive coding's reader: the record the fields' envelope names, or
    // an empty base record when they name none. Registered for every record
    // class by RegisterArchiveClasses.
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);
    // Start-up: registers the record classes with the keyed archive (once).
    static void RegisterArchiveClasses();
    // The archive of a list of records (the queues' files), and back: the
    // records of an archive whose root is an array (entries that are no
    // record are left out); nothing when the bytes are no such archive.
    static std::string ArchivedRecords(const std::vector<std::shared_ptr<LMAbstractServerData>>& records);
    static std::optional<std::vector<std::shared_ptr<LMAbstractServerData>>> UnarchiveRecords(const std::string& bytes);
    // The same from a file; nothing when it cannot be read.
    static std::optional<std::vector<std::shared_ptr<LMAbstractServerData>>>
    ReadArchivedRecordsFile(const std::string& path);

    // --- creation ---------------------------------------------------------------------------------------
    // The base initialization: now as the time stamp, view type 0.
    LMAbstractServerData();
    ~LMAbstractServerData() override;
    LMAbstractServerData(const LMAbstractServerData&) = delete;
    LMAbstractServerData& operator=(const LMAbstractServerData&) = delete;

    // --- the exchange -------------------------------------------------------------------------------------
    // Start one POST (the post data, else the envelope) or GET of the URL; the
    // outcome reaches the delegate later on the main thread, or at once with
    // status 2 when no connection can be made (no URL, or one the client
    // does not speak). The record must be held by a shared_ptr.
    void InitiatePostWithDelegate(LMServerDataHTTPDelegate* delegate);
    void InitiateGetWithDelegate(LMServerDataHTTPDelegate* delegate);
    // The request a start sends (method, URL, headers, body).
    LMHttpRequest MakeRequest(bool post) const;
    // Cancels the running exchange (nothing is reported) and forgets the delegate.
    void ClearDelegate();
    // The answer of the exchange being reported (final URL and HTTP status);
    // only while the delegate is being told.
    const LMHttpResponse* UrlResponse() const { return urlResponse_ ? &*urlResponse_ : nullptr; }
    // The last exchange failed (status 2) in a way no retry can mend: a
    // redirect to another host, or an answer over the client's cap.
    bool FailedForGood() const { return failedForGood_; }

    // --- the envelope -----------------------------------------------------------------------------------
    // The envelope without, or with, the "internal" part.
    std::string JSONRepresentation() const { return JSONRepresentationWithInternal(false); }
    std::string JSONRepresentationWithInternal(bool withInternal) const;

    // --- answers and queries ------------------------------------------------------------------------------
    // The record built from the received answer (its URL carried over), or
    // this record when the answer builds none. An image record decodes its
    // answer and answers itself.
    std::shared_ptr<LMAbstractServerData> ServerDataFromUpdatedData();
    // Received bytes exist, are not empty, and no exchange runs.
    bool UpdatedDataAvailable() const;
    // The main data holds at least one entry.
    bool DataAvailable() const;
    virtual bool DoNotCache() const { return doNotCacheOverride_; }
    // Ascending priority, compared as unsigned 32-bit numbers (negative last).
    int FetchComparator(const LMAbstractServerData& other) const;
    // The same record, or both at the same URL with equal main data. The
    // queues compare records by identity: two posts with equal data are two posts.
    bool IsEqual(const LMAbstractServerData& other) const;
    // About the bytes the record holds (answer, post body, data), for the
    // caches' limits; measured once, when first asked.
    size_t ApproximateByteSize() const;
    // "<class> [url <url>]".
    std::string Description() const;
    // The record's class name ("LMNullPost"...).
    std::string ArchiveClassName() const override;
    void EncodeWithCoder(LMDictionary& coder) const override;

    // --- fields -------------------------------------------------------------------------------------------
    int DataType() const { return dataType_; }
    void SetDataType(int dataType) { dataType_ = dataType; }
    LMServerDataHTTPDelegate* HttpDelegate() const { return httpDelegate_; }
    // Null (nil) until an answer arrives; emptied at every response.
    const std::optional<std::string>& ReceivedData() const { return receivedData_; }
    void SetReceivedData(std::optional<std::string> bytes) { receivedData_ = std::move(bytes); }
    const std::shared_ptr<LMImage>& Image() const { return image_; }
    void SetImage(std::shared_ptr<LMImage> image) { image_ = std::move(image); }
    bool DoNotCacheOverride() const { return doNotCacheOverride_; }
    void SetDoNotCacheOverride(bool value) { doNotCacheOverride_ = value; }
    int FetchPriority() const { return fetchPriority_; }
    void SetFetchPriority(int priority) { fetchPriority_ = priority; }
    bool FreshThisSession() const { return freshThisSession_; }
    void SetFreshThisSession(bool fresh) { freshThisSession_ = fresh; }
    bool PlaceInPermanentCache() const { return placeInPermanentCache_; }
    void SetPlaceInPermanentCache(bool value) { placeInPermanentCache_ = value; }
    // The envelope's "data" (JSON null when there is none); edited in place by pages.
    nlohmann::json& MainDataDictionary() { return mainData_; }
    const nlohmann::json& MainDataDictionary() const { return mainData_; }
    void SetMainDataDictionary(nlohmann::json data) { mainData_ = std::move(data); }
    const std::optional<std::string>& PostData() const { return postData_; }
    void SetPostData(std::optional<std::string> bytes) { postData_ = std::move(bytes); }
    // Seconds since 1970.
    double TimeStamp() const { return timeStamp_; }
    void SetTimeStamp(double seconds) { timeStamp_ = seconds; }
    // Absolute URL text; empty when the record has none.
    const std::string& Url() const { return url_; }
    void SetUrl(std::string url) { url_ = std::move(url); }
    const std::string& SourceUrl() const { return sourceUrl_; }
    void SetSourceUrl(std::string url) { sourceUrl_ = std::move(url); }
    int NetworkOpAttemptCount() const { return networkOpAttemptCount_; }
    void SetNetworkOpAttemptCount(int count) { networkOpAttemptCount_ = count; }
    bool NetworkOpInProgress() const { return networkOpInProgress_; }
    void SetNetworkOpInProgress(bool running) { networkOpInProgress_ = running; }
    int UiViewType() const { return uiViewType_; }
    void SetUiViewType(int viewType) { uiViewType_ = viewType; }

    // The user agent's application name and version ("<name>/<version> gzip");
    // by default the program's name and "1.0". Main thread, at start-up.
    static void SetApplicationNameAndVersion(const std::string& name, const std::string& version);

protected:
    // Decodes the received answer into the image when it is one (image records).
    void ConvertReceivedDataToImage();
    // A successful answer came from finalUrl, another URL than the record's
    // own (after the delegate was told). Pages take it as their URL.
    virtual void OnAnsweredFromOtherUrl(const std::string&) {}

private:
    void Initiate(bool post, LMServerDataHTTPDelegate* delegate);
    void OnExchangeFinished(uint64_t exchange, const LMHttpResponse& response);
    void ReportStatus(int status);

    int dataType_ = 0;
    LMServerDataHTTPDelegate* httpDelegate_ = nullptr;
    std::optional<std::string> receivedData_;
    std::shared_ptr<LMImage> image_;
    bool doNotCacheOverride_ = false;
    int fetchPriority_ = 0;
    bool freshThisSession_ = false;
    bool placeInPermanentCache_ = false;
    nlohmann::json mainData_;
    std::optional<std::string> postData_;
    double timeStamp_ = 0.0;
    std::string url_;
    std::string sourceUrl_;
    int networkOpAttemptCount_ = 0;
    bool networkOpInProgress_ = false;
    bool failedForGood_ = false;
    int uiViewType_ = 0;
    std::optional<LMHttpResponse> urlResponse_;
    uint64_t exchangeId_ = 0;      // the client's id of the running exchange; 0 when none
    uint64_t exchangeSerial_ = 0;  // which start an answer belongs to
    mutable size_t approximateByteSize_ = 0;
};

using LMServerDataRef = std::shared_ptr<LMAbstractServerData>;

// A JSON value as the platform's number conversions read it: intValue
// (integers keep their low 32 bits, other numbers are cut toward zero and
// held within the int range, texts give their leading integer, else 0) and
// boolValue (true, a non-zero number, or a text starting with Y, y, T, t or
// a non-zero digit).
int LMIntValue(const nlohmann::json& value);
bool LMBoolValue(const nlohmann::json& value);

// Decodes PNG or WebP bytes; null when they are neither (or damaged).
std::shared_ptr<LMImage> LMDecodeImage(const std::string& bytes);
