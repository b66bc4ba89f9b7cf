#pragma once
// The game's analytics: a thin wrapper (the engine's AnalyticsClient,
// net/OnlineServices.h) that hands session changes and events to the
// platform's analytics service (AnalyticsService.h). It is off until the
// launch switches it on (SetEnabled; the launch settings' analytics account
// and key must be there); while off, nothing reaches the service.
//
// The session runs from the start until the game deactivates (EndSession),
// is ended while the game is in the background and restarted (with the
// account name and key) when it is active again; events are dropped while it
// is ended.
//
// Application thread.

#include "core/containers/DynArray.h"
#include "net/OnlineServices.h"

#include <cstdint>
#include <string>

class AnalyticsService;

// One event argument: an integer (type 0), a float (1) or a text (2).
struct AnalyticsArg {
    static constexpr uint32_t kMaxText = 127;
    enum Type : int32_t { TYPE_INT = 0, TYPE_FLOAT = 1, TYPE_TEXT = 2 };

    char name[kMaxText + 1] = "";
    char text[kMaxText + 1] = "";
    float floatValue = 0.0f;
    int32_t intValue = 0;
    int32_t type = TYPE_INT;

    // Name and text cut to 127 characters; null counts as empty.
    static void MakeText(AnalyticsArg& arg, const char* name, const char* text);
    static void MakeFloat(AnalyticsArg& arg, const char* name, float value);
    static void MakeInt(AnalyticsArg& arg, const char* name, int32_t value);
};

class Analytics : public AnalyticsClient {
public:
    Analytics() = default;
    // service: the platform's client (null: none); account and key start sessions.
    void Configure(AnalyticsService* service, std::string account, std::string key);
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    bool IsSessionEnded() const { return sessionEnded_; }

    void EndSession() override;
    void RestartSession() override;
    void LogEvent(const char* name, const DynArray<AnalyticsParameter>& parameters) override;
    // An argument of another type than 0-2 is left out; a later argument of
    // the same name replaces an earlier one.
    void LogEvent(const char* name, const DynArray<AnalyticsArg>& arguments);

private:
    AnalyticsService* service_ = nullptr;
    std::string account_;
    std::string key_;
    bool enabled_ = false;
    bool sessionEnded_ = false;
};
