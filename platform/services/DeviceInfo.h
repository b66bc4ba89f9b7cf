#pragma once
// What the device says about itself: its interface idiom (phone or pad), the
// main screen's bounds in points and its scale, the system version text,
// multitasking and text-message support, the status bar's interface
// orientation and the hardware machine name (the uname call's machine field).
//
// One description per process, set up by the launch (or a tool) from its
// options and read by whoever asks; tests set what the device answers.
// Main thread.

#include <string>

struct DeviceInfo {
    enum Idiom { IDIOM_PHONE = 0, IDIOM_PAD = 1 };

    int idiom = IDIOM_PHONE;
    float screenWidthPoints = 320.0f;  // the main screen's bounds in portrait
    float screenHeightPoints = 480.0f;
    float screenScale = 2.0f;  // 0: the screen reports no scale
    std::string systemVersion = "6.1";
    bool supportsMultitasking = true;
    bool canSendText = false;  // no message composer on this platform
    // Interface orientations: 1 portrait, 2 upside down, 3 landscape right,
    // 4 landscape left.
    int statusBarOrientation = 3;
    std::string machine;  // empty: this machine's uname

    // The process's description.
    static DeviceInfo& Current();
    // Back to the defaults above.
    static void Reset();
    // machine, or this machine's uname machine field.
    std::string MachineName() const;
};
