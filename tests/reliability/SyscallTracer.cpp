#include "SyscallTracer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#if defined(__linux__) && defined(__x86_64__)
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#define RELIABILITY_CAN_TRACE 1
#else
#define RELIABILITY_CAN_TRACE 0
#endif

#if RELIABILITY_CAN_TRACE

namespace {

struct CallName {
    long number;
    const char* name;
};

const CallName kFileCalls[] = {
    {SYS_open, "open"},     {SYS_openat, "openat"},       {SYS_creat, "creat"},       {SYS_write, "write"},
    {SYS_writev, "writev"}, {SYS_pwrite64, "pwrite64"},   {SYS_pwritev, "pwritev"},   {SYS_pwritev2, "pwritev2"},
    {SYS_fsync, "fsync"},   {SYS_fdatasync, "fdatasync"}, {SYS_fchmod, "fchmod"},     {SYS_ftruncate, "ftruncate"},
    {SYS_close, "close"},   {SYS_rename, "rename"},       {SYS_renameat, "renameat"}, {SYS_renameat2, "renameat2"},
    {SYS_link, "link"},     {SYS_linkat, "linkat"},       {SYS_unlink, "unlink"},     {SYS_unlinkat, "unlinkat"},
    {SYS_mkdir, "mkdir"},   {SYS_mkdirat, "mkdirat"},
};

bool IsFileCall(long number)
{
    for (const CallName& call : kFileCalls)
        if (call.number == number)
            return true;
    return false;
}

// Calls whose first argument is a file descriptor.
bool TakesDescriptor(long number)
{
    switch (number) {
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_fchmod:
    case SYS_ftruncate:
    case SYS_close: return true;
    default: return false;
    }
}

// True when the descriptor of the traced process names a file or folder.
// Writes to pipes and devices do not count: the sanitizer runtimes probe
// memory by writing into a pipe of their own.
bool IsFileDescriptor(pid_t pid, unsigned long long descriptor)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/%d/fd/%llu", int(pid), descriptor);
    char target[256];
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = 0;
    return target[0] == '/' && std::strncmp(target, "/dev/", 5) != 0;
}

// The error a failed call answers: a full disk for calls that need space,
// an I/O error for the others.
int InjectedError(long number)
{
    switch (number) {
    case SYS_open:
    case SYS_openat:
    case SYS_creat:
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_link:
    case SYS_linkat:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2: return ENOSPC;
    default: return EIO;
    }
}

// Per traced thread: the error of the call it is in when that call was made
// to fail, else 0.
struct ThreadState {
    int failing = 0;
};

}  // namespace

bool SyscallTracer::Supported()
{
    return true;
}

const char* SyscallTracer::CallName(long number)
{
    for (const ::CallName& call : kFileCalls)
        if (call.number == number)
            return call.name;
    return "?";
}

bool SyscallTracer::IsRename(long number)
{
    return number == SYS_rename || number == SYS_renameat || number == SYS_renameat2;
}

TracedRun SyscallTracer::Run(const std::vector<std::string>& argv, Fault fault, int faultAt)
{
    TracedRun run;
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        run.failure = std::string("fork: ") + std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(120);
        setenv("RELIABILITY_SAVE_MARKERS", "1", 1);
        // LeakSanitizer cannot run in a traced process (its exit check stops
        // the threads with ptrace itself); untraced runs still check leaks.
        std::string asanOptions = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        asanOptions += asanOptions.empty() ? "detect_leaks=0" : ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        execv(arguments[0], arguments.data());
        _exit(121);
    }

    std::map<pid_t, ThreadState> threads;
    int markers = 0;
    bool optionsSet = false;
    for (;;) {
        int status = 0;
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            break;  // ECHILD: every traced thread is gone
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == pid && WIFEXITED(status))
                run.exitCode = WEXITSTATUS(status);
            threads.erase(tid);
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int deliver = 0;
        if (!optionsSet && tid == pid && signal == SIGTRAP) {
            // The stop after exec: from here on every thread is traced.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
            optionsSet = true;
            threads[pid];
        } else if (signal == (SIGTRAP | 0x80)) {
            ThreadState& thread = threads[tid];
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof(info)), &info);
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                const long number = long(info.entry.nr);
                if (markers == 1 && IsFileCall(number) &&
                    (!TakesDescriptor(number) || IsFileDescriptor(pid, info.entry.args[0]))) {
                    const int index = run.fileCalls++;
                    run.callNumbers.push_back(number);
                    if (index == faultAt && fault == Fault::KILL) {
                        kill(pid, SIGKILL);
                        run.killed = true;
                        continue;  // no restart: the kill ends every thread
                    }
                    if (index == faultAt && fault == Fault::FAIL) {
                        // An invalid number makes the kernel skip the call;
                        // its result is set at the exit stop.
                        user_regs_struct registers{};
                        ptrace(PTRACE_GETREGS, tid, nullptr, &registers);
                        registers.orig_rax = ~0ull;
                        ptrace(PTRACE_SETREGS, tid, nullptr, &registers);
                        thread.failing = InjectedError(number);
                        run.injected = true;
                    }
                }
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && thread.failing) {
                user_regs_struct registers{};
                ptrace(PTRACE_GETREGS, tid, nullptr, &registers);
                registers.rax = static_cast<unsigned long long>(-static_cast<long long>(thread.failing));
                ptrace(PTRACE_SETREGS, tid, nullptr, &registers);
                thread.failing = 0;
            }
        } else if (signal == SIGTRAP && event != 0) {
            // A clone event: the new thread reports its own first stop.
        } else if (signal == SIGSTOP && tid == pid && threads.count(pid)) {
            // The program's markers (raised on its main thread).
            ++markers;
            if (markers == 1)
                run.started = true;
            if (markers == 2)
                run.finished = true;
        } else if (signal == SIGSTOP && !threads.count(tid)) {
            threads[tid];  // a new thread's first stop
        } else {
            deliver = signal;
        }
        ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(long(deliver)));
    }
    if (!optionsSet)
        run.failure = "the program never stopped after exec (is ptrace allowed?)";
    return run;
}

#else

bool SyscallTracer::Supported()
{
    return false;
}

const char* SyscallTracer::CallName(long)
{
    return "?";
}

bool SyscallTracer::IsRename(long)
{
    return false;
}

TracedRun SyscallTracer::Run(const std::vector<std::string>&, Fault, int)
{
    TracedRun run;
    run.failure = "tracing needs Linux on x86-64";
    return run;
}

#endif
