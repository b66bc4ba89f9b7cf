#pragma once
// Runs of the game itself for the benchmarks that time or count whole frames:
// a scratch player who has accepted the terms (so a run goes straight into
// the game, not the age gate), and one run of the game as a child process.
// The benchmark's thread.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gamerun {

// A new folder under /tmp whose "documents" hold an accepted terms state,
// written by acceptTermsScript; empty when either step failed.
inline std::string MakeAcceptedScratch(const char* acceptTermsScript)
{
    char pattern[] = "/tmp/tessary-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::string scratch = pattern;
    const std::string accept = std::string("bash '") + acceptTermsScript + "' '" + scratch + "/documents'";
    return std::system(accept.c_str()) == 0 ? scratch : std::string();
}

// Runs game with these arguments (its path first), standard output to
// /dev/null and standard error to errorPath (/dev/null when empty); the
// run's wall time in seconds, or -1 when it did not exit with 0.
inline double RunGame(const std::vector<std::string>& arguments, const std::string& errorPath = {})
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int error = errorPath.empty() ? null : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 1);
        dup2(error, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace gamerun
