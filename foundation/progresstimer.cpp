/*
 * Interval checks read the time through one replaceable atomic function pointer, which starts at
 * the wall clock.
 */
#include "foundation/progresstimer.h"

#include <atomic>
#include <chrono>

namespace {

long long wallClockTimerValue()
{
   using namespace std::chrono;
   long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
   long long seconds = ms / 1000;
   long long millis = ms % 1000;
   // Remainders take the dividend's sign, so times before the epoch borrow a second: -1 ms becomes
   // second -1, millisecond 999, and the result is 99,999.
   if (millis < 0) {
      millis += 1000;
      seconds -= 1;
   }
   long long cycleSeconds = seconds % 100;
   if (cycleSeconds < 0) {
      cycleSeconds += 100;
   }
   return cycleSeconds * 1000 + millis;
}

std::atomic<ProgressClock> installedClock{&wallClockTimerValue};

} // namespace

long long progressTimerValue()
{
   return installedClock.load(std::memory_order_relaxed)();
}

ProgressClock setProgressClock(ProgressClock clock)
{
   return installedClock.exchange(clock ? clock : &wallClockTimerValue);
}

bool intervalElapsed(long long& last, long long interval)
{
   long long now = progressTimerValue();
   long long passed = now - last;
   // A wrap counts as elapsed however short the wait: from 99,900 to 100, passed is -99,800 after
   // only 200 ms.
   if (passed > interval || passed < 0) {
      last = now;
      return true;
   }
   return false;
}
