#pragma once
// The time the bubbles run on, which the host application may give. A game
// that steps fixed frames gives its frames' time: the bubbles then move the
// same on every run of the same frames, and a touch at a given frame meets
// them where it met them on every run. Without a clock of the host's the
// bubbles run on the steady wall clock, one tick per firing of their timer.
//
// With a clock that steps with the host's frames the update loop (on the
// main queue's timer) runs the ticks the clock owes it, one nominal step for
// each tick interval the clock has moved on since the loop started, and the
// host asks it to catch up (CatchUp) before it hands a touch to its views.
// The bubbles' gestures then read the time of the loop's latest tick, and the
// release schedule reads the host's clock.
//
// Install and CatchUp: main thread; Now: any thread.

#include <memory>

class BubbleClock {
public:
    virtual ~BubbleClock() = default;
    // Seconds since some start of the host's; never goes back.
    virtual double Now() const = 0;
    // True when the time moves only as the host performs its frames.
    virtual bool StepsWithHostFrames() const = 0;

    // The clock of the bubble GUIs made from now on; null: the wall clock.
    static void Install(std::shared_ptr<const BubbleClock> clock);
    // Never null: the installed clock or the wall clock.
    static std::shared_ptr<const BubbleClock> Installed();

    // Every update loop paced by a host clock runs the ticks it owes now.
    static void CatchUp();

    // The update loops paced by a host clock (the view controllers register
    // and unregister themselves).
    class PacedLoop {
    public:
        virtual ~PacedLoop() = default;
        virtual void RunOwedTicks() = 0;
    };
    static void AddPacedLoop(PacedLoop* loop);
    static void RemovePacedLoop(PacedLoop* loop);
};
