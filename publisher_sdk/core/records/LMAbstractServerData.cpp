/*
 * Moves a record between three forms: an HTTP exchange, a JSON envelope and a keyed-archive entry.
 * Initiate builds a request, starts it and tags it with a serial; OnExchangeFinished takes the
 * answer if that serial is still current, stores the bytes in receivedData_ and reports a status.
 * ServerDataFromUpdatedData then turns the bytes into a record through ServerDataFromJSONData, the
 * reader that archives use as well. Requests to the social host's origin also get session headers
 * and stored cookies. The archive classes must be registered before decoding, which
 * UnarchiveRecords sees to.
 */
#include "LMAbstractServerData.h"

#include "LMServerDataTypes.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"

#include "platform/services/CookieStorage.h"
#include "platform/services/ServiceFiles.h"

#include "core/text/TextUtils.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

using nlohmann::json;

namespace {

// Guards the name and version together, so that UserAgent cannot pair a new name with an old
// version.
std::mutex gApplicationLock;
std::string gApplicationName;
std::string gApplicationVersion = "1.0";

// Deeper than the limit, walked without recursion.
bool NestedDeeperThan(const json& root, int limit)
{
    // The pending nodes sit in a heap vector with their depth, so deep input does not use up the
    // call stack. The root has depth 0 and only objects and arrays count: with a limit of 1,
    // {"a":1} passes, while {"a":[]} is too deep because the inner array sits at depth 1.
    std::vector<std::pair<const json*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth >= limit)
            return true;
        for (const json& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// The whole seconds of a time stamp as the envelope writes them.
int64_t WholeSeconds(double seconds)
{
    // Casting a double outside the int64_t range, or a NaN, is undefined behaviour, so those
    // become 0. The bound lies below 2^53, where doubles still hold each whole number exactly. The
    // cast cuts toward zero: 1700000000.75 gives 1700000000.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15)
        return 0;
    return static_cast<int64_t>(seconds);
}

// Decides whether identity headers and cookies may travel with a URL, and whether cookies from an
// answer are kept. An unset social host, or a URL on either side that does not parse, counts as no
// match.
bool IsSocialHostUrl(const std::string& url)
{
    if (!LMSocialHost::IsSet())
        return false;
    LMUrlParts parts;
    LMUrlParts social;
    return LMUrl::Parse(url, parts) && LMUrl::Parse(LMSocialHost::Base(), social) && LMUrl::SameOrigin(parts, social);
}

std::string UserAgent()
{
    std::lock_guard<std::mutex> guard(gApplicationLock);
    // An empty name falls back to glibc's program name at the time of the request, not when the
    // name was set.
    const std::string name = gApplicationName.empty() ? std::string(program_invocation_short_name) : gApplicationName;
    return name + "/" + gApplicationVersion + " gzip";
}

}  // namespace

// --- number conversions --------------------------------------------------------------------------------

int LMIntValue(const json& value)
{
    // Integers wrap instead of clamping: 4294967297 gives 1 and 4294967295 gives -1. Floats and
    // texts go through a double and are clamped further down, so the text "4294967297" gives
    // 2147483647.
    if (value.is_number_integer() || value.is_number_unsigned())
        return static_cast<int>(static_cast<uint32_t>(value.get<int64_t>()));
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    double number = 0.0;
    if (value.is_number_float()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        // strtoll skips leading blanks and stops at the first character that does not fit: "12abc"
        // gives 12 and "3.9" gives 3. An end pointer still at the start means no digits were read.
        // Out-of-range texts saturate at the long long limits and are then clamped to int.
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        number = end == text.c_str() ? 0.0 : double(parsed);
    }
    // NaN fails both range comparisons below and would reach the cast, where the result is
    // undefined. Nulls, arrays and objects arrive here with 0.0 and give 0.
    if (std::isnan(number))
        return 0;
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

bool LMBoolValue(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const size_t start = text.find_first_not_of(" \t\n");
        if (start == std::string::npos)
            return false;
        // Just the first character after the blanks decides: " yes" and "10" are true, while "05",
        // "-1" and "on" are false.
        const char c = text[start];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

// --- data types ----------------------------------------------------------------------------------------

int LMAbstractServerData::DataTypeFromString(const std::string& name)
{
    for (const LMServerDataTypes::Row& row : LMServerDataTypes::Table())
        if (name == row.name)
            return row.id;
    return -1;
}

std::string LMAbstractServerData::StringFromDataType(int dataType)
{
    const LMServerDataTypes::Row* row = LMServerDataTypes::Find(dataType);
    return row ? row->name : "unknown";
}

std::shared_ptr<LMAbstractServerData> LMAbstractServerData::CreateForDataType(int dataType)
{
    const LMServerDataTypes::Row* row = LMServerDataTypes::Find(dataType);
    std::shared_ptr<LMAbstractServerData> record = row ? row->create() : std::make_shared<LMAbstractServerData>();
    // The requested id is stamped on the new record here. An id without a table row keeps the base
    // record's type, 0, so the unknown number is not carried along.
    record->dataType_ = row ? dataType : record->dataType_;
    return record;
}

// --- envelope reading ----------------------------------------------------------------------------------

std::shared_ptr<LMAbstractServerData>
LMAbstractServerData::ServerDataFromJSONData(const std::string& text, const std::optional<std::string>& imageData,
                                             const std::optional<std::string>& postData, LMError* error)
{
    // The UTF-8 check covers the whole text before parsing, so badly encoded input gets the "no
    // data" error rather than the decoding one. The error pointer may be null.
    if (text.empty() || !IsValidUtf8(text.data(), text.size())) {
        if (error)
            *error = LMError::Make(kNoInitDomain, 0, "No data supplied to initFromJSONData");
        return nullptr;
    }
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test catches. The depth test belongs before the data is kept, since later steps such as dump
    // recurse through the tree.
    const json envelope = json::parse(text, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object() || NestedDeeperThan(envelope, kMaxEnvelopeDepth)) {
        if (error)
            *error = LMError::Make(kNoInitDomain, 0, "Unable to decode data");
        return nullptr;
    }
    const auto meta = envelope.find("meta");
    // From here on a null result leaves error untouched, so callers must test the returned pointer
    // and not the error.
    if (meta == envelope.end() || !meta->is_object())
        return nullptr;
    const auto type = meta->find("type");
    if (type == meta->end() || !type->is_string())
        return nullptr;
    const int dataType = DataTypeFromString(type->get<std::string>());
    if (dataType < 0)
        return nullptr;

    std::shared_ptr<LMAbstractServerData> record = CreateForDataType(dataType);
    const auto timestamp = meta->find("timestamp");
    // A stamp that is absent or not a number becomes 0.0, replacing the current time that the
    // constructor set.
    record->timeStamp_ = timestamp != meta->end() && timestamp->is_number() ? timestamp->get<double>() : 0.0;
    // Each field here is optional and keeps the new record's default when absent. Priority and
    // nocache go through the lenient conversions, so "pri": "5" reads as 5.
    const auto internal = envelope.find("internal");
    if (internal != envelope.end() && internal->is_object()) {
        const auto url = internal->find("url");
        if (url != internal->end() && url->is_string())
            record->url_ = url->get<std::string>();
        const auto priority = internal->find("pri");
        if (priority != internal->end())
            record->fetchPriority_ = LMIntValue(*priority);
        const auto noCache = internal->find("nocache");
        if (noCache != internal->end())
            record->doNotCacheOverride_ = LMBoolValue(*noCache);
    }
    const auto data = envelope.find("data");
    // Absent data becomes JSON null, which JSONRepresentationWithInternal reads as a reason to
    // leave "data" out again.
    record->mainData_ = data != envelope.end() ? *data : json();
    if (imageData && dataType == DATATYPE_IMAGE) {
        // Bytes that do not decode leave the image null; the record is still returned.
        if (std::shared_ptr<LMImage> image = LMDecodeImage(*imageData))
            record->image_ = std::move(image);
    }
    if (postData)
        record->postData_ = *postData;
    return record;
}

std::shared_ptr<LMArchivable> LMAbstractServerData::DecodeFromCoder(const LMDictionary& coder)
{
    const LMValue envelope = LMDictionaryGet(coder, kEnvelopeKey);
    const LMValue image = LMDictionaryGet(coder, kImageKey);
    const LMValue post = LMDictionaryGet(coder, kPostDataKey);
    std::optional<std::string> imageBytes;
    std::optional<std::string> postBytes;
    if (image.IsData())
        imageBytes = image.AsString();
    if (post.IsData())
        postBytes = post.AsString();
    // The class name in the archive does not choose the kind of record; the type inside the
    // envelope does. That is why one reader can be registered for each of the class names.
    std::shared_ptr<LMAbstractServerData> record;
    if (envelope.IsString())
        record = ServerDataFromJSONData(envelope.AsString(), imageBytes, postBytes);
    // A failed envelope still yields an object, of type 0 and without URL or data, so the result
    // is not null.
    if (!record)
        record = std::make_shared<LMAbstractServerData>();
    return record;
}

void LMAbstractServerData::RegisterArchiveClasses()
{
    // UnarchiveRecords calls this on each use; the flag makes the repeated calls cost next to
    // nothing and keeps the registration to a single run.
    static std::once_flag once;
    std::call_once(once, [] {
        LMKeyedArchive::RegisterClass("LMAbstractServerData", &DecodeFromCoder);
        for (const LMServerDataTypes::Row& row : LMServerDataTypes::Table())
            LMKeyedArchive::RegisterClass(row.className, &DecodeFromCoder);
    });
}

std::string LMAbstractServerData::ArchivedRecords(const std::vector<std::shared_ptr<LMAbstractServerData>>& records)
{
    auto array = std::make_shared<LMArray>();
    array->reserve(records.size());
    for (const auto& record : records)
        array->push_back(LMValue::Object(record));
    return LMKeyedArchive::ArchivedData(LMValue::Array(std::move(array)));
}

std::optional<std::vector<std::shared_ptr<LMAbstractServerData>>>
LMAbstractServerData::UnarchiveRecords(const std::string& bytes)
{
    RegisterArchiveClasses();
    LMValue root;
    // An archive that decodes but whose root is not an array is refused as a whole. An empty array
    // is accepted and gives an empty list, which differs from nullopt.
    if (!LMKeyedArchive::UnarchiveData(bytes, root) || !root.IsArray())
        return std::nullopt;
    std::vector<std::shared_ptr<LMAbstractServerData>> records;
    records.reserve(root.ArrayRef()->size());
    for (const LMValue& element : *root.ArrayRef())
        if (auto record = element.ObjectAs<LMAbstractServerData>())
            records.push_back(std::move(record));
    return records;
}

std::optional<std::vector<std::shared_ptr<LMAbstractServerData>>>
LMAbstractServerData::ReadArchivedRecordsFile(const std::string& path)
{
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(path, bytes, LMKeyedArchive::kMaxBytes))
        return std::nullopt;
    return UnarchiveRecords(bytes);
}

// --- creation ------------------------------------------------------------------------------------------

LMAbstractServerData::LMAbstractServerData() : timeStamp_(LMClock::Now())
{
}

LMAbstractServerData::~LMAbstractServerData()
{
    // Cancels a running exchange, so the client does not go on working for a record that is gone.
    ClearDelegate();
}

void LMAbstractServerData::SetApplicationNameAndVersion(const std::string& name, const std::string& version)
{
    std::lock_guard<std::mutex> guard(gApplicationLock);
    gApplicationName = name;
    // An empty version is replaced now, whereas an empty name is stored as it is and resolved in
    // UserAgent.
    gApplicationVersion = version.empty() ? std::string("1.0") : version;
}

// --- the exchange ----------------------------------------------------------------------------------------

LMHttpRequest LMAbstractServerData::MakeRequest(bool post) const
{
    LMHttpRequest request;
    request.method = post ? "POST" : "GET";
    request.url = url_;
    // A post body that is set but empty still counts as set and is sent empty. The envelope used
    // otherwise has no "internal" part, so the local URL, priority and cache flag are not sent in
    // the body.
    if (post)
        request.body = postData_ ? *postData_ : JSONRepresentation();
    // Form encoding needs both a POST and a URL that is empty or holds the login path; a GET is
    // labelled as JSON even for the login URL.
    const bool formLogin = url_.empty() || url_.find("j_spring_security_check") != std::string::npos;
    request.SetHeader("Content-Type", post && formLogin ? "application/x-www-form-urlencoded" : "application/json");
    // The SDK's identity and signatures are for the social host alone.
    if (IsSocialHostUrl(url_)) {
        // Asks for an existing session only, so building a request does not create one as a side
        // effect.
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            session->AddHeadersToURLRequest(request);
        // The social host's cookies (the login's session) go to it alone.
        const std::string cookies = CookieStorage::Shared().CookieHeaderForUrl(url_, LMClock::Now());
        if (!cookies.empty())
            request.SetHeader("Cookie", cookies);
    }
    if (dataType_ == DATATYPE_UIDESC && uiViewType_ == 2)
        request.SetHeader("x-lumeret-uiview", "lumeret-tab");
    request.SetHeader("User-Agent", UserAgent());
    return request;
}

void LMAbstractServerData::InitiatePostWithDelegate(LMServerDataHTTPDelegate* delegate)
{
    Initiate(true, delegate);
}

void LMAbstractServerData::InitiateGetWithDelegate(LMServerDataHTTPDelegate* delegate)
{
    Initiate(false, delegate);
}

void LMAbstractServerData::Initiate(bool post, LMServerDataHTTPDelegate* delegate)
{
    // Kept alive while the delegate hears of a start that cannot run.
    const std::shared_ptr<LMAbstractServerData> self = weak_from_this().lock();
    httpDelegate_ = delegate;
    if (post && dataType_ == DATATYPE_UIDESC)
        doNotCacheOverride_ = true;
    // Counted before the checks below, so a start that fails at once also uses up an attempt.
    ++networkOpAttemptCount_;
    // One record runs one exchange at a time. The earlier one is dropped without a report, and its
    // delegate has already been replaced above.
    if (exchangeId_ != 0) {
        LMHttpClient::Shared().Cancel(exchangeId_);
        exchangeId_ = 0;
    }
    LMHttpRequest request = MakeRequest(post);
    LMUrlParts parts;
    // Without a shared owner the weak pointer given to the client could not be locked, and the
    // answer would be lost in silence; reporting a failure at once keeps the delegate from
    // waiting.
    if (!self || !LMUrl::Parse(request.url, parts) || !LMUrl::IsAllowedTransport(parts)) {
        if (!self)
            LMErrorLog("%s %s cannot run an exchange: the record is not shared", kLumeretErrorPrefix,
                       Description().c_str());
        networkOpInProgress_ = false;
        ReportStatus(STATUS_CONNECTION_FAILED);
        return;
    }
    // The callback carries this number and OnExchangeFinished compares it. If start 4 is replaced
    // by start 5, a late answer to 4 finds exchangeSerial_ at 5 and is ignored.
    const uint64_t serial = ++exchangeSerial_;
    networkOpInProgress_ = true;
    failedForGood_ = false;
    // An empty buffer, not an absent one: OnExchangeFinished drops an answer with a body when
    // there is no buffer. Calling SetReceivedData(std::nullopt) during an exchange therefore
    // discards its answer unreported.
    receivedData_ = std::string();
    // The weak capture keeps a running exchange from prolonging the record's life. Once locked,
    // the shared pointer holds the record until OnExchangeFinished returns, even if the delegate
    // lets go of its own reference meanwhile.
    exchangeId_ = LMHttpClient::Shared().Start(std::move(request),
                                               [weak = weak_from_this(), serial](const LMHttpResponse& response) {
                                                   if (const std::shared_ptr<LMAbstractServerData> record = weak.lock())
                                                       record->OnExchangeFinished(serial, response);
                                               });
}

void LMAbstractServerData::ClearDelegate()
{
    if (exchangeId_ != 0)
        LMHttpClient::Shared().Cancel(exchangeId_);
    exchangeId_ = 0;
    // Cancelling may come too late for an answer already on its way; moving the serial on makes
    // OnExchangeFinished ignore it.
    ++exchangeSerial_;
    networkOpInProgress_ = false;
    httpDelegate_ = nullptr;
}

void LMAbstractServerData::ReportStatus(int status)
{
    if (httpDelegate_)
        httpDelegate_->ServerDataFinishedNetworkOpWithStatus(*this, status);
}

void LMAbstractServerData::OnExchangeFinished(uint64_t serial, const LMHttpResponse& response)
{
    // Both tests matter: a start refused for its URL cancels the old exchange without moving the
    // serial on, and there the cleared progress flag is what rejects a late answer.
    if (serial != exchangeSerial_ || !networkOpInProgress_)
        return;  // cancelled or started again since
    exchangeId_ = 0;
    // Done before the status is looked at, so cookies sent with an error answer are kept too. The
    // final URL is checked, not the requested one, because that is the host that set them.
    if (!response.setCookies.empty() && IsSocialHostUrl(response.finalUrl))
        CookieStorage::Shared().SetCookiesFromResponse(response.finalUrl, response.setCookies, LMClock::Now());
    if (!receivedData_ && !response.body.empty()) {
        // Data without a buffer: the exchange is dropped, nothing is reported.
        networkOpInProgress_ = false;
        return;
    }
    // Cleared before the report, since UpdatedDataAvailable answers false while it is set and the
    // delegate would not see the new bytes.
    networkOpInProgress_ = false;
    if (!response.completed || !response.error.empty()) {
        LMDebugLog("[LMAbstractServerData] %s failed: %s", Description().c_str(), response.error.c_str());
        failedForGood_ = response.final;
        receivedData_.reset();
        urlResponse_.reset();
        ReportStatus(response.status == 404 ? STATUS_NOT_FOUND : STATUS_CONNECTION_FAILED);
        return;
    }
    urlResponse_ = response;
    // The bytes are kept once, in receivedData_; the response copy serves for its status and final
    // URL.
    urlResponse_->body.clear();
    receivedData_ = response.body;
    const bool otherUrl = response.finalUrl != url_;
    int status = STATUS_HTTP_ERROR;
    // Tested first, so a null post answered with 200 from another URL reports 6 and not 0. The
    // URLs are compared as plain text, so a difference in spelling alone counts as another URL.
    if (otherUrl && dataType_ == DATATYPE_NULLPOST)
        status = STATUS_NULLPOST_REDIRECTED;
    else if (response.status == 0 || response.status == 200 || response.status == 201 || response.status == 202)
        status = STATUS_SUCCESS;
    else if (response.status == 410)
        status = STATUS_GONE;
    else if (response.status == 400 && LMPrivateSession::SharedInstanceIfExists() &&
             LMPrivateSession::SharedInstanceIfExists()->Is2dotXOSVersion())
        status = STATUS_BAD_REQUEST_OLD_SYSTEM;
    // An HTTP error leaves the body in receivedData_ and the delegate in place, unlike a success,
    // which forgets the delegate after telling it.
    if (status != STATUS_SUCCESS) {
        ReportStatus(status);
        urlResponse_.reset();
        return;
    }
    ReportStatus(STATUS_SUCCESS);
    httpDelegate_ = nullptr;
    // Runs after the report, so the delegate still finds the record under the URL it asked for.
    if (otherUrl)
        OnAnsweredFromOtherUrl(response.finalUrl);
    urlResponse_.reset();
}

// --- the envelope ----------------------------------------------------------------------------------------

std::string LMAbstractServerData::JSONRepresentationWithInternal(bool withInternal) const
{
    json envelope = json::object();
    envelope["meta"] = {{"type", StringFromDataType(dataType_)}, {"timestamp", WholeSeconds(timeStamp_)}};
    if (withInternal && !url_.empty())
        envelope["internal"] = {{"url", url_}, {"pri", fetchPriority_}, {"nocache", doNotCacheOverride_}};
    if (!mainData_.is_null())
        envelope["data"] = mainData_;
    // By default dump throws on text that is not valid UTF-8; replacing the bad bytes lets the
    // record be written anyway. A null post stamped 1700000000.9 without data gives
    // {"meta":{"timestamp":1700000000,"type":"nullpost"}}, with keys in the library's sorted
    // order.
    return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

// --- answers and queries --------------------------------------------------------------------------------

void LMAbstractServerData::ConvertReceivedDataToImage()
{
    if (!UpdatedDataAvailable())
        return;
    // An answer that is no picture leaves the earlier image in place.
    if (std::shared_ptr<LMImage> image = LMDecodeImage(*receivedData_))
        image_ = std::move(image);
}

std::shared_ptr<LMAbstractServerData> LMAbstractServerData::ServerDataFromUpdatedData()
{
    std::shared_ptr<LMAbstractServerData> self = weak_from_this().lock();
    // Image answers are raw picture bytes and not envelopes, so they are decoded into this record
    // instead of being parsed.
    if (dataType_ == DATATYPE_IMAGE) {
        ConvertReceivedDataToImage();
        return self;
    }
    if (!receivedData_)
        return self;
    std::shared_ptr<LMAbstractServerData> record = ServerDataFromJSONData(*receivedData_);
    // The caller gets this record back when the answer is no usable envelope, and can tell the two
    // cases apart by comparing pointers.
    if (!record)
        return self;
    // Overrides a URL the answer may have carried in its own "internal" part.
    record->url_ = url_;
    return record;
}

bool LMAbstractServerData::UpdatedDataAvailable() const
{
    return receivedData_ && !receivedData_->empty() && !networkOpInProgress_;
}

bool LMAbstractServerData::DataAvailable() const
{
    // A bare number, text or boolean as "data" counts as no data, as do {} and [].
    return (mainData_.is_object() || mainData_.is_array()) && !mainData_.empty();
}

int LMAbstractServerData::FetchComparator(const LMAbstractServerData& other) const
{
    // A priority of -1 becomes 4294967295 and so sorts after 5.
    const uint32_t mine = static_cast<uint32_t>(fetchPriority_);
    const uint32_t theirs = static_cast<uint32_t>(other.fetchPriority_);
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

bool LMAbstractServerData::IsEqual(const LMAbstractServerData& other) const
{
    if (this == &other)
        return true;
    // Null data on either side makes two different records unequal, even at the same URL.
    return url_ == other.url_ && !mainData_.is_null() && !other.mainData_.is_null() && mainData_ == other.mainData_;
}

size_t LMAbstractServerData::ApproximateByteSize() const
{
    // Zero stands for not yet measured, and the fixed 64 keeps a measured size above it. A 20-byte
    // URL with 1000 received bytes and nothing else gives 1084. Changes made after the first call
    // are not counted.
    if (approximateByteSize_ == 0) {
        approximateByteSize_ = 64 + url_.size() + (receivedData_ ? receivedData_->size() : 0) +
                               (postData_ ? postData_->size() : 0) + (image_ ? image_->rgba.size() : 0);
        if (!mainData_.is_null())
            approximateByteSize_ += mainData_.dump(-1, ' ', false, json::error_handler_t::replace).size();
    }
    return approximateByteSize_;
}

std::string LMAbstractServerData::ArchiveClassName() const
{
    const LMServerDataTypes::Row* row = LMServerDataTypes::Find(dataType_);
    return row ? row->className : "LMAbstractServerData";
}

std::string LMAbstractServerData::Description() const
{
    return ArchiveClassName() + " [url " + url_ + "]";
}

void LMAbstractServerData::EncodeWithCoder(LMDictionary& coder) const
{
    coder[kEnvelopeKey] = LMValue::String(JSONRepresentationWithInternal(true));
    // The received, still encoded bytes are stored rather than the larger RGBA rows; reading the
    // archive decodes them again. The image test keeps bytes that were not decoded out of this
    // field.
    if (image_ && receivedData_ && !receivedData_->empty())
        coder[kImageKey] = LMValue::Data(*receivedData_);
    if (postData_ && !postData_->empty())
        coder[kPostDataKey] = LMValue::Data(*postData_);
}
