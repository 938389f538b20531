#pragma once

// The progress timer: milliseconds within a 100-second cycle,
// (seconds mod 100) * 1000 + milliseconds of the wall clock, 0 to 99,999.
// Long loops keep their last reading and poll their Communicator when
// intervalElapsed says that more than 500 ms have passed.

using ProgressClock = long long (*)();

// The current timer value, read through the installed clock.
long long progressTimerValue();

// Installs the clock that the timer reads (a null clock restores the wall
// clock) and returns the one installed before. Tests drive the timer with it.
ProgressClock setProgressClock(ProgressClock clock);

// True when more than interval ms have passed since last, or the timer is
// below last (the cycle wrapped or the clock went back); last then takes the
// current value. Otherwise false, and last is left alone.
bool intervalElapsed(long long& last, long long interval);
