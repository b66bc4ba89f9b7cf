/*
 * Turns print calls into log lines and hands them to a sink thread that does the writing. The
 * print methods format the text and go through PostLine, which adds frame information, to PostRaw,
 * which queues one message; HandleMessage unpacks it on the sink thread for the capture callback,
 * stream and file. Before Start succeeds and after Close, printing does nothing. The loss counters
 * are atomics that the sink updates and GetOutputFailures reads.
 */
#include "core/base/GameConsole.h"

#include "core/base/ConsoleSink.h"

#include <cerrno>
#include <cstring>
#include <mutex>

GameConsole gConsole;

namespace {

const char* SeverityPrefix(int severity)
{
    switch (severity) {
    case SEVERITY_WARNING: return "Warning: ";
    case SEVERITY_ERROR: return "Error: ";
    default: return "";
    }
}

}  // namespace

// --- sink --------------------------------------------------------------------

ConsoleSink::ConsoleSink(const ConsoleOutput& output, GameConsole& owner)
    : CommandThread("Console", 65536, true, -1), output_(output), owner_(owner)
{
    // Append mode keeps what the file already holds. If the open fails, file_ stays null and file
    // output is skipped.
    if (output_.filePath)
        file_ = std::fopen(output_.filePath, "a");
}

ConsoleSink::~ConsoleSink()
{
    if (file_)
        std::fclose(file_);
}

// Message 6: u8 severity, u8 channel, text and suffix, terminator.
bool ConsoleSink::HandleMessage(uint32_t id, CommandQueue& reader)
{
    if (id != GameConsole::kLineMessage)
        return true;
    uint8_t severity = 0;
    uint8_t channel = 0;
    if (!reader.ReadValue(severity) || !reader.ReadValue(channel))
        return true;
    const uint32_t length = reader.UnreadBytes();
    const char* text = static_cast<const char*>(reader.SkipRead(length));
    // The text is used as a C string below, so a message without its terminator is dropped.
    if (!text || length == 0 || text[length - 1] != 0)
        return true;
    // The capture callback gets every severity, without prefix; minimumSeverity filters the stream
    // alone, not the file.
    if (output_.capture)
        output_.capture(output_.captureContext, severity, channel, text);
    if (severity >= output_.minimumSeverity && output_.stream) {
        // The first failure latches streamFailed_, so later lines are counted as lost without
        // another write, and streamError_ keeps the first error code.
        if (streamFailed_ || !WriteLine(output_.stream, "", SeverityPrefix(severity), text)) {
            if (!streamFailed_)
                owner_.streamError_.store(errno);
            streamFailed_ = true;
            owner_.streamLinesLost_.fetch_add(1);
        }
    }
    if (file_) {
        char head[16];
        // Channel comes before severity, so channel 4 with severity 2 gives "[4:2] ".
        std::snprintf(head, sizeof(head), "[%d:%d] ", channel, severity);
        if (fileFailed_ || !WriteLine(file_, head, SeverityPrefix(severity), text)) {
            if (!fileFailed_)
                owner_.fileError_.store(errno);
            fileFailed_ = true;
            owner_.fileLinesLost_.fetch_add(1);
        }
    }
    return true;
}

bool ConsoleSink::WriteLine(FILE* out, const char* head, const char* prefix, const char* text)
{
    // Cleared so that a stale code from an earlier call is not reported as this line's error; a
    // failure that sets no code is reported as EIO.
    errno = 0;
    const bool written = std::fputs(head, out) >= 0 && std::fputs(prefix, out) >= 0 && std::fputs(text, out) >= 0 &&
                         std::fputc('\n', out) != EOF;
    const bool flushed = std::fflush(out) == 0;
    if (written && flushed && !std::ferror(out))
        return true;
    if (errno == 0)
        errno = EIO;
    return false;
}

// --- console -----------------------------------------------------------------

void GameConsole::Start(const ConsoleOutput& output)
{
    if (sink_)
        return;
    // Reset before the thread exists, so no count from the new sink can be wiped.
    streamLinesLost_.store(0);
    streamError_.store(0);
    fileLinesLost_.store(0);
    fileError_.store(0);
    auto* sink = new ConsoleSink(output, *this);
    if (!sink->Start()) {
        delete sink;
        return;
    }
    sink_ = sink;
}

void GameConsole::Close()
{
    ConsoleSink* sink = sink_;
    if (!sink)
        return;
    // The order matters: waiting lines are written first, then sink_ is cleared under the lock so
    // that no PostLine is still using the sink, and only then is it stopped and deleted.
    sink->Sync();
    {
        std::lock_guard guard(lock_);
        sink_ = nullptr;
    }
    sink->Stop();
    delete sink;
}

void GameConsole::Flush()
{
    if (sink_)
        sink_->Sync();
}

ConsoleOutputFailures GameConsole::GetOutputFailures() const
{
    ConsoleOutputFailures failures;
    failures.streamLines = streamLinesLost_.load();
    failures.streamError = streamError_.load();
    failures.fileLines = fileLinesLost_.load();
    failures.fileError = fileError_.load();
    return failures;
}

void GameConsole::CallHook(int severity, int channel, const char* text)
{
    // Runs after PostLine has returned, and gets the text without the frame suffix.
    if (channel == 4 && errorHook_)
        errorHook_(severity, channel, text);
}

// Posts one line with the frame suffix rules of channels 4 and 7.
void GameConsole::SetLineHook(LineHook hook)
{
    // PostLine calls the hook under this same lock, so the hook cannot be swapped while another
    // thread is in the middle of a line.
    std::lock_guard guard(lock_);
    lineHook_ = hook;
}

void GameConsole::PostLine(int severity, int channel, const char* text)
{
    std::lock_guard guard(lock_);
    // Tested again under the lock, because Close may have cleared sink_ since the caller's own
    // test.
    if (!sink_)
        return;
    if (lineHook_)
        lineHook_(severity, channel, text);
    char suffix[48] = "";
    if ((channel == 4 || channel == 7) && logFrameInfo_ != LOGFRAMEINFO_DISABLED) {
        // Without a counter callback both stay 0.
        int ticks = 0;
        int frames = 0;
        if (frameCounters_)
            frameCounters_(ticks, frames);
        if (logFrameInfo_ == LOGFRAMEINFO_APPEND) {
            std::snprintf(suffix, sizeof(suffix), " [frame: %d/%d]", ticks, frames);
        } else if (logFrameInfo_ == LOGFRAMEINFO_WHEN_CHANGED &&
                   (ticks != sink_->lastTickCounter_ || frames != sink_->lastFrameCounter_)) {
            sink_->lastTickCounter_ = ticks;
            sink_->lastFrameCounter_ = frames;
            char frameLine[48];
            std::snprintf(frameLine, sizeof(frameLine), "[frame: %d/%d]", ticks, frames);
            PostRaw(severity, channel, frameLine, "");
        }
    }
    PostRaw(severity, channel, text, suffix);
}

void GameConsole::PostRaw(int severity, int channel, const char* text, const char* suffix)
{
    // A line logged while this thread is already posting (a stall report of
    // the sink's own full queue) is dropped rather than posted recursively.
    static thread_local bool posting = false;
    if (posting)
        return;
    posting = true;
    const size_t suffixLength = std::strlen(suffix);
    size_t textLength = std::strlen(text);
    // An overlong line loses the end of its text, never its suffix.
    if (textLength + suffixLength > size_t(kMaxLineCharacters))
        textLength = size_t(kMaxLineCharacters) - suffixLength;
    // The 3 covers the severity byte, the channel byte and the terminator: 10 characters of text
    // and a suffix of 15 make 28. It must match the writes below, since HandleMessage takes the
    // rest of the message as text.
    const uint32_t payload = uint32_t(textLength + suffixLength + 3);
    if (!sink_->BeginMessage(kLineMessage, payload)) {
        // Left set, the flag would silence this thread for good.
        posting = false;
        return;
    }
    CommandQueue& queue = sink_->Queue();
    queue.WriteValue(uint8_t(severity));
    queue.WriteValue(uint8_t(channel));
    queue.Write(text, uint32_t(textLength));
    queue.Write(suffix, uint32_t(suffixLength));
    queue.WriteValue(char(0));
    sink_->EndMessage();
    posting = false;
}

void GameConsole::VPost(int severity, int channel, int bufferSize, const char* format, va_list arguments)
{
    // bufferSize must not exceed this array; a limit of 4096 keeps at most 4095 characters.
    char buffer[8192];
    std::vsnprintf(buffer, size_t(bufferSize), format, arguments);
    PostLine(severity, channel, buffer);
    CallHook(severity, channel, buffer);
}

void GameConsole::Printf(int severity, int channel, const char* format, ...)
{
    if (!format || !sink_)
        return;
    va_list arguments;
    va_start(arguments, format);
    VPost(severity, channel, 8192, format, arguments);
    va_end(arguments);
}

void GameConsole::PrintErrorf(int channel, const char* format, ...)
{
    if (!format || !sink_)
        return;
    va_list arguments;
    va_start(arguments, format);
    VPost(SEVERITY_ERROR, channel, 4096, format, arguments);
    va_end(arguments);
    // Waits for the sink, so the error is written before the caller goes on; warnings and plain
    // lines do not wait.
    Flush();
}

void GameConsole::PrintWarningf(int channel, const char* format, ...)
{
    if (!format || !sink_)
        return;
    va_list arguments;
    va_start(arguments, format);
    VPost(SEVERITY_WARNING, channel, 4096, format, arguments);
    va_end(arguments);
}

void GameConsole::PrintErrorText(int channel, const char* text)
{
    if (!text || !sink_)
        return;
    // The text is not a format string, so percent signs come out as they are. Unlike PrintError,
    // this does not wait for the sink.
    PostLine(SEVERITY_ERROR, channel, text);
    CallHook(SEVERITY_ERROR, channel, text);
}

void GameConsole::Print(const char* text)
{
    if (!text || !sink_)
        return;
    PostLine(SEVERITY_PRINT, 4, text);
    CallHook(SEVERITY_PRINT, 4, text);
}

void GameConsole::PrintWarning(const char* text)
{
    if (!text || !sink_)
        return;
    PostLine(SEVERITY_WARNING, 4, text);
    CallHook(SEVERITY_WARNING, 4, text);
}

void GameConsole::PrintError(const char* text)
{
    if (!text || !sink_)
        return;
    PostLine(SEVERITY_ERROR, 4, text);
    CallHook(SEVERITY_ERROR, 4, text);
    Flush();
}

bool GameConsole::GetInputLine(char*, int)
{
    // No input source is read and the buffer is left untouched.
    return false;
}
