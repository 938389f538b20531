#pragma once

#include <cstdint>

// Eleven process-wide pseudo-random streams (0 to 10). Every caller of the
// system draws from stream 0, so an unseeded run always sees the same
// sequence. Draws from several threads are serialised per stream without
// losing an update.

// Advances the stream and returns a value from 0 to 2^28 - 1. A stream
// outside 0..10 returns 0 and changes nothing.
uint32_t nextRandom(int stream);

// A block of draws taken from a stream at once, to be drawn later on any
// thread: next() gives, in order, exactly the values that as many calls of
// nextRandom would have given when the block was taken.
class RandomDraws
{
public:
   RandomDraws() = default;

   uint32_t next()
   {
      if (!m_valid) {
         return 0;
      }
      m_state = m_state * multiplier + increment;
      return static_cast<uint32_t>((m_state >> 32) & 0x0FFFFFFFu);
   }
   // Passes over count draws without making them, in O(log count).
   void skip(uint64_t count);

   // The step of every stream: state x becomes multiplier x + increment
   // (modulo 2^64), and a draw is bits 32 to 59 of the new state.
   static constexpr uint64_t multiplier = 0x71A7FA85ull;
   static constexpr uint64_t increment = 0xF5E958B9ull;

private:
   friend RandomDraws reserveRandom(int stream, uint64_t count);
   explicit RandomDraws(uint64_t state) : m_state(state), m_valid(true) {}

   uint64_t m_state = 0;
   // A block of a stream outside 0..10 draws 0, as nextRandom does.
   bool m_valid = false;
};

// Advances the stream by count draws in one step and returns the block of
// those draws. A stream outside 0..10 changes nothing and gives a block of
// zeros.
RandomDraws reserveRandom(int stream, uint64_t count);

// Sets the stream's state to the seed, zero-extended. A stream outside
// 0..10 is ignored.
void seedRandom(uint32_t seed, int stream);

// The smallest count k whose cumulative Poisson probability with the given
// mean reaches p; 0 for p <= 0, and p >= 1 counts as 0.999999999. Ends for
// every mean: large means are summed in log space, and results beyond the
// int range saturate to INT_MAX.
int poissonInverse(double p, double mean);
