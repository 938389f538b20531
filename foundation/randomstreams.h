#pragma once

#include <cstdint>

// Eleven process-wide pseudo-random streams (0 to 10). Every caller of the
// system draws from stream 0, so an unseeded run always sees the same
// sequence. Draws from several threads are serialised per stream without
// losing an update.

// Advances the stream and returns a value from 0 to 2^28 - 1. A stream
// outside 0..10 returns 0 and changes nothing.
uint32_t nextRandom(int stream);

// Sets the stream's state to the seed, zero-extended. A stream outside
// 0..10 is ignored.
void seedRandom(uint32_t seed, int stream);

// The smallest count k whose cumulative Poisson probability with the given
// mean reaches p; 0 for p <= 0, and p >= 1 counts as 0.999999999. Ends for
// every mean: large means are summed in log space, and results beyond the
// int range saturate to INT_MAX.
int poissonInverse(double p, double mean);
