#include "game/gameplay/BattleEventLog.h"

#include "core/base/GameConsole.h"
#include "core/math/Vector.h"

#include <cstdarg>

BattleEventLog gBattleEventLog;

BattleEventLog::~BattleEventLog()
{
    Close();
}

bool BattleEventLog::OpenFile(const char* path)
{
    Close();
    file_ = path ? std::fopen(path, "w") : nullptr;
    if (!file_) {
        gConsole.PrintErrorf(0, "BattleEventLog: cannot write %s", path ? path : "(no file)");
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
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    memory_ = nullptr;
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
    if (body > 0)
        length += body < int(sizeof(line)) - length - 1 ? body : int(sizeof(line)) - length - 2;
    line[length++] = '\n';
    line[length] = '\0';
    if (file_) {
        std::fputs(line, file_);
        std::fflush(file_);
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
