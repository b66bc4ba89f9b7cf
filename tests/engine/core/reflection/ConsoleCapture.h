#pragma once
// Collects the console's error lines for the duration of a test. Error prints
// wait for the sink, so a line is here as soon as the call that logged it
// returns.

#include "core/base/GameConsole.h"

#include <string>
#include <vector>

class ConsoleCapture {
public:
    ConsoleCapture()
    {
        gConsole.Close();
        ConsoleOutput output;
        output.stream = nullptr;
        output.capture = &Capture;
        output.captureContext = this;
        gConsole.Start(output);
    }
    ~ConsoleCapture() { gConsole.Close(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& Lines()
    {
        gConsole.Flush();
        return lines_;
    }
    bool Contains(const std::string& part)
    {
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        gConsole.Flush();
        lines_.clear();
    }

private:
    static void Capture(void* context, int, int, const char* text)
    {
        static_cast<ConsoleCapture*>(context)->lines_.push_back(text);
    }

    std::vector<std::string> lines_;
};
