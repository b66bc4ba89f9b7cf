// Crash safety of the saves: the settings file, the saved game and a
// profile section survive a crash or a failed system call at any point of a
// save. A helper program (reliability_save_child) performs the save of new
// content over old content, and the tracer (SyscallTracer.h) either kills it
// at the n-th file-changing call of the save or makes that call fail, for
// every n. Afterwards the game's own loader must find the old content - or
// the new one, once the call that commits the save (the rename of the
// finished temporary over the file) has run. Never nothing, never a mix.

#include "SaveScenarios.h"
#include "SyscallTracer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef RELIABILITY_SAVE_CHILD
#error "RELIABILITY_SAVE_CHILD names the helper program"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kOldVariant = 1;
constexpr int kNewVariant = 2;

using Snapshot = std::map<std::string, std::string>;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

const char* Describe(const std::optional<std::string>& loaded, SaveKind kind)
{
    if (!loaded)
        return "nothing";
    if (*loaded == ExpectedContent(kind, kOldVariant))
        return "the old content";
    if (*loaded == ExpectedContent(kind, kNewVariant))
        return "the new content";
    return "something else";
}

}  // namespace

// Test names and failure messages show the kind by name.
void PrintTo(SaveKind kind, std::ostream* out)
{
    *out << SaveKindName(kind);
}

namespace {

class SaveFaultInjectionTest : public ::testing::TestWithParam<SaveKind> {
protected:
    void SetUp() override
    {
        if (!SyscallTracer::Supported())
            GTEST_SKIP() << "system calls can be traced only on Linux x86-64";
        folder_ = fs::temp_directory_path() /
                  ("tessary-reliability-" + std::to_string(getpid()) + "-" + SaveKindName(GetParam()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<std::string> ChildArguments(int variant) const
    {
        return {RELIABILITY_SAVE_CHILD, SaveKindName(GetParam()), folder_.string(), std::to_string(variant)};
    }
    // Runs one save without tracing; true when it reported success.
    bool SaveUntraced(int variant) const
    {
        std::string command;
        for (const std::string& argument : ChildArguments(variant))
            command += "'" + argument + "' ";
        return std::system(command.c_str()) == 0;
    }
    std::optional<std::string> Load() const { return LoadSaved(GetParam(), folder_.string()); }

    Snapshot Take() const
    {
        Snapshot snapshot;
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            if (entry.is_regular_file())
                snapshot[fs::relative(entry.path(), folder_).string()] = ReadWhole(entry.path());
        return snapshot;
    }
    // The folder holds exactly the snapshot again (stray temporaries go).
    void Restore(const Snapshot& snapshot) const
    {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& [name, bytes] : snapshot) {
            fs::create_directories((folder_ / name).parent_path());
            std::ofstream file(folder_ / name, std::ios::binary);
            file << bytes;
        }
    }

    // The old content on disk (saved twice, so a profile's pair holds two
    // copies of it), and the calls a save of the new content makes.
    void Prepare(Snapshot& old, TracedRun& counted)
    {
        ASSERT_TRUE(SaveUntraced(kOldVariant));
        ASSERT_TRUE(SaveUntraced(kOldVariant));
        ASSERT_EQ(Load(), ExpectedContent(GetParam(), kOldVariant));
        old = Take();
        counted = SyscallTracer::Run(ChildArguments(kNewVariant), SyscallTracer::Fault::NONE, -1);
        ASSERT_TRUE(counted.failure.empty()) << counted.failure;
        ASSERT_TRUE(counted.started && counted.finished);
        ASSERT_EQ(counted.exitCode, 0);
        ASSERT_GT(counted.fileCalls, 0);
        ASSERT_EQ(Load(), ExpectedContent(GetParam(), kNewVariant));
    }

    // Index of the call that commits the save: the last rename.
    static int CommitIndex(const TracedRun& counted)
    {
        int index = -1;
        for (int i = 0; i < int(counted.callNumbers.size()); ++i)
            if (SyscallTracer::IsRename(counted.callNumbers[size_t(i)]))
                index = i;
        return index;
    }

    fs::path folder_;
};

TEST_P(SaveFaultInjectionTest, KilledAtAnyFileCallLeavesTheOldContentUntilTheCommit)
{
    Snapshot old;
    TracedRun counted;
    Prepare(old, counted);
    if (HasFatalFailure())
        return;
    const int commit = CommitIndex(counted);
    ASSERT_GE(commit, 0) << "the save commits without a rename";
    const SaveKind kind = GetParam();

    for (int n = 0; n < counted.fileCalls; ++n) {
        Restore(old);
        const TracedRun run = SyscallTracer::Run(ChildArguments(kNewVariant), SyscallTracer::Fault::KILL, n);
        ASSERT_TRUE(run.killed) << "call " << n;
        const char* call = SyscallTracer::CallName(counted.callNumbers[size_t(n)]);
        const std::optional<std::string> loaded = Load();
        if (kind == SaveKind::PROFILE) {
            // A store replaces the older copy of the pair; the newer one
            // stands whatever happens to the other, so a torn store loads
            // the old content, a finished one the new.
            EXPECT_TRUE(loaded == ExpectedContent(kind, kOldVariant) || loaded == ExpectedContent(kind, kNewVariant))
                << "killed at call " << n << " (" << call << ") of " << counted.fileCalls << ": loads "
                << Describe(loaded, kind);
            continue;
        }
        // A kill at the entry of the commit itself leaves the old file.
        const int expected = n <= commit ? kOldVariant : kNewVariant;
        EXPECT_EQ(loaded, ExpectedContent(kind, expected)) << "killed at call " << n << " (" << call << ") of "
                                                           << counted.fileCalls << ": loads " << Describe(loaded, kind);
    }
}

TEST_P(SaveFaultInjectionTest, FailedFileCallKeepsTheOldContentOrReportsTheNew)
{
    Snapshot old;
    TracedRun counted;
    Prepare(old, counted);
    if (HasFatalFailure())
        return;
    const SaveKind kind = GetParam();

    for (int n = 0; n < counted.fileCalls; ++n) {
        Restore(old);
        const TracedRun run = SyscallTracer::Run(ChildArguments(kNewVariant), SyscallTracer::Fault::FAIL, n);
        ASSERT_TRUE(run.injected && run.finished) << "call " << n;
        const char* call = SyscallTracer::CallName(counted.callNumbers[size_t(n)]);
        const std::optional<std::string> loaded = Load();
        if (kind == SaveKind::PROFILE) {
            // Profile stores run as jobs and report nothing back: either
            // content may stand, but one of them must.
            EXPECT_TRUE(loaded == ExpectedContent(kind, kOldVariant) || loaded == ExpectedContent(kind, kNewVariant))
                << "call " << n << " (" << call << ") failed: loads " << Describe(loaded, kind);
            continue;
        }
        // A save that reports success has stored the new content; one that
        // reports failure has left the old content.
        const int expected = run.exitCode == 0 ? kNewVariant : kOldVariant;
        EXPECT_EQ(loaded, ExpectedContent(kind, expected))
            << "call " << n << " (" << call << ") failed, the save " << (run.exitCode == 0 ? "succeeded" : "failed")
            << ": loads " << Describe(loaded, kind);
    }
    // Nothing is left behind that stops the next save.
    Restore(old);
    ASSERT_TRUE(SaveUntraced(kNewVariant));
    EXPECT_EQ(Load(), ExpectedContent(kind, kNewVariant));
}

std::string KindTestName(const ::testing::TestParamInfo<SaveKind>& param)
{
    switch (param.param) {
    case SaveKind::SETTINGS: return "Settings";
    case SaveKind::SAVED_GAME: return "SavedGame";
    case SaveKind::PROFILE: return "ProfileSection";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveFaultInjectionTest,
                         ::testing::Values(SaveKind::SETTINGS, SaveKind::SAVED_GAME, SaveKind::PROFILE), KindTestName);

}  // namespace
