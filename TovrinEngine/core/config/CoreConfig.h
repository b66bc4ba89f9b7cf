#pragma once
// The lowest layer of the user settings: what the console reads.
// "Log frame info" selects the frame suffix of log lines (0 "Disabled",
// 1 "Append to every line", 2 "Only when changed"); the other two values are
// stored and loaded but have no effect here.

#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class CoreConfig : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(CoreConfig)

    // Hands "Log frame info" to the console (gConsole). Application thread.
    void ApplyConsoleSettings() const;
    // "Log frame info" (or every property) changed: re-applies it.
    void OnPropertyChanged(const char* propertyName) override;

    uint8_t GetLogFrameInfo() const { return logFrameInfo_; }
    void SetLogFrameInfo(uint8_t mode) { logFrameInfo_ = mode; }
    bool ConnectsToExternalConsole() const { return connectToExternalConsole_; }
    // The flag is kept in the settings; nothing connects to a console.
    void SetConnectToExternalConsole(bool connect) { connectToExternalConsole_ = connect; }
    bool BreaksOnAssert() const { return breakOnAssert_; }

private:
    bool connectToExternalConsole_ = false;
    bool breakOnAssert_ = false;
    uint8_t logFrameInfo_ = 0;
};
