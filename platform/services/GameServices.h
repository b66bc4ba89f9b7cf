#pragma once
// The phone's game services (Game Center) on this platform: one local player,
// achievements with the share of each that is done, and leaderboards with
// every score reported to them. They are kept in an SQLite database (by
// default "GameServices.sqlite" in the player's documents), so they survive
// restarts and a second process sees them (tessary --services-report). The
// database has one schema, brought up to date by numbered migrations (its
// user_version says how far it is).
//
// The device's side: whether the local player's sign-in is accepted
// (SetSignInAccepted; the launch setting "Game Center sign-in"), the account
// that signs in and its friends. A player who is not signed in cannot report
// or list friends: the call fails with kErrorNotAuthenticated. The stand-in
// has no network: each call finishes before it returns.
//
// A change of the account or of its sign-in is posted on the default
// notification centre (kPlayerDidChange, kAuthenticationDidChange; the
// sender is this object), on the thread that made it, after the change.
//
// Challenge events (a challenge the local player received or completed, or
// one a remote player completed) come from the device's side
// (DeliverChallengeEvent, the stand-in's script) and reach the challenge
// handler (SetChallengeHandler) once the player is signed in and a handler
// is set; until then they wait, in order.
//
// The platform's screens (leaderboards, achievements) are recorded; one is
// shown at a time. The headless device closes a screen at once unless told to
// keep it up (SetScreensStayOpen), when FinishScreen closes it.
//
// Two processes on one database: a call waits for another process's write
// as long as that write takes (it is never dropped for the wait; a wait
// longer than kLongWaitSeconds is said once). A database that does not read
// (not a database, or damaged) is kept beside as "<path>.damaged", with the
// reason, and a new one is made in its place.
//
// Any thread: one lock for the state (handlers run outside it); a report's
// statement runs outside it, so a report waiting for another process holds
// up no other thread's questions.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class PlatformCallLog;

struct GameServicesAchievement {
    std::string identifier;
    double percent = 0.0;    // 0 to 100; the highest ever reported
    bool completed = false;  // percent reached 100
};

struct GameServicesPlayer {
    std::string id;
    std::string alias;
};

struct GameServicesScore {
    std::string leaderboard;
    int64_t value = 0;  // the best reported
    int reports = 0;    // how many scores the leaderboard received
};

enum class GameServicesChallengeEvent { LOCAL_RECEIVED, LOCAL_COMPLETED, REMOTE_COMPLETED };

class GameServices {
public:
    using ChallengeHandler = std::function<void(GameServicesChallengeEvent event, const std::string& message)>;

    static constexpr int kSchemaVersion = 3;
    // The notifications of a change of the player, as the phone names them.
    static constexpr const char* kPlayerDidChange = "GKPlayerDidChangeNotificationName";
    static constexpr const char* kAuthenticationDidChange = "GKPlayerAuthenticationDidChangeNotificationName";
    // Error codes of a failed call.
    static constexpr int kErrorUnknown = 1;
    static constexpr int kErrorNotAuthenticated = 6;
    static constexpr int kErrorInvalidParameter = 17;
    // Identifiers and leaderboard names: at most this many bytes of printable ASCII.
    static constexpr size_t kMaxIdentifierBytes = 128;

    explicit GameServices(std::string databasePath);
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // Opens the database, making it and bringing its schema up to date. False
    // (logged) when it cannot be opened or migrated; every call then fails.
    bool Open();
    // Opens an existing database for reading only (reports); its schema must
    // be this program's or older.
    bool OpenForReading();
    // Why the last Open or OpenForReading failed (empty after a success).
    std::string GetOpenError() const;
    static constexpr double kLongWaitSeconds = 5.0;
    // Tests: told (on the waiting thread) each time a call goes on waiting
    // for another process's lock, with the seconds waited so far.
    void SetWaitObserver(std::function<void(double seconds)> observer);
    const std::string& GetPath() const { return path_; }
    static std::string DefaultPath(const std::string& documentsFolder);

    // --- the device's side ---------------------------------------------------------------
    void SetSignInAccepted(bool accepted);
    // The account that signs in on this device ("G:0001" unless set). Another
    // id signs the current player out: reports wait until it signs in.
    void SetPlayer(const std::string& playerId);
    // The current account's friends (replacing those kept; ids and aliases as
    // identifiers are checked). False (logged) when one is not valid.
    bool SetFriends(const std::vector<GameServicesPlayer>& friends);
    void SetScreensStayOpen(bool stay);
    // Closes the screen shown, if any; its finish handler runs on this thread.
    void FinishScreen();
    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    // A challenge event arrives on this device (recorded "GameCenter.Challenge <kind>").
    void DeliverChallengeEvent(GameServicesChallengeEvent event, const std::string& message);

    // --- the local player -------------------------------------------------------------------
    bool IsAuthenticated() const;
    // Signs the local player in. False with the error's code and text when the
    // device refuses (the player stays signed out).
    bool Authenticate(int& errorCode, std::string& errorText);
    // The device's player id (valid until the next SetPlayer).
    const char* GetPlayerId() const { return playerId_.c_str(); }
    // The signed-in player's friends' ids (ordered). False with the error's
    // code and text when the player is not signed in.
    bool LoadFriendIds(std::vector<std::string>& ids, int& errorCode, std::string& errorText) const;
    // The players of the given ids that the device knows, in the given order;
    // an unknown id is left out.
    std::vector<GameServicesPlayer> LoadPlayers(const std::vector<std::string>& ids) const;

    // --- reports (signed in) --------------------------------------------------------------
    // Keeps the higher of the stored and the given share (0-100; NaN refused).
    bool ReportAchievement(const std::string& identifier, double percent, int& errorCode, std::string& errorText);
    bool ReportScore(const std::string& leaderboard, int64_t value, int& errorCode, std::string& errorText);
    // The leaderboard and achievement screens: recorded ("GameCenter.ShowLeaderboard
    // <category>", "GameCenter.ShowAchievements"); didFinish runs when the
    // screen closes. False (nothing shown) while another screen is up.
    bool PresentLeaderboard(const std::string& category, std::function<void()> didFinish = {});
    bool PresentAchievements(std::function<void()> didFinish = {});
    bool IsScreenShown() const;
    // The delegate of the challenge events (null: none); the waiting events
    // are handed to it now when the player is signed in. It runs on the
    // thread that delivers, signs in or sets it, outside the lock.
    void SetChallengeHandler(ChallengeHandler handler);

    // --- what is kept (any state of sign-in) ---------------------------------------------
    std::vector<GameServicesAchievement> LoadAchievements() const;
    std::vector<GameServicesScore> LoadScores() const;
    int GetSchemaVersion() const;

private:
    static constexpr const char* kDefaultPlayerId = "G:0001";
    bool OpenWith(int flags, bool migrate);
    // Under the lock: an open connection that reads and is up to date.
    bool OpenConnection(int flags, bool migrate, bool& damaged);
    void SetAsideDamaged(const std::string& reason);
    static int WaitForLock(void* self, int attempt);
    // One write statement in a transaction of its own, waiting for other
    // processes' writes; false with the database's error text.
    // The signed-in player's id, read under the state's lock; false with
    // kErrorNotAuthenticated when no player is signed in or no store is open.
    bool SignedInPlayer(std::string& player, int& errorCode, std::string& errorText);
    bool WriteOne(const char* sql, const std::function<void(sqlite3_stmt*)>& bind, std::string& error);
    bool Migrate();
    bool Execute(const char* sql) const;
    void Record(const std::string& call) const;
    static bool IsValidIdentifier(const std::string& identifier);
    bool SignIn(int& errorCode, std::string& errorText);  // under the lock
    bool PresentScreen(const std::string& call, std::function<void()> didFinish);
    void PostChange(bool playerChanged);
    // Hands the waiting challenge events to the handler when it may have them.
    void DeliverWaitingChallenges();

    std::string path_;
    mutable std::mutex lock_;
    sqlite3* db_ = nullptr;
    std::string openError_;
    unsigned long long openedInode_ = 0;
    std::mutex observerLock_;
    std::function<void(double)> waitObserver_;
    bool signInAccepted_ = true;
    bool authenticated_ = false;
    std::string playerId_ = kDefaultPlayerId;
    bool screensStayOpen_ = false;
    bool screenShown_ = false;
    std::function<void()> screenDidFinish_;
    PlatformCallLog* log_ = nullptr;
    ChallengeHandler challengeHandler_;
    std::vector<std::pair<GameServicesChallengeEvent, std::string>> waitingChallenges_;
};
