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
// (SetSignInAccepted; the launch setting "Game Center sign-in"). A player who
// is not signed in cannot report: the call fails with kErrorNotAuthenticated.
// The stand-in has no network: each call finishes before it returns.
//
// Any thread: one lock. The connection waits up to 5 s for another process
// that holds the database.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
class PlatformCallLog;

struct GameServicesAchievement {
    std::string identifier;
    double percent = 0.0;    // 0 to 100; the highest ever reported
    bool completed = false;  // percent reached 100
};

struct GameServicesScore {
    std::string leaderboard;
    int64_t value = 0;  // the best reported
    int reports = 0;    // how many scores the leaderboard received
};

class GameServices {
public:
    static constexpr int kSchemaVersion = 2;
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
    const std::string& GetPath() const { return path_; }
    static std::string DefaultPath(const std::string& documentsFolder);

    // --- the device's side ---------------------------------------------------------------
    void SetSignInAccepted(bool accepted);
    // The account that signs in on this device ("G:0001" unless set). Another
    // id signs the current player out: reports wait until it signs in.
    void SetPlayer(const std::string& playerId);
    void SetCallLog(PlatformCallLog* log) { log_ = log; }

    // --- the local player -------------------------------------------------------------------
    bool IsAuthenticated() const;
    // Signs the local player in. False with the error's code and text when the
    // device refuses (the player stays signed out).
    bool Authenticate(int& errorCode, std::string& errorText);
    // The device's player id (valid until the next SetPlayer).
    const char* GetPlayerId() const { return playerId_.c_str(); }

    // --- reports (signed in) --------------------------------------------------------------
    // Keeps the higher of the stored and the given share (0-100; NaN refused).
    bool ReportAchievement(const std::string& identifier, double percent, int& errorCode, std::string& errorText);
    bool ReportScore(const std::string& leaderboard, int64_t value, int& errorCode, std::string& errorText);
    // The leaderboard view: recorded ("GameCenter.ShowLeaderboard <category>");
    // the headless device closes it at once.
    void PresentLeaderboard(const std::string& category);

    // --- what is kept (any state of sign-in) ---------------------------------------------
    std::vector<GameServicesAchievement> LoadAchievements() const;
    std::vector<GameServicesScore> LoadScores() const;
    int GetSchemaVersion() const;

private:
    static constexpr const char* kDefaultPlayerId = "G:0001";
    bool OpenWith(int flags, bool migrate);
    bool Migrate();
    bool Execute(const char* sql) const;
    void Record(const std::string& call) const;
    static bool IsValidIdentifier(const std::string& identifier);

    std::string path_;
    mutable std::mutex lock_;
    sqlite3* db_ = nullptr;
    bool signInAccepted_ = true;
    bool authenticated_ = false;
    std::string playerId_ = kDefaultPlayerId;
    PlatformCallLog* log_ = nullptr;
};
