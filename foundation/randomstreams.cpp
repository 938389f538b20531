#include "foundation/randomstreams.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

constexpr int streamCount = 11;

std::atomic<uint64_t> randomStates[streamCount] = {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

constexpr uint64_t randomMultiplier = RandomDraws::multiplier;
constexpr uint64_t randomIncrement = RandomDraws::increment;

bool validStream(int stream)
{
   return stream >= 0 && stream < streamCount;
}

uint64_t advance(uint64_t state)
{
   return state * randomMultiplier + randomIncrement;
}

uint32_t drawOf(uint64_t state)
{
   return static_cast<uint32_t>((state >> 32) & 0x0FFFFFFFu);
}

// The state count steps after `state`: the step x -> a x + c composed with
// itself by repeated squaring (all arithmetic modulo 2^64).
uint64_t advanceBy(uint64_t state, uint64_t count)
{
   uint64_t multiplier = 1, increment = 0;
   uint64_t stepMultiplier = randomMultiplier, stepIncrement = randomIncrement;
   while (count != 0) {
      if ((count & 1u) != 0) {
         multiplier *= stepMultiplier;
         increment = increment * stepMultiplier + stepIncrement;
      }
      stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
      stepMultiplier *= stepMultiplier;
      count >>= 1;
   }
   return state * multiplier + increment;
}

// Summing the terms directly needs e^-mean as a normal double; past that the
// terms are kept as logarithms. Terms below mean - 60 sqrt(mean) add less
// than e^-1800 to the sum (Poisson lower tail bound), far below any double
// p, so the log-space sum starts there to keep the loop short.
int poissonInverseLogSpace(double p, double mean)
{
   if (!(mean < static_cast<double>(INT_MAX))) {
      return INT_MAX;
   }
   const double logP = std::log(p);
   const double logMean = std::log(mean);
   double first = std::floor(mean - 60.0 * std::sqrt(mean));
   long long k = first > 0.0 ? static_cast<long long>(first) : 0;
   double logCumulative = -mean + static_cast<double>(k) * logMean -
                          std::lgamma(static_cast<double>(k) + 1.0);
   while (logP > logCumulative) {
      if (k >= INT_MAX) {
         return INT_MAX;
      }
      k++;
      double logTerm = -mean + static_cast<double>(k) * logMean -
                       std::lgamma(static_cast<double>(k) + 1.0);
      if (k > mean && logTerm < logCumulative - 800.0) {
         // Later terms cannot raise the sum any more.
         break;
      }
      double high = logCumulative > logTerm ? logCumulative : logTerm;
      double low = logCumulative > logTerm ? logTerm : logCumulative;
      logCumulative = high + std::log1p(std::exp(low - high));
   }
   return static_cast<int>(k);
}

} // namespace

uint32_t nextRandom(int stream)
{
   if (!validStream(stream)) {
      return 0;
   }
   std::atomic<uint64_t>& state = randomStates[stream];
   uint64_t current = state.load(std::memory_order_relaxed);
   uint64_t next;
   do {
      next = advance(current);
   } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
   return drawOf(next);
}

void RandomDraws::skip(uint64_t count)
{
   if (m_valid) {
      m_state = advanceBy(m_state, count);
   }
}

RandomDraws reserveRandom(int stream, uint64_t count)
{
   if (!validStream(stream)) {
      return RandomDraws();
   }
   std::atomic<uint64_t>& state = randomStates[stream];
   uint64_t current = state.load(std::memory_order_relaxed);
   while (!state.compare_exchange_weak(current, advanceBy(current, count), std::memory_order_relaxed)) {
   }
   return RandomDraws(current);
}

void seedRandom(uint32_t seed, int stream)
{
   if (!validStream(stream)) {
      return;
   }
   randomStates[stream].store(seed, std::memory_order_relaxed);
}

int poissonInverse(double p, double mean)
{
   if (p <= 0.0) {
      return 0;
   }
   if (p >= 1.0) {
      p = 0.999999999;
   }
   double term = std::exp(-mean);
   if (term < DBL_MIN && mean > 0.0) {
      return poissonInverseLogSpace(p, mean);
   }
   double cumulative = term;
   int k = 0;
   while (p > cumulative) {
      if (k == INT_MAX) {
         break;
      }
      k++;
      term = term * (mean / k);
      if (term == 0.0 && k > mean) {
         // The sum has stopped growing; rounding kept it just below p.
         break;
      }
      cumulative = cumulative + term;
   }
   return k;
}
