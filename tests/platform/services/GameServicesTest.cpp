/*
 * Reports achievements, scores and friends to an SQLite database in a scratch folder and reads
 * them back, partly from other processes and connections. A writer calls Open and then
 * Authenticate before it reports; a reader calls OpenForReading and loads without signing in.
 * Calls that can be refused fill in a code and a text. What is stored belongs to the current
 * account, which is "G:0001" until SetPlayer names another. Some tests go past GameServices and
 * write the file directly, to set up old, newer, damaged or locked databases.
 */
#include "platform/services/GameServices.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlatformCallLog.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <string>

using namespace testsupport;

namespace {

// Every test gets a fresh folder and so begins without a database. The capture holds the console
// output, where GameServices explains migrations refused, damage and long waits.
class GameServicesTest : public ::testing::Test {
protected:
    std::string Database() const { return GameServices::DefaultPath(scratch_.Path()); }

    ScratchFolder scratch_;
    ConsoleCapture console_;
};

// Runs body in a child process; its exit status (0 when body answered true).
template <class Body>
int InChildProcess(Body body)
{
    // The child works on a copy of this process's memory, so nothing it changes there comes back:
    // only the exit status and the database file do. A gtest failure inside body would be lost
    // too, which is why the bodies return a bool.
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, so a crash is never taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For tests that need a signed-in player but not the reason for a refusal.
bool SignIn(GameServices& services)
{
    int code = 0;
    std::string text;
    return services.Authenticate(code, text);
}

}  // namespace

// What one process reports, another process reads, also after the first is gone.
TEST_F(GameServicesTest, ReportsReachAnotherProcessThroughTheDatabase)
{
    const std::string path = Database();
    // The chain stops at the first refused call, and that turns into exit status 1. The second
    // score, 900, is accepted as a report although it does not beat 1200.
    const int written = InChildProcess([&]() {
        GameServices services(path);
        int code = 0;
        std::string text;
        return services.Open() && SignIn(services) && services.ReportAchievement("Multitasker", 100.0, code, text) &&
               services.ReportAchievement("MasterBomber", 40.0, code, text) &&
               services.ReportScore("TessaryVelmo_Mission2", 1200, code, text) &&
               services.ReportScore("TessaryVelmo_Mission2", 900, code, text);
    });
    ASSERT_EQ(written, 0);

    GameServices reader(path);
    ASSERT_TRUE(reader.OpenForReading());
    EXPECT_EQ(reader.GetSchemaVersion(), GameServices::kSchemaVersion);
    const auto achievements = reader.LoadAchievements();
    // The achievements come back by identifier, not in the order reported: MasterBomber was
    // reported second.
    ASSERT_EQ(achievements.size(), 2u);
    EXPECT_EQ(achievements[0].identifier, "MasterBomber");
    EXPECT_DOUBLE_EQ(achievements[0].percent, 40.0);
    EXPECT_FALSE(achievements[0].completed);
    EXPECT_EQ(achievements[1].identifier, "Multitasker");
    EXPECT_TRUE(achievements[1].completed);
    const auto scores = reader.LoadScores();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].value, 1200);  // the best, not the last
    // The lower report left the value alone but was still counted.
    EXPECT_EQ(scores[0].reports, 2);

    // A second writer process adds to what is there; a share never goes down.
    ASSERT_EQ(InChildProcess([&]() {
                  GameServices services(path);
                  int code = 0;
                  std::string text;
                  return services.Open() && SignIn(services) &&
                         services.ReportAchievement("MasterBomber", 20.0, code, text) &&
                         services.ReportScore("TessaryVelmo_Campaign", 3100, code, text);
              }),
              0);
    // The reader opened earlier sees the new rows without being opened again. The report of 20 was
    // accepted, yet the stored 40 stays.
    const auto after = reader.LoadAchievements();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_DOUBLE_EQ(after[0].percent, 40.0);
    EXPECT_EQ(reader.LoadScores().size(), 2u);
}

TEST_F(GameServicesTest, RefusedPlayerCannotReportAndBadValuesAreRefused)
{
    GameServices services(Database());
    PlatformCallLog log;
    services.SetCallLog(&log);
    ASSERT_TRUE(services.Open());
    // Makes the next sign-in fail as if the player had declined it.
    services.SetSignInAccepted(false);
    int code = 0;
    std::string text;
    EXPECT_FALSE(services.Authenticate(code, text));
    EXPECT_EQ(code, GameServices::kErrorNotAuthenticated);
    EXPECT_FALSE(services.IsAuthenticated());
    // The database is open, so it is the missing sign-in alone that stops this report.
    EXPECT_FALSE(services.ReportScore("TessaryVelmo_Mission2", 10, code, text));
    EXPECT_EQ(code, GameServices::kErrorNotAuthenticated);

    services.SetSignInAccepted(true);
    ASSERT_TRUE(services.Authenticate(code, text));
    // An empty identifier, one with a space, one that is too long, and a share that is not a
    // number. NaN compares false with every bound, so it cannot be held to 0-100 like 250 below
    // and is refused instead.
    const struct {
        const char* identifier;
        double percent;
    } refused[] = {
        {"", 10.0},
        {"two words", 10.0},
        {"Multitasker", std::nan("")},
        {"Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         10.0}};
    for (const auto& bad : refused) {
        EXPECT_FALSE(services.ReportAchievement(bad.identifier, bad.percent, code, text)) << bad.identifier;
        EXPECT_EQ(code, GameServices::kErrorInvalidParameter);
    }
    // Shares outside 0-100 are held to it.
    ASSERT_TRUE(services.ReportAchievement("Repairman", 250.0, code, text));
    ASSERT_EQ(services.LoadAchievements().size(), 1u);
    // 250 is stored as 100, and the call log below shows the held value too, not the one passed
    // in.
    EXPECT_DOUBLE_EQ(services.LoadAchievements()[0].percent, 100.0);
    EXPECT_TRUE(log.Contains("GameCenter.Authenticate refused"));
    EXPECT_TRUE(log.Contains("GameCenter.ReportAchievement Repairman 100.0"));
}

// A database of the first schema version is brought up to date with its
// achievements kept; one of a newer program is refused, not changed.
TEST_F(GameServicesTest, MigratesOlderSchemaAndRefusesNewer)
{
    // The first schema version is written by hand. It has no scores table, so the score reported
    // after Open shows that the migration added one. The row belongs to "G:0001", the account a
    // new GameServices starts with, and is therefore found without SetPlayer.
    const std::string path = Database();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE local_player (id TEXT PRIMARY KEY, alias TEXT NOT NULL, signed_in_at INTEGER NOT "
                     "NULL); CREATE TABLE achievements (player TEXT NOT NULL, identifier TEXT NOT NULL, percent REAL "
                     "NOT NULL, reported_at INTEGER NOT NULL, PRIMARY KEY (player, identifier));"
                     "INSERT INTO achievements VALUES ('G:0001', 'CovertOp', 100, 0); PRAGMA user_version = 1;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    {
        GameServices services(path);
        ASSERT_TRUE(services.Open());
        EXPECT_EQ(services.GetSchemaVersion(), GameServices::kSchemaVersion);
        // The kept achievement can be loaded before anyone signs in.
        ASSERT_EQ(services.LoadAchievements().size(), 1u);
        EXPECT_EQ(services.LoadAchievements()[0].identifier, "CovertOp");
        ASSERT_TRUE(SignIn(services));
        int code = 0;
        std::string text;
        EXPECT_TRUE(services.ReportScore("TessaryVelmo_Campaign", 5, code, text));
    }
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Only the version number is raised; the tables remain those of the current schema, so the
    // number alone causes the refusal.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    GameServices newer(path);
    EXPECT_FALSE(newer.Open());
    EXPECT_TRUE(console_.Contains("newer than this program's " + std::to_string(GameServices::kSchemaVersion)));
    int code = 0;
    std::string text;
    // After a refused Open there is no database to sign in to.
    EXPECT_FALSE(newer.Authenticate(code, text));
}

// Each account of the device keeps its own achievements and scores; another
// account signs the current player out until it signs in itself.
TEST_F(GameServicesTest, EachAccountKeepsItsOwnReportsAndSwitchingSignsOut)
{
    GameServices services(Database());
    ASSERT_TRUE(services.Open());
    int code = 0;
    std::string text;
    ASSERT_TRUE(SignIn(services));
    EXPECT_STREQ(services.GetPlayerId(), "G:0001");
    ASSERT_TRUE(services.ReportScore("TessaryVelmo_Mission2", 700, code, text));

    services.SetPlayer("G:0002");
    EXPECT_FALSE(services.IsAuthenticated());
    // This 900 would beat the first account's 700. It is refused, and the 700 found at the end
    // shows that it reached neither account.
    EXPECT_FALSE(services.ReportScore("TessaryVelmo_Mission2", 900, code, text));
    EXPECT_EQ(code, GameServices::kErrorNotAuthenticated);
    ASSERT_TRUE(SignIn(services));
    ASSERT_TRUE(services.ReportAchievement("Multitasker", 100.0, code, text));
    EXPECT_TRUE(services.LoadScores().empty()) << "the first account's score is not this one's";
    ASSERT_EQ(services.LoadAchievements().size(), 1u);

    // Going back to an earlier account needs a new sign-in as well; its rows were kept meanwhile.
    services.SetPlayer("G:0001");
    ASSERT_TRUE(SignIn(services));
    ASSERT_EQ(services.LoadScores().size(), 1u);
    EXPECT_EQ(services.LoadScores()[0].value, 700);
    EXPECT_TRUE(services.LoadAchievements().empty());
}

// Friends belong to the account that set them and outlive the process; a
// change of account or sign-in is posted after it is made.
TEST_F(GameServicesTest, FriendsAreKeptPerAccountAndPlayerChangesArePosted)
{
    std::vector<std::string> posted;
    // Only the address of owner matters: it identifies the observer when it is removed.
    int owner = 0;
    {
        GameServices services(Database());
        ASSERT_TRUE(services.Open());
        // The empty name matches every notification that services posts. Reading IsAuthenticated
        // inside the callback records the state at the moment of posting, which shows that the
        // change was already made.
        NotificationCenter::Default().AddObserver(&owner, std::string(), &services, [&](const Notification& n) {
            posted.push_back(n.name + (services.IsAuthenticated() ? " in" : " out"));
        });
        // Friends can be set before sign-in, but LoadFriendIds below requires it.
        ASSERT_TRUE(services.SetFriends({{"G:amy", "Amy"}}));
        ASSERT_TRUE(SignIn(services));
        ASSERT_TRUE(SignIn(services));  // no change, nothing posted
        // Switching away from a signed-in player posts two notifications, first the lost sign-in
        // and then the new player. Both find the services already signed out.
        services.SetPlayer("G:0002");
        ASSERT_TRUE(services.SetFriends({{"G:zed", "Zed"}, {"G:amy", "Amy"}}));
        std::vector<std::string> ids;
        int code = 0;
        std::string text;
        EXPECT_FALSE(services.LoadFriendIds(ids, code, text));
        EXPECT_EQ(code, GameServices::kErrorNotAuthenticated);
        // The callback refers to services, so it is removed before services goes out of scope.
        NotificationCenter::Default().RemoveObserver(&owner);
    }
    EXPECT_EQ(posted, (std::vector<std::string>{
                          "GKPlayerAuthenticationDidChangeNotificationName in",
                          "GKPlayerAuthenticationDidChangeNotificationName out",
                          "GKPlayerDidChangeNotificationName out",
                      }));

    GameServices reopened(Database());
    ASSERT_TRUE(reopened.Open());
    // The switch to "G:0002" is not carried over: a new GameServices starts with the first account
    // again.
    ASSERT_TRUE(SignIn(reopened));
    std::vector<std::string> ids;
    int code = 0;
    std::string text;
    ASSERT_TRUE(reopened.LoadFriendIds(ids, code, text));
    EXPECT_EQ(ids, std::vector<std::string>{"G:amy"}) << "the first account's";
    // Players are answered in the order asked for, and unknown ids are left out. Zed is found
    // although only the other account has him as a friend.
    const std::vector<GameServicesPlayer> players = reopened.LoadPlayers({"G:zed", "G:nobody", "G:amy"});
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].alias, "Zed");
    EXPECT_EQ(players[1].alias, "Amy");
}

// A database that does not read is kept beside as ".damaged" with the
// reason and a new one takes its place; the reader says why it has none.
TEST_F(GameServicesTest, ADamagedDatabaseIsKeptBesideAndANewOneMade)
{
    const std::string path = Database();
    // A real database whose pages after the first were overwritten.
    {
        GameServices services(path);
        ASSERT_TRUE(services.Open() && SignIn(services));
        int code = 0;
        std::string text;
        // 200 leaderboards make the file larger than two pages of 4096 bytes, so there is
        // something to overwrite behind the first.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(services.ReportScore("TessaryVelmo_Mission" + std::to_string(i), i, code, text));
    }
    std::string pages = ReadHostFile(path);
    ASSERT_GT(pages.size(), 8192u);
    // Every 97th byte from 4096 on changes, about 42 in each 4096. The start of the file stays
    // intact, so it still looks like a database and the damage shows only when the later pages are
    // examined.
    for (size_t at = 4096; at < pages.size(); at += 97)
        pages[at] = char(0xA5);
    const struct {
        const char* kind;
        std::string bytes;
        const char* reason;
    } kCases[] = {
        {"text", std::string(3000, 'x'), "not a database"},
        {"overwritten pages", pages, "damaged"},
    };
    for (const auto& damaged : kCases) {
        SCOPED_TRACE(damaged.kind);
        // Removes the copy kept by the previous pass, so the one found below must come from this
        // pass. The console is cleared for the same reason.
        std::remove((path + ".damaged").c_str());
        WriteHostFile(path, damaged.bytes);
        console_.Clear();
        {
            // The reader has to come first: the writer's Open below replaces the file.
            GameServices reader(path);
            EXPECT_FALSE(reader.OpenForReading());
            EXPECT_NE(reader.GetOpenError().find(damaged.reason), std::string::npos) << reader.GetOpenError();
        }
        EXPECT_EQ(ReadHostFile(path), damaged.bytes) << "a reader leaves it as it is";

        GameServices services(path);
        ASSERT_TRUE(services.Open());
        EXPECT_EQ(ReadHostFile(path + ".damaged"), damaged.bytes);
        EXPECT_TRUE(console_.Contains("it is kept as " + path + ".damaged and a new one is made"))
            << console_.Matching("GameServices");
        ASSERT_TRUE(SignIn(services));
        int code = 0;
        std::string text;
        EXPECT_TRUE(services.ReportAchievement("Multitasker", 100.0, code, text)) << text;
        // The new database starts empty, so it holds just this one achievement.
        EXPECT_EQ(services.LoadAchievements().size(), 1u);
    }
    std::remove(path.c_str());
    GameServices none(path);
    // Opening for reading does not create a missing file.
    EXPECT_FALSE(none.OpenForReading());
    EXPECT_NE(none.GetOpenError().find("there is no such file"), std::string::npos) << none.GetOpenError();
}

// A report that meets another process's write waits for it as long as it
// takes (past the few seconds a database's own wait would give) and is kept.
TEST_F(GameServicesTest, AReportWaitsForAnotherProcesssWriteAsLongAsItTakes)
{
    const std::string path = Database();
    GameServices services(path);
    ASSERT_TRUE(services.Open() && SignIn(services));
    std::mutex lock;
    std::condition_variable waited;
    double longest = 0.0;
    // Receives the seconds waited so far. The lock guards longest, which the main thread reads in
    // its wait below.
    services.SetWaitObserver([&](double seconds) {
        std::lock_guard<std::mutex> guard(lock);
        longest = seconds;
        waited.notify_all();
    });

    // A second connection takes the part of the other process, since SQLite's locks hold between
    // connections too. BEGIN IMMEDIATE takes the write lock at once and keeps it until COMMIT.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO scores (player, leaderboard, value, reported_at)"
                           " VALUES ('G:0001', 'TessaryVelmo_Other', 7, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    bool reported = false;
    std::string text;
    // The report blocks until the lock is free, so it needs its own thread while this one holds
    // the transaction open.
    std::thread report([&] {
        int code = 0;
        reported = services.ReportAchievement("MasterBomber", 60.0, code, text);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // COMMIT is held back until the report has waited half a second past the long-wait limit.
        // The predicate also covers notifications sent before this wait began.
        waited.wait(guard, [&] { return longest > GameServices::kLongWaitSeconds + 0.5; });
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // reported and text are written by the other thread and may be read only after the join.
    report.join();
    EXPECT_TRUE(reported) << text;
    const auto achievements = services.LoadAchievements();
    ASSERT_EQ(achievements.size(), 1u);
    EXPECT_DOUBLE_EQ(achievements[0].percent, 60.0);
    EXPECT_EQ(services.LoadScores().size(), 1u) << "the other process's write is kept too";
    EXPECT_TRUE(console_.Contains("waiting for another process's write to " + path));
}
