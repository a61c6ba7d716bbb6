#pragma once
// The draw throttle: drawing may use only a share of wall-clock time (the
// user default "ThrottlePercentage"); once a period's budget is spent the
// main thread sleeps 33 ms and a new period begins. Every display pass of a
// themed window starts a period; the drawing code of many views calls
// waitIfNeeded() before it draws. Main thread only; nothing here is locked.

#include <cstdint>
#include <functional>

// The percentage in force for the current display pass: 1 to 99, or 0 for
// no throttling (a setting of 100).
extern int32_t gThrottlePercentage;
// Generation of the "ThrottlePercentage" setting; the preferences raise it
// when the operator changes the setting, so windows read it again.
extern int32_t gThrottlePercentageIncrement;
// Milliseconds since 1970 when the current display pass or throttle period began.
extern uint64_t gDrawStartTime;
// Calls of waitIfNeeded() since gDrawStartTime was set.
extern int32_t gNumDrawsSinceStartTime;
// Display passes asked for while drawing was safe since the last pass that drew.
extern uint64_t gDisplayingIncrement;
// The lagging counter kept by the main controller: 2 or more means the
// program lags behind its events. Read here only.
extern int32_t gWeAreLagging;
// Microseconds spent in the toolkit's own display passes (a drawing statistic).
extern uint64_t gDrawCocoa;

// The time and sleep the throttle uses. The program runs on the wall clock;
// tests drive a clock of their own.
struct DrawThrottleClock {
    std::function<uint64_t()> nowMillis;       // milliseconds since 1970
    std::function<void(uint64_t)> sleepMicros; // puts the main thread to sleep
};
// Tests only: the running program always keeps the wall clock (an empty clock restores it).
void SetDrawThrottleClockForTesting(DrawThrottleClock clock);
uint64_t DrawThrottleNowMillis();

// Starts a new throttle period now (what every display pass does first).
void DrawThrottleStartPeriod();

void waitIfNeeded();

// "ThrottlePercentage" from the user defaults: 5 to 100 as stored; anything
// else (missing included) is stored back as 100 and answered as 100.
int32_t ThrottlePercentagePreference();
