/*
 * Writes numbered event lines to a file or appends them to a caller's string. Opening either sink
 * closes the previous one and restarts the step count. Every file line is flushed at once, and the
 * first failure ends writing while later lines are still counted as lost.
 */
#include "game/gameplay/BattleEventLog.h"

#include "core/base/GameConsole.h"
#include "core/math/Vector.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BattleEventLog gBattleEventLog;

BattleEventLog::~BattleEventLog()
{
    Close();
}

bool BattleEventLog::OpenFile(const char* path, std::string* reason)
{
    Close();
    lostLines_ = 0;
    writeError_ = 0;
    failed_ = false;
    std::string why;
    // Opened without waiting (a FIFO would block until read) and without
    // emptying: only a regular file is emptied and written.
    const int fd = path ? open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644) : -1;
    struct stat info {};
    if (fd < 0) {
        why = path ? std::strerror(errno) : "no file given";
    } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "it is not a regular file (a folder, device or FIFO); it is not written";
    } else if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
        // Clearing the flags with F_SETFL removes O_NONBLOCK, which was needed only for the open
        // itself.
        why = std::strerror(errno);
    } else {
        file_ = fdopen(fd, "w");
        if (!file_)
            why = std::strerror(errno);
    }
    if (!file_) {
        // The descriptor is still owned here, because fdopen takes it over only when it succeeds.
        if (fd >= 0)
            close(fd);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "BattleEventLog: cannot write %s: %s", path ? path : "(no file)",
                             why.c_str());
        if (reason)
            *reason = why;
        return false;
    }
    step_ = 0;
    return true;
}

void BattleEventLog::OpenMemory(std::string* sink)
{
    Close();
    memory_ = sink;
    step_ = 0;
}

void BattleEventLog::Close()
{
    // fclose runs even after an earlier failure; only the counting is skipped then. It flushes
    // buffered data, so it can fail as a write does.
    if (file_ && std::fclose(file_) != 0 && !failed_)
        LoseLine();
    file_ = nullptr;
    memory_ = nullptr;
}

void BattleEventLog::LoseLine()
{
    // Only the first failure's errno is kept, with EIO standing in when none was set.
    if (!failed_)
        writeError_ = errno != 0 ? errno : EIO;
    failed_ = true;
    ++lostLines_;
}

void BattleEventLog::Record(const char* format, ...)
{
    if (!IsOpen())
        return;
    char line[512];
    int length = std::snprintf(line, sizeof(line), "%u ", step_);
    va_list arguments;
    va_start(arguments, format);
    const int body = std::vsnprintf(line + length, sizeof(line) - size_t(length) - 1, format, arguments);
    va_end(arguments);
    // vsnprintf returns the untruncated length, so it is capped at what fitted. With the prefix "7
    // " (2 characters) at most 508 of the body are kept, putting the newline at index 510 and the
    // terminator at 511.
    if (body > 0)
        length += body < int(sizeof(line)) - length - 1 ? body : int(sizeof(line)) - length - 2;
    line[length++] = '\n';
    line[length] = '\0';
    if (file_) {
        // Cleared so that LoseLine does not pick up an errno left by some earlier call.
        errno = 0;
        if (failed_ || std::fputs(line, file_) < 0 || std::fflush(file_) != 0)
            LoseLine();
    }
    if (memory_)
        memory_->append(line);
}

std::string BattleEventLog::FormatPosition(const Vector& position)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.1f,%.1f,%.1f", double(position.x), double(position.y), double(position.z));
    return text;
}
