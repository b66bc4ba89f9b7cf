// Two games on one documents folder: two processes (reliability_profile_child)
// log the same profile in, then store level results and counters in turn
// with each other. Whatever the order of their stores, every result and the
// highest value of every counter are in the profile afterwards.

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RELIABILITY_PROFILE_CHILD
#error "RELIABILITY_PROFILE_CHILD names the helper program"
#endif

extern char** environ;

namespace {

// A child with its standard input and output on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), RELIABILITY_PROFILE_CHILD);
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = fdopen(out[0], "r");
    }
    ~Child()
    {
        Finish();
        if (output_)
            std::fclose(output_);
    }

    // The next line it prints; empty at its end.
    std::string ReadLine()
    {
        char line[512];
        return output_ && std::fgets(line, sizeof(line), output_) ? std::string(line) : std::string();
    }
    void Tell(const std::string& line)
    {
        if (input_ >= 0)
            (void)!write(input_, line.data(), line.size());
    }
    std::string ReadRest()
    {
        std::string rest;
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            rest += line;
        return rest;
    }
    // The exit status (-1 when it did not exit).
    int Finish()
    {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    int status_ = -1;
};

}  // namespace

TEST(ConcurrentProfileTest, TwoGamesOnOneDocumentsFolderKeepEveryResultOfBoth)
{
    testsupport::ScratchFolder documents;
    constexpr int kLevels = 12;
    Child first({"store", documents.Path(), "A", std::to_string(kLevels)});
    Child second({"store", documents.Path(), "B", std::to_string(kLevels)});
    // Both have read the (empty) profile before either stores anything.
    ASSERT_EQ(first.ReadLine(), "ready\n");
    ASSERT_EQ(second.ReadLine(), "ready\n");
    first.Tell("go\n");
    second.Tell("go\n");
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);

    Child list({"list", documents.Path()});
    std::istringstream lines(list.ReadRest());
    EXPECT_EQ(list.Finish(), 0);
    std::set<std::string> found;
    for (std::string line; std::getline(lines, line);)
        found.insert(line);
    std::set<std::string> expected;
    for (const char* prefix : {"A", "B"}) {
        for (int level = 1; level <= kLevels; ++level) {
            char line[64];
            std::snprintf(line, sizeof(line), "score %s%02d %d done", prefix, level, level * 10);
            expected.insert(line);
        }
        expected.insert("stat " + std::string(prefix) + "Wins " + std::to_string(kLevels));
    }
    EXPECT_EQ(found, expected);
    // Nothing of either game's writes (a temporary) is left beside the sections and their locks.
    const std::regex kept("(progress|results|stats|achievements)(\\.alt|\\.lock)?");
    for (const auto& entry : std::filesystem::directory_iterator(documents / "iPhoneDefUser"))
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), kept)) << entry.path();
}
