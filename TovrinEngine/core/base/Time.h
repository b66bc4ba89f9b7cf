#pragma once
// Hardware time: a signed 64-bit count of clock ticks since the platform
// started. The timebase is read once (InitializeTimebase, main thread, before
// any other thread starts) and is read-only afterwards.

#include <compare>
#include <cstdint>

class Time {
public:
    Time() = default;
    explicit Time(int64_t ticks) : ticks_(ticks) {}

    static void InitializeTimebase();

    // Ticks elapsed since InitializeTimebase.
    static Time Now();
    void LoadHardwareTime() { *this = Now(); }

    float ToSeconds() const;
    float ToMilliseconds() const;
    int64_t ToMicroseconds() const;
    double ToSecondsPrecise() const;

    // Logs "<label> <seconds>" (or the seconds alone) through the console.
    void Log(int severity, int channel, const char* label) const;

    static double TicksPerSecond();
    static int64_t TicksPerSecondInteger();
    static Time FromSeconds(double seconds);

    int64_t ticks_ = 0;

    Time operator-(const Time& other) const { return Time(ticks_ - other.ticks_); }
    Time operator+(const Time& other) const { return Time(ticks_ + other.ticks_); }
    Time& operator+=(const Time& other)
    {
        ticks_ += other.ticks_;
        return *this;
    }
    bool operator==(const Time& other) const = default;
    auto operator<=>(const Time& other) const = default;

    // The zero time (scripts read it as Time.ZERO).
    static const Time ZERO;
};

inline const Time Time::ZERO{};
