#pragma once
// Runs a program under ptrace and injects one fault into its file system
// calls: the program is killed (SIGKILL) at the entry of the n-th call that
// can change files, or that call fails with an error instead of running.
//
// Only the calls made between the program's two marker stops count (it
// raises SIGSTOP right before and right after the operation under test;
// RELIABILITY_SAVE_MARKERS=1 is set for it). Every thread is traced, so a
// save that runs on a service thread is covered too. The calls that count:
// open, creat, write and its vector and positioned forms, fsync, fdatasync,
// fchmod, ftruncate, close, rename, link, unlink, mkdir (and their "at"
// forms) - those on descriptors only when the descriptor is a file or folder
// (the sanitizer runtimes write into pipes of their own).
//
// Linux on x86-64 only (failing a call rewrites registers); Supported()
// tells whether this build can trace.

#include <string>
#include <vector>

struct TracedRun {
    bool started = false;           // the program ran and reached its first marker
    bool finished = false;          // it reached its second marker (no kill happened before)
    bool killed = false;            // the fault was a kill, and it happened
    bool injected = false;          // the fault was a failed call, and it happened
    int exitCode = -1;              // when it exited by itself
    int fileCalls = 0;              // file-changing calls seen between the markers
    std::vector<long> callNumbers;  // their system call numbers, in order
    std::string failure;            // what went wrong with the tracing itself
};

class SyscallTracer {
public:
    enum class Fault { NONE, KILL, FAIL };

    static bool Supported();

    // Runs argv[0] with argv. With Fault::NONE the program runs to the end
    // and the calls are only counted; otherwise fault hits call number
    // faultAt (0-based) of the counted calls. A failed call returns the
    // error a full disk gives (ENOSPC) for calls that allocate space and an
    // I/O error (EIO) for the others.
    static TracedRun Run(const std::vector<std::string>& argv, Fault fault, int faultAt);

    // A readable name of a system call number (for messages).
    static const char* CallName(long number);
    static bool IsRename(long number);
};
