#include "foundation/randomstreams.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

constexpr int streamCount = 11;

std::atomic<uint64_t> randomStates[streamCount] = {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

constexpr uint64_t randomMultiplier = 0x71A7FA85ull;
constexpr uint64_t randomIncrement = 0xF5E958B9ull;

bool validStream(int stream)
{
   return stream >= 0 && stream < streamCount;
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
      next = current * randomMultiplier + randomIncrement;
   } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
   return static_cast<uint32_t>((next >> 32) & 0x0FFFFFFFu);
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
