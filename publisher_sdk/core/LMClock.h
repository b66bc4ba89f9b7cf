#pragma once
// The wall clock the SDK stamps its records and dates with: seconds since
// 1 January 1970. Tests can put a clock of their own in its place.
// Any thread; set the test clock before the SDK runs.

namespace LMClock {

double Now();
// Null: the system clock again.
void SetSourceForTests(double (*source)());

}  // namespace LMClock
