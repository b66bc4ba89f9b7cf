/*
 * Keeps archived post records in a file that several processes may share, beside a JSON file
 * telling which queue has claimed which record. Adding, removing and releasing only note the
 * change in memory. Sync, its background form and Claim take the mutex, then try for the lock
 * file, and merge the notes into what the disk holds at that moment. A record is known by its
 * archive text, and equal archives count as separate copies, so the code compares numbers of
 * copies and claims rather than mere presence.
 */
#include "LMPostQueueFile.h"

#include "LMAbstractServerData.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMKeyedArchive.h"

#include "core/files/FileLock.h"
#include "platform/services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <unistd.h>

namespace {

// A claims file is a short list; anything much larger is not ours.
constexpr size_t kMaxClaimsBytes = LMKeyedArchive::kMaxBytes;

// Wall clock time, because claim times are stored in a file and compared by other processes; a
// steady clock need not agree after a restart.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ProcessExists(int64_t pid)
{
    // kill treats zero and negative numbers as process groups, so such a pid from the file must
    // not reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests the target. A failure other than ESRCH, such as
    // EPERM, still means that the process exists.
    return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Removes one entry equal to value; false when there is none.
bool EraseOne(std::vector<std::string>& list, const std::string& value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

}  // namespace

LMPostQueueFile::LMPostQueueFile(std::string path) : path_(std::move(path))
{
    // The pid tells processes apart and the serial tells queues within one process apart: the
    // second queue made in process 4321 is "4321-2".
    static std::atomic<uint64_t> serial{0};
    owner_ = std::to_string(int64_t(getpid())) + "-" + std::to_string(serial.fetch_add(1) + 1);
}

LMPostQueueFile::~LMPostQueueFile()
{
    // The writer thread uses this object, and destroying a joinable std::thread ends the program,
    // so it is joined first.
    Wait();
}

void LMPostQueueFile::Add(const std::string& archive)
{
    std::lock_guard<std::mutex> guard(mutex_);
    added_.push_back(archive);
}

void LMPostQueueFile::Remove(const std::string& archive)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Added and removed before any write: the file never needs to hear of it.
    if (!EraseOne(added_, archive))
        removed_.push_back(archive);
}

void LMPostQueueFile::Release(const std::string& archive)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Only a claim this queue holds is noted for release; other archives are ignored. The claims
    // file changes at the next sync.
    if (EraseOne(ownClaims_, archive))
        released_.push_back(archive);
}

void LMPostQueueFile::ReleaseAll()
{
    std::lock_guard<std::mutex> guard(mutex_);
    released_.insert(released_.end(), ownClaims_.begin(), ownClaims_.end());
    ownClaims_.clear();
}

bool LMPostQueueFile::HasPendingChanges() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return !added_.empty() || !removed_.empty() || !released_.empty();
}

std::vector<std::string> LMPostQueueFile::OwnClaims() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return ownClaims_;
}

bool LMPostQueueFile::IsStale(const ClaimEntry& claim, double now) const
{
    // A time too far in the future is stale as well. Otherwise a claim written before the clock
    // was set back would look fresh until the clock caught up.
    if (now - claim.time > kStaleClaimSeconds || claim.time > now + kStaleClaimSeconds)
        return true;
    return !ProcessExists(claim.pid);
}

// Gives the claims as they stand in the file, as pairs of record and owner. It takes no lock and
// does not filter out stale claims; a file that cannot be read or parsed gives an empty list.
std::vector<std::pair<std::string, std::string>> LMPostQueueFile::ReadClaims(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> claims;
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(path, bytes, kMaxClaimsBytes))
        return claims;
    // With exceptions switched off, bad JSON gives a discarded value, which the array test below
    // turns away.
    const nlohmann::json list = nlohmann::json::parse(bytes, nullptr, false);
    if (!list.is_array())
        return claims;
    for (const nlohmann::json& entry : list)
        if (entry.is_object() && entry.contains("record") && entry["record"].is_string() && entry.contains("owner") &&
            entry["owner"].is_string())
            claims.emplace_back(entry["record"].get<std::string>(), entry["owner"].get<std::string>());
    return claims;
}

// The caller must hold mutex_ and have tried for the lock file. Records are settled before claims,
// because the claims are checked against the final list of archives. The two output lists are
// filled only on success.
bool LMPostQueueFile::SyncLocked(std::vector<std::string>* diskArchives, std::vector<ClaimEntry>* claimsOut)
{
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ServiceFiles::MakeFolder(path_.substr(0, slash), 0700))
        return false;

    // The records on disk now, each with its own archive.
    std::vector<LMServerDataRef> records;
    std::string stored;
    if (ServiceFiles::ReadWholeFile(path_, stored, LMKeyedArchive::kMaxBytes)) {
        if (auto read = LMAbstractServerData::UnarchiveRecords(stored)) {
            records = std::move(*read);
        } else if (ServiceFiles::SetAsideDamagedFile(path_)) {
            LMErrorLog("%s The post queue file %s does not read; it is kept as %s.damaged and a new one begun",
                       kLumeretErrorPrefix, path_.c_str(), path_.c_str());
        }
    }
    // Index i names the same record in records and archives, so each change below must be made to
    // both.
    std::vector<std::string> archives;
    archives.reserve(records.size());
    for (const LMServerDataRef& record : records)
        archives.push_back(LMAbstractServerData::ArchivedRecords({record}));

    const size_t addedCount = added_.size();
    const size_t removedCount = removed_.size();
    const size_t releasedCount = released_.size();
    bool recordsChanged = false;
    // Removals go before additions. If another process has already taken A off the disk and this
    // queue noted a removal of A and then a new A, the removal finds nothing and the new A stays;
    // the other way round the new one would be lost. Each removal takes one copy.
    for (size_t i = 0; i < removedCount; ++i) {
        const auto found = std::find(archives.begin(), archives.end(), removed_[i]);
        if (found == archives.end())
            continue;  // another process delivered or dropped it already
        records.erase(records.begin() + (found - archives.begin()));
        archives.erase(found);
        recordsChanged = true;
    }
    for (size_t i = 0; i < addedCount; ++i) {
        // An addition must unarchive to exactly one record, or the two lists would no longer match
        // by index.
        std::optional<std::vector<LMServerDataRef>> record = LMAbstractServerData::UnarchiveRecords(added_[i]);
        if (!record || record->size() != 1)
            continue;
        records.push_back((*record)[0]);
        archives.push_back(added_[i]);
        recordsChanged = true;
    }
    // A sync with no noted additions or removals leaves the records file untouched.
    if (recordsChanged || addedCount + removedCount > 0) {
        if (!ServiceFiles::WriteFileAtomically(path_, LMAbstractServerData::ArchivedRecords(records), 0600))
            return false;
    }

    // The claims: stale ones and the ones given back leave.
    std::vector<ClaimEntry> claims;
    bool claimsChanged = false;
    std::string claimBytes;
    const double now = WallSeconds();
    if (ServiceFiles::ReadWholeFile(ClaimsPath(), claimBytes, kMaxClaimsBytes)) {
        const nlohmann::json list = nlohmann::json::parse(claimBytes, nullptr, false);
        claimsChanged = !list.is_array();
        if (list.is_array()) {
            for (const nlohmann::json& entry : list) {
                ClaimEntry claim;
                // Each field's type is checked first because get throws on a mismatch. A malformed
                // entry is dropped and makes the list due for rewriting.
                if (!entry.is_object() || !entry.contains("record") || !entry["record"].is_string() ||
                    !entry.contains("owner") || !entry["owner"].is_string() || !entry.contains("pid") ||
                    !entry["pid"].is_number_integer() || !entry.contains("time") || !entry["time"].is_number()) {
                    claimsChanged = true;
                    continue;
                }
                claim.record = entry["record"].get<std::string>();
                claim.owner = entry["owner"].get<std::string>();
                claim.pid = entry["pid"].get<int64_t>();
                claim.time = entry["time"].get<double>();
                if (IsStale(claim, now)) {
                    LMDebugLog("[LMPostQueueFile] a stale claim of process %lld is dropped", (long long)claim.pid);
                    claimsChanged = true;
                    continue;
                }
                claims.push_back(std::move(claim));
            }
        }
    }
    // Both owner and record must match, so a queue never gives back another's claim. One release
    // takes away one claim, which matters when equal archives are claimed twice.
    for (size_t i = 0; i < releasedCount; ++i) {
        const auto found = std::find_if(claims.begin(), claims.end(), [&](const ClaimEntry& claim) {
            return claim.owner == owner_ && claim.record == released_[i];
        });
        if (found != claims.end()) {
            claims.erase(found);
            claimsChanged = true;
        }
    }
    // A claim on a record the file no longer holds has nothing left to guard.
    for (auto claim = claims.begin(); claim != claims.end();) {
        // Counts the claims on this record up to and including this one. With two copies on disk
        // and three claims, the first two count 1 and 2 and stay; the third counts 3 and is
        // erased. The earliest claims therefore win.
        const size_t held = size_t(std::count(archives.begin(), archives.end(), claim->record));
        const size_t claimed = size_t(std::count_if(
            claims.begin(), claim + 1, [&](const ClaimEntry& other) { return other.record == claim->record; }));
        if (claimed > held) {
            claim = claims.erase(claim);
            claimsChanged = true;
        } else {
            ++claim;
        }
    }
    if (claimsChanged) {
        nlohmann::json list = nlohmann::json::array();
        for (const ClaimEntry& claim : claims)
            list.push_back(
                {{"record", claim.record}, {"owner", claim.owner}, {"pid", claim.pid}, {"time", claim.time}});
        if (!ServiceFiles::WriteFileAtomically(ClaimsPath(), list.dump(), 0600))
            return false;
    }

    // Reached only when the writes needed above have succeeded; an earlier return keeps the notes.
    added_.erase(added_.begin(), added_.begin() + long(addedCount));
    removed_.erase(removed_.begin(), removed_.begin() + long(removedCount));
    released_.erase(released_.begin(), released_.begin() + long(releasedCount));
    if (diskArchives)
        *diskArchives = std::move(archives);
    if (claimsOut)
        *claimsOut = std::move(claims);
    return true;
}

bool LMPostQueueFile::Sync()
{
    std::lock_guard<std::mutex> guard(mutex_);
    FileLock lock;
    lock.Acquire((path_ + ".lock").c_str());
    return SyncLocked(nullptr, nullptr);
}

void LMPostQueueFile::SyncInBackground()
{
    // writerLock_ is separate from mutex_ because the thread takes mutex_ inside Sync: joining it
    // while holding mutex_ would deadlock. Only one writer exists at a time, so this call waits
    // for an earlier one to finish.
    std::lock_guard<std::mutex> guard(writerLock_);
    if (writer_.joinable())
        writer_.join();
    writer_ = std::thread([this] {
        if (!Sync())
            LMErrorLog("%s The post queue could not be written to %s", kLumeretErrorPrefix, path_.c_str());
    });
}

void LMPostQueueFile::Wait()
{
    // After a join the thread is no longer joinable, so a repeated call returns at once.
    std::lock_guard<std::mutex> guard(writerLock_);
    if (writer_.joinable())
        writer_.join();
}

// Syncs first, so that this queue's own additions are on disk and stale claims are gone before
// anything is counted. The lock, when held, covers both the count and the write, so two processes
// cannot both take the last free copy.
LMPostQueueFile::ClaimResult LMPostQueueFile::Claim(const std::string& archive)
{
    std::lock_guard<std::mutex> guard(mutex_);
    FileLock lock;
    lock.Acquire((path_ + ".lock").c_str());
    std::vector<std::string> archives;
    std::vector<ClaimEntry> claims;
    if (!SyncLocked(&archives, &claims)) {
        // A documents folder that cannot be written shares nothing: the
        // record is this queue's alone, as in a single process.
        if (!lock.IsHeld()) {
            ownClaims_.push_back(archive);
            return CLAIM_TAKEN;
        }
        // With the lock held, a failed sync leaves the claims unknown, so the record is refused
        // rather than risk two owners.
        return CLAIM_HELD_ELSEWHERE;
    }
    const size_t held = size_t(std::count(archives.begin(), archives.end(), archive));
    if (held == 0)
        return CLAIM_GONE;
    const size_t claimed = size_t(
        std::count_if(claims.begin(), claims.end(), [&](const ClaimEntry& claim) { return claim.record == archive; }));
    // This queue's own claims count too. With two copies and one claim, 1 is less than 2 and a
    // claim is granted; the next call finds 2 claims for 2 copies and is refused.
    if (claimed >= held)
        return CLAIM_HELD_ELSEWHERE;
    ClaimEntry mine;
    mine.record = archive;
    mine.owner = owner_;
    mine.pid = int64_t(getpid());
    mine.time = WallSeconds();
    claims.push_back(mine);
    nlohmann::json list = nlohmann::json::array();
    for (const ClaimEntry& claim : claims)
        list.push_back({{"record", claim.record}, {"owner", claim.owner}, {"pid", claim.pid}, {"time", claim.time}});
    if (!ServiceFiles::WriteFileAtomically(ClaimsPath(), list.dump(), 0600))
        return CLAIM_HELD_ELSEWHERE;
    // Noted in memory only after the file names this queue as owner, so a failed write leaves no
    // claim here to release.
    ownClaims_.push_back(archive);
    return CLAIM_TAKEN;
}
