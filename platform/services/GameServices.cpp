/*
 * Keeps a player's sign-in, friends, achievements and scores in one SQLite file that other
 * processes may use too, and holds the shown screen and waiting challenge events in memory. Open
 * or OpenForReading has to succeed before anything can be stored or loaded; Open also brings the
 * schema up to date. A report copies the player under lock_, writes through WriteOne without that
 * lock, because the write may wait for another process, and takes the lock again for the call log.
 * Notifications, screen callbacks and challenge handlers run after lock_ is released, since it is
 * not recursive.
 */
#include "platform/services/GameServices.h"

#include "platform/services/NotificationCenter.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"
#include "core/files/FileLock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// The schema's migrations, in order: migration i brings version i to i + 1.
// A released migration never changes; a change of the schema is a new one.
constexpr const char* kMigrations[] = {
    // 0 -> 1: the local player and the achievements.
    "CREATE TABLE local_player (id TEXT PRIMARY KEY, alias TEXT NOT NULL, signed_in_at INTEGER NOT NULL);"
    "CREATE TABLE achievements (player TEXT NOT NULL, identifier TEXT NOT NULL, percent REAL NOT NULL,"
    " reported_at INTEGER NOT NULL, PRIMARY KEY (player, identifier));",
    // 1 -> 2: the leaderboards' scores, every report kept.
    "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, player TEXT NOT NULL, leaderboard TEXT NOT NULL,"
    " value INTEGER NOT NULL, reported_at INTEGER NOT NULL);"
    "CREATE INDEX scores_by_leaderboard ON scores (player, leaderboard, value);",
    // 2 -> 3: each account's friends.
    "CREATE TABLE friends (player TEXT NOT NULL, friend TEXT NOT NULL, alias TEXT NOT NULL,"
    " PRIMARY KEY (player, friend));",
};
// Migrate indexes the table up to kSchemaVersion, so a new migration and a raised constant must
// come together or the build stops.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == GameServices::kSchemaVersion);

// The longest pause between two looks at another process's lock.
constexpr int kLongestPauseMs = 20;

// When the current call on this thread began to wait for a lock.
thread_local std::chrono::steady_clock::time_point tWaitStart;
// Whether the long-wait warning was already printed for the current wait, so that one wait prints
// it once.
thread_local bool tWaitSaid = false;

// The file's inode number, or 0 when the path cannot be read; callers take 0 as "file not known".
unsigned long long InodeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (unsigned long long)info.st_ino : 0;
}

// Extended result codes keep the primary code in their low byte, so the mask also catches the
// finer kinds: SQLITE_CORRUPT_INDEX, 779, is 3 * 256 + 11 and becomes 11, SQLITE_CORRUPT.
bool IsDamage(int code)
{
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    // With a null connection or SQL that does not compile, the statement stays null. Callers must
    // test it before use; this is how the loading methods notice a database that is not open.
    Statement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: cannot prepare a statement: %s", sqlite3_errmsg(db));
            statement_ = nullptr;
        }
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* operator*() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

}  // namespace

GameServices::GameServices(std::string databasePath) : path_(std::move(databasePath))
{
}

// Closing a null connection does nothing, so an object that was never opened can be destroyed as
// well.
GameServices::~GameServices()
{
    sqlite3_close(db_);
}

// An empty folder means the working directory: the result is "./GameServices.sqlite".
std::string GameServices::DefaultPath(const std::string& documentsFolder)
{
    return (documentsFolder.empty() ? std::string(".") : documentsFolder) + "/GameServices.sqlite";
}

bool GameServices::Open()
{
    // The player's documents may not be there yet on a first launch.
    const size_t slash = path_.rfind('/');
    // A bare file name has no slash and "/x.sqlite" has it at 0; neither needs a folder made. For
    // "docs/a.sqlite" the slash is at 4 and "docs" is made.
    if (slash != std::string::npos && slash > 0 && !ServiceFiles::MakeFolder(path_.substr(0, slash), 0700)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: cannot make the folder of %s", path_.c_str());
        return false;
    }
    return OpenWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true);
}

// Creates neither folder nor file and runs no migration, so an older schema is read as it stands.
bool GameServices::OpenForReading()
{
    return OpenWith(SQLITE_OPEN_READONLY, false);
}

// Opens at most twice: a writer that finds the file damaged moves it away and tries once more,
// which creates a fresh database. A second call on an open object returns true and keeps the
// existing connection, whatever the flags.
bool GameServices::OpenWith(int flags, bool migrate)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (db_)
        return true;
    openError_.clear();
    bool damaged = false;
    if (OpenConnection(flags, migrate, damaged))
        return true;
    // Only a writer sets a damaged database aside; a reader says why it cannot read it.
    if (!damaged || !migrate)
        return false;
    SetAsideDamaged(openError_);
    openError_.clear();
    return OpenConnection(flags, migrate, damaged);
}

// On success db_ is open and its schema version accepted. On each failure db_ is null again and
// openError_ holds the reason, while damaged tells OpenWith whether moving the file away could
// help.
bool GameServices::OpenConnection(int flags, bool migrate, bool& damaged)
{
    damaged = false;
    // Checked beforehand to give a reader a clearer reason than SQLite's own message for a file it
    // cannot open.
    if (!(flags & SQLITE_OPEN_CREATE) && access(path_.c_str(), F_OK) != 0) {
        openError_ = "there is no such file (no game has reported to the game services in these documents yet)";
        return false;
    }
    // Remembers which file this connection looks at; SetAsideDamaged compares it before moving
    // anything.
    openedInode_ = InodeOf(path_);
    if (sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        openError_ = std::string("it cannot be opened: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: cannot open %s: %s", path_.c_str(),
                             db_ ? sqlite3_errmsg(db_) : "out of memory");
        // SQLite usually hands out a connection even when opening fails, and that one must be
        // closed too; it is null only when memory ran out.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // A new database had no inode before the open created its file.
    if (!openedInode_)
        openedInode_ = InodeOf(path_);
    // Installed before the first read, so that the check below already waits for a lock held by
    // another process instead of failing as busy.
    sqlite3_busy_handler(db_, &GameServices::WaitForLock, this);
    // A file that is no database, or a damaged one, shows at its first read.
    bool readable = false;
    {
        Statement check(db_, "PRAGMA quick_check");
        // The check answers with rows: a single "ok", or its findings. A file that is no database
        // gives an error and no row, which leaves verdict null.
        const int step = check ? sqlite3_step(*check) : sqlite3_extended_errcode(db_);
        const unsigned char* verdict = step == SQLITE_ROW ? sqlite3_column_text(*check, 0) : nullptr;
        readable = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
        if (!readable) {
            // Findings in place of "ok" count as damage, and so do the two damage codes. Other
            // failures, such as an I/O error, do not, and the file then stays where it is.
            damaged = IsDamage(sqlite3_extended_errcode(db_)) || verdict != nullptr;
            // The check's first finding says enough.
            std::string finding = verdict ? reinterpret_cast<const char*>(verdict) : sqlite3_errmsg(db_);
            // Findings can start with this header line. Without removing it, the cut at the first
            // line break would keep only the header and lose the finding itself.
            const std::string header = "*** in database main ***\n";
            if (finding.compare(0, header.size(), header) == 0)
                finding.erase(0, header.size());
            finding = finding.substr(0, finding.find('\n'));
            openError_ = std::string(damaged ? "it is damaged: " : "it cannot be read: ") + finding;
            gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s: %s", path_.c_str(), openError_.c_str());
        }
    }
    // Closed once the check's statement is finalized: a connection with a
    // statement left would not close.
    if (!readable) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // A reader skips the migration, so it can meet any version. From 1 up to the known one is
    // accepted; 0, a file without the schema, is refused. In a version 1 file there is no scores
    // table, and LoadScores then returns an empty list.
    if (migrate ? Migrate() : true) {
        int version = 0;
        Statement read(db_, "PRAGMA user_version");
        if (read && sqlite3_step(*read) == SQLITE_ROW)
            version = sqlite3_column_int(*read, 0);
        if (version >= 1 && version <= kSchemaVersion)
            return true;
        openError_ = "it has the schema version " + std::to_string(version) + "; this program knows 1 to " +
                     std::to_string(kSchemaVersion);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s has the schema version %d; this program knows 1 to %d",
                             path_.c_str(), version, kSchemaVersion);
    } else if (openError_.empty()) {
        damaged = IsDamage(sqlite3_extended_errcode(db_));
        openError_ = std::string(damaged ? "it is damaged: " : "its schema could not be brought up to date: ") +
                     sqlite3_errmsg(db_);
    }
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
}

// Moves the damaged file to "<path>.damaged", replacing an earlier one of that name, so that the
// next open with SQLITE_OPEN_CREATE starts anew. Returning without moving is no error: OpenWith
// opens whatever is at the path then.
void GameServices::SetAsideDamaged(const std::string& reason)
{
    // Another process may have set it aside and made a new one meanwhile:
    // only the file this connection found damaged is moved.
    FileLock lock;
    lock.Acquire((path_ + ".lock").c_str());
    // A different inode means another process has already put a new database here, and 0 means the
    // file is gone. Moving by path alone could take away that process's good database.
    if (InodeOf(path_) != openedInode_ || openedInode_ == 0)
        return;
    const std::string aside = path_ + ".damaged";
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s is damaged (%s) and could not be set aside",
                             path_.c_str(), reason.c_str());
        return;
    }
    // Its journal belongs to it: left beside the new database it would be
    // rolled into that one.
    std::rename((path_ + "-journal").c_str(), (aside + "-journal").c_str());
    gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s does not read (%s); it is kept as %s and a new one is made",
                         path_.c_str(), reason.c_str(), aside.c_str());
}

// Empty after a successful open; otherwise the reason of the last attempt. Returned as a copy,
// because a later open may change the text.
std::string GameServices::GetOpenError() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return openError_;
}

// Has a lock of its own because WaitForLock can run while this thread holds lock_, as in SignIn;
// taking lock_ there would block forever.
void GameServices::SetWaitObserver(std::function<void(double seconds)> observer)
{
    std::lock_guard<std::mutex> hold(observerLock_);
    waitObserver_ = std::move(observer);
}

// SQLite's busy handler, also called directly by WriteOne. It sleeps a little longer each time and
// always asks for another try, so a wait has no time limit.
int GameServices::WaitForLock(void* self, int attempt)
{
    auto* services = static_cast<GameServices*>(self);
    const auto now = std::chrono::steady_clock::now();
    // Attempt 0 marks a new wait and restarts the clock. The clock is kept per thread, so waits on
    // two threads do not mix their times.
    if (attempt == 0) {
        tWaitStart = now;
        tWaitSaid = false;
    }
    const double waited = std::chrono::duration<double>(now - tWaitStart).count();
    if (waited >= kLongWaitSeconds && !tWaitSaid) {
        tWaitSaid = true;
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "GameServices: waiting for another process's write to %s (%.0f s so far)",
                               services->path_.c_str(), waited);
    }
    // Copied and then called without the lock, so the observer may itself call SetWaitObserver.
    std::function<void(double)> observer;
    {
        std::lock_guard<std::mutex> hold(services->observerLock_);
        observer = services->waitObserver_;
    }
    if (observer)
        observer(waited);
    // Pauses of 1, 2, 4, 8 and 16 ms for attempts 0 to 4, then 20 ms each: short waits end quickly
    // and long ones do not keep the processor busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 5 ? 1 << attempt : kLongestPauseMs));
    return 1;  // wait on: the other write ends
}

// Runs the missing migrations in one transaction, so that either all of them take effect or none.
// A process that waited at BEGIN finds the version already raised and its loop does nothing.
bool GameServices::Migrate()
{
    // One writer migrates at a time: the version is read inside the transaction.
    if (!Execute("BEGIN IMMEDIATE"))
        return false;
    int version = 0;
    {
        Statement read(db_, "PRAGMA user_version");
        if (read && sqlite3_step(*read) == SQLITE_ROW)
            version = sqlite3_column_int(*read, 0);
    }
    if (version > kSchemaVersion) {
        Execute("ROLLBACK");
        // Setting the reason here also keeps OpenConnection from judging the failure as damage, so
        // a database made by a newer program is not set aside.
        openError_ = "it has the schema version " + std::to_string(version) + ", newer than this program's " +
                     std::to_string(kSchemaVersion);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s has the schema version %d, newer than this program's %d",
                             path_.c_str(), version, kSchemaVersion);
        return false;
    }
    // A file at version 1 runs entries 1 and 2 and ends at 3; a new file, at version 0, runs them
    // all.
    for (int step = version; step < kSchemaVersion; ++step) {
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(step + 1);
        if (!Execute(kMigrations[step]) || !Execute(setVersion.c_str())) {
            Execute("ROLLBACK");
            gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s could not be brought from version %d to %d",
                                 path_.c_str(), step, step + 1);
            return false;
        }
    }
    return Execute("COMMIT");
}

// Runs one or more statements separated by semicolons, as the migrations need, and stops at the
// first that fails. Failures are logged here, so callers need only the result.
bool GameServices::Execute(const char* sql) const
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: %s: %s", path_.c_str(), error ? error : "failed");
    // The message is allocated by SQLite and has to go back through its own free; null is
    // accepted.
    sqlite3_free(error);
    return false;
}

// Callers hold lock_, so this must not take it. Without a log nothing is recorded.
void GameServices::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}

// Allows the visible ASCII characters from "!" to "~", so no space, control character or zero byte
// gets in. Bytes from 0x80 up fail as well: they are negative where char is signed and above 0x7e
// where it is not.
bool GameServices::IsValidIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier.size() > kMaxIdentifierBytes)
        return false;
    for (char c : identifier)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

// Takes effect at the next Authenticate; a player already signed in stays so until then.
void GameServices::SetSignInAccepted(bool accepted)
{
    std::lock_guard<std::mutex> hold(lock_);
    signInAccepted_ = accepted;
}

// Another player starts signed out and has to go through Authenticate. Setting the same id again
// changes nothing and posts nothing.
void GameServices::SetPlayer(const std::string& playerId)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (playerId == playerId_)
            return;
        playerId_ = playerId;
        authenticated_ = false;
        Record("GameCenter.SetPlayer " + playerId);
    }
    // Posted after lock_ is released, so an observer run from within Post can ask IsAuthenticated
    // without blocking itself.
    PostChange(true);
}

void GameServices::PostChange(bool playerChanged)
{
    NotificationCenter::Default().Post(kAuthenticationDidChange, this);
    if (playerChanged)
        NotificationCenter::Default().Post(kPlayerDidChange, this);
}

// Replaces the player's whole list in one transaction; an empty list clears it. The entries are
// checked before the transaction begins, so one bad id leaves the stored list untouched. If an id
// comes twice, the later alias is kept.
bool GameServices::SetFriends(const std::vector<GameServicesPlayer>& friends)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const GameServicesPlayer& player : friends) {
        if (!IsValidIdentifier(player.id) || player.alias.size() > kMaxIdentifierBytes) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "GameServices: a friend's id or alias is not valid");
            return false;
        }
    }
    if (!db_ || !Execute("BEGIN IMMEDIATE"))
        return false;
    bool written = false;
    {
        Statement clear(db_, "DELETE FROM friends WHERE player = ?1");
        Statement insert(db_, "INSERT OR REPLACE INTO friends (player, friend, alias) VALUES (?1, ?2, ?3)");
        if (clear && insert) {
            sqlite3_bind_text(*clear, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
            written = sqlite3_step(*clear) == SQLITE_DONE;
            for (const GameServicesPlayer& player : friends) {
                if (!written)
                    break;
                // A statement that has been stepped must be reset before it takes new values; on
                // the first pass the reset does nothing.
                sqlite3_reset(*insert);
                sqlite3_bind_text(*insert, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(*insert, 2, player.id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(*insert, 3, player.alias.c_str(), -1, SQLITE_TRANSIENT);
                written = sqlite3_step(*insert) == SQLITE_DONE;
            }
        }
    }
    Execute(written ? "COMMIT" : "ROLLBACK");
    return written;
}

void GameServices::SetScreensStayOpen(bool stay)
{
    std::lock_guard<std::mutex> hold(lock_);
    screensStayOpen_ = stay;
}

// Closes the shown screen and runs its callback once; a second call finds no screen and returns.
// The callback is moved out and called without the lock, so it may present the next screen.
void GameServices::FinishScreen()
{
    std::function<void()> didFinish;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!screenShown_)
            return;
        screenShown_ = false;
        didFinish = std::move(screenDidFinish_);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        screenDidFinish_ = nullptr;
        Record("GameCenter.CloseScreen");
    }
    if (didFinish)
        didFinish();
}

// One screen at a time: while one is shown the call returns false and the new didFinish is dropped
// without being run. Unless screens are set to stay open, didFinish runs before this returns.
bool GameServices::PresentScreen(const std::string& call, std::function<void()> didFinish)
{
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (screenShown_)
            return false;
        Record(call);
        screenShown_ = true;
        screenDidFinish_ = std::move(didFinish);
        closeNow = !screensStayOpen_;
    }
    // FinishScreen takes lock_ itself, so the decision is made under the lock and acted on after
    // it.
    if (closeNow)
        FinishScreen();
    return true;
}

bool GameServices::IsScreenShown() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return screenShown_;
}

bool GameServices::IsAuthenticated() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return authenticated_;
}

// A repeated successful sign-in posts no change, but still hands over challenge events that are
// waiting.
bool GameServices::Authenticate(int& errorCode, std::string& errorText)
{
    bool wasSignedIn = false;
    bool signedIn = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        wasSignedIn = authenticated_;
        signedIn = SignIn(errorCode, errorText);
    }
    if (signedIn != wasSignedIn)
        PostChange(false);
    if (signedIn)
        DeliverWaitingChallenges();
    return signedIn;
}

// The event joins the waiting list first, even when it can be delivered at once, so that it comes
// after events already waiting. Without a handler or a signed-in player it stays there.
void GameServices::DeliverChallengeEvent(GameServicesChallengeEvent event, const std::string& message)
{
    // Indexed by the event's numeric value, so the texts must keep the order of the enumeration.
    static const char* const kKinds[] = {"received", "completed", "remote-completed"};
    {
        std::lock_guard<std::mutex> hold(lock_);
        Record(std::string("GameCenter.Challenge ") + kKinds[int(event)]);
        waitingChallenges_.emplace_back(event, message);
    }
    DeliverWaitingChallenges();
}

// A new handler gets the waiting events at once if the player is signed in. With an empty handler,
// later events wait again.
void GameServices::SetChallengeHandler(ChallengeHandler handler)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        challengeHandler_ = std::move(handler);
    }
    DeliverWaitingChallenges();
}

// Called whenever one of the conditions for delivery may have become true: a new event, a new
// handler or a sign-in.
void GameServices::DeliverWaitingChallenges()
{
    ChallengeHandler handler;
    std::vector<std::pair<GameServicesChallengeEvent, std::string>> events;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!challengeHandler_ || !authenticated_ || waitingChallenges_.empty())
            return;
        handler = challengeHandler_;
        // The swap empties the list under the lock, so two threads cannot deliver the same event.
        // The handler then runs unlocked and may call back into this object.
        events.swap(waitingChallenges_);
    }
    for (const auto& [event, message] : events)
        handler(event, message);
}

// The caller holds lock_. A refusal signs the player out, even one who was signed in before.
bool GameServices::SignIn(int& errorCode, std::string& errorText)
{
    Record(std::string("GameCenter.Authenticate ") + (signInAccepted_ ? "accepted" : "refused"));
    if (!signInAccepted_) {
        authenticated_ = false;
        errorCode = kErrorNotAuthenticated;
        errorText = "The requested operation could not be completed because local player sign-in was refused.";
        return false;
    }
    if (!db_) {
        errorCode = kErrorUnknown;
        errorText = "The game services' database is not open.";
        return false;
    }
    // The first sign-in stores the row with the alias 'Player'; later ones change only the time
    // and keep the alias.
    Statement upsert(db_, "INSERT INTO local_player (id, alias, signed_in_at) VALUES (?1, 'Player', ?2)"
                          " ON CONFLICT (id) DO UPDATE SET signed_in_at = excluded.signed_in_at");
    if (!upsert)
        return false;
    sqlite3_bind_text(*upsert, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(*upsert, 2, Now());
    if (sqlite3_step(*upsert) != SQLITE_DONE) {
        errorCode = kErrorUnknown;
        errorText = sqlite3_errmsg(db_);
        return false;
    }
    authenticated_ = true;
    return true;
}

// Runs a single statement in its own transaction. Busy answers are retried without limit; any
// other error rolls back and returns false with SQLite's message in error. Callers must not hold
// lock_, since the wait would stop all other calls that need it.
bool GameServices::WriteOne(const char* sql, const std::function<void(sqlite3_stmt*)>& bind, std::string& error)
{
    // The write lock first (no read lock held that would have to be
    // promoted), then the statement; a busy answer the wait could not
    // cover (another connection's deadlock guard) is tried again.
    int attempt = 0;
    // Returns true after a pause when the code is busy, so each loop below repeats its step;
    // success and other errors end the loop. Setting attempt to 0 before a step starts a new wait
    // in WaitForLock.
    auto retry = [this, &attempt](int code) {
        if ((code & 0xff) != SQLITE_BUSY)
            return false;
        WaitForLock(this, attempt++);
        return true;
    };
    int code = SQLITE_OK;
    while (retry(code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr))) {}
    if (code != SQLITE_OK) {
        // The message is fetched before any further call on the connection, because the next call
        // replaces it.
        error = sqlite3_errmsg(db_);
        return false;
    }
    bool written = false;
    {
        Statement statement(db_, sql);
        if (statement) {
            bind(*statement);
            attempt = 0;
            // The reset makes the statement ready to run again and keeps its bound values, so bind
            // is called only once.
            while (retry(code = sqlite3_step(*statement)))
                sqlite3_reset(*statement);
            written = code == SQLITE_DONE;
            if (!written)
                error = sqlite3_errmsg(db_);
        } else {
            error = sqlite3_errmsg(db_);
        }
    }
    if (!written) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    attempt = 0;
    // A COMMIT answered with busy leaves the transaction open, so the same COMMIT can be tried
    // again without repeating the write.
    while (retry(code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr))) {}
    if (code != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// Copies the player id under the lock. The report that follows uses this copy, so it goes to the
// player who was signed in at its start even if SetPlayer is called while it waits.
bool GameServices::SignedInPlayer(std::string& player, int& errorCode, std::string& errorText)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!authenticated_ || !db_) {
        errorCode = kErrorNotAuthenticated;
        errorText = "The local player is not signed in.";
        return false;
    }
    player = playerId_;
    return true;
}

// Keeps the best share per player and achievement: after 60, a report of 40 leaves 60 stored but
// moves reported_at. Only a report that was written reaches the call log.
bool GameServices::ReportAchievement(const std::string& identifier, double percent, int& errorCode,
                                     std::string& errorText)
{
    std::string player;
    if (!SignedInPlayer(player, errorCode, errorText))
        return false;
    // NaN has to be refused here, since both comparisons of the clamp below are false for it and
    // it would pass through.
    if (!IsValidIdentifier(identifier) || !std::isfinite(percent)) {
        errorCode = kErrorInvalidParameter;
        errorText = "The achievement's identifier or share is not valid.";
        return false;
    }
    // Out-of-range shares are clamped, not refused: -5 becomes 0 and 250 becomes 100.
    percent = percent < 0.0 ? 0.0 : (percent > 100.0 ? 100.0 : percent);
    // Outside the state's lock: this may wait for another process's write.
    const bool written = WriteOne(
        "INSERT INTO achievements (player, identifier, percent, reported_at) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT (player, identifier) DO UPDATE SET"
        " percent = max(percent, excluded.percent), reported_at = excluded.reported_at",
        [&](sqlite3_stmt* upsert) {
            sqlite3_bind_text(upsert, 1, player.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 2, identifier.c_str(), int(identifier.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(upsert, 3, percent);
            sqlite3_bind_int64(upsert, 4, Now());
        },
        errorText);
    if (!written) {
        errorCode = kErrorUnknown;
        return false;
    }
    char share[32];
    // The log shows the reported share after clamping, not the stored best: 33.333 is written as
    // 33.3.
    std::snprintf(share, sizeof(share), "%.1f", percent);
    std::lock_guard<std::mutex> hold(lock_);
    Record("GameCenter.ReportAchievement " + identifier + " " + share);
    return true;
}

// Adds a row for each report, also for a lower or repeated value; LoadScores picks the best when
// reading. The value itself is not restricted.
bool GameServices::ReportScore(const std::string& leaderboard, int64_t value, int& errorCode, std::string& errorText)
{
    std::string player;
    if (!SignedInPlayer(player, errorCode, errorText))
        return false;
    if (!IsValidIdentifier(leaderboard)) {
        errorCode = kErrorInvalidParameter;
        errorText = "The leaderboard's name is not valid.";
        return false;
    }
    const bool written = WriteOne(
        "INSERT INTO scores (player, leaderboard, value, reported_at) VALUES (?1, ?2, ?3, ?4)",
        [&](sqlite3_stmt* insert) {
            sqlite3_bind_text(insert, 1, player.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, leaderboard.c_str(), int(leaderboard.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, value);
            sqlite3_bind_int64(insert, 4, Now());
        },
        errorText);
    // WriteOne has already put SQLite's message into errorText, so only the code is set.
    if (!written) {
        errorCode = kErrorUnknown;
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    Record("GameCenter.ReportScore " + leaderboard + " " + std::to_string(value));
    return true;
}

// An empty category is allowed and recorded as "(default)". The result is false while another
// screen is shown.
bool GameServices::PresentLeaderboard(const std::string& category, std::function<void()> didFinish)
{
    return PresentScreen("GameCenter.ShowLeaderboard " + (category.empty() ? std::string("(default)") : category),
                         std::move(didFinish));
}

bool GameServices::PresentAchievements(std::function<void()> didFinish)
{
    return PresentScreen("GameCenter.ShowAchievements", std::move(didFinish));
}

// Needs a signed-in player, unlike the other loading methods. ids is cleared first, so a failed
// call leaves no old entries in it.
bool GameServices::LoadFriendIds(std::vector<std::string>& ids, int& errorCode, std::string& errorText) const
{
    std::lock_guard<std::mutex> hold(lock_);
    ids.clear();
    if (!authenticated_) {
        errorCode = kErrorNotAuthenticated;
        errorText = "The local player is not signed in.";
        return false;
    }
    Statement select(db_, "SELECT friend FROM friends WHERE player = ?1 ORDER BY friend");
    if (!select) {
        errorCode = kErrorUnknown;
        errorText = "The game services' database is not open.";
        return false;
    }
    sqlite3_bind_text(*select, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(*select) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(*select, 0);
        // SQLite returns null for a NULL column or when memory runs out, and a std::string must
        // not be built from null.
        ids.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return true;
}

// Looks in the friends of every account, not only the current player's. Unknown ids are left out,
// so the result can be shorter than ids and must be matched by id, not by position.
std::vector<GameServicesPlayer> GameServices::LoadPlayers(const std::vector<std::string>& ids) const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<GameServicesPlayer> out;
    Statement select(db_, "SELECT alias FROM friends WHERE friend = ?1 LIMIT 1");
    if (!select)
        return out;
    for (const std::string& id : ids) {
        // Ends the previous lookup; without it the next id could not be bound.
        sqlite3_reset(*select);
        sqlite3_bind_text(*select, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(*select) != SQLITE_ROW)
            continue;
        const unsigned char* text = sqlite3_column_text(*select, 0);
        out.push_back({id, text ? reinterpret_cast<const char*>(text) : ""});
    }
    return out;
}

// Reads the rows of the current player id, signed in or not. A database that is not open gives an
// empty list, the same as no reports.
std::vector<GameServicesAchievement> GameServices::LoadAchievements() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<GameServicesAchievement> out;
    Statement select(db_, "SELECT identifier, percent FROM achievements WHERE player = ?1 ORDER BY identifier");
    if (!select)
        return out;
    sqlite3_bind_text(*select, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(*select) == SQLITE_ROW) {
        GameServicesAchievement achievement;
        const unsigned char* text = sqlite3_column_text(*select, 0);
        achievement.identifier = text ? reinterpret_cast<const char*>(text) : "";
        achievement.percent = sqlite3_column_double(*select, 1);
        // Reports are clamped to 100 before storing, so a completed achievement holds exactly 100;
        // 99.9 is not complete.
        achievement.completed = achievement.percent >= 100.0;
        out.push_back(std::move(achievement));
    }
    return out;
}

// One entry per leaderboard with the highest value and the number of reports: 50, 80 and 70 give
// the value 80 and 3 reports.
std::vector<GameServicesScore> GameServices::LoadScores() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<GameServicesScore> out;
    Statement select(db_, "SELECT leaderboard, max(value), count(*) FROM scores WHERE player = ?1"
                          " GROUP BY leaderboard ORDER BY leaderboard");
    if (!select)
        return out;
    sqlite3_bind_text(*select, 1, playerId_.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(*select) == SQLITE_ROW) {
        GameServicesScore score;
        const unsigned char* text = sqlite3_column_text(*select, 0);
        score.leaderboard = text ? reinterpret_cast<const char*>(text) : "";
        score.value = sqlite3_column_int64(*select, 1);
        score.reports = sqlite3_column_int(*select, 2);
        out.push_back(std::move(score));
    }
    return out;
}

// Returns 0 when the database is not open; an open one has at least version 1, because
// OpenConnection refuses anything lower.
int GameServices::GetSchemaVersion() const
{
    std::lock_guard<std::mutex> hold(lock_);
    Statement read(db_, "PRAGMA user_version");
    return read && sqlite3_step(*read) == SQLITE_ROW ? sqlite3_column_int(*read, 0) : 0;
}
