/*
 * Works out axial measures of a graph as named columns with one value per line, for comparison
 * with an analysis. The options decide which columns exist, and all of them are created at -1
 * before the search. Each line is then the origin of one breadth-first search that pauses at every
 * radius, writes that radius from running totals and goes on from where it stopped. Choice is
 * gathered over all origins and written in a last pass. With choice on, the draws come from random
 * stream 0, so the caller must seed that stream first.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/randomstreams.h"

// The axial measures worked out the slow, literal way, one origin after
// another on one thread: a frontier list from which a drawn entry is
// erased (later entries shifting down), and the choice walked up the
// parents for every line found. The tests hold the analysis to it.
namespace axialreference {

struct Options
{
   // Strictly ascending, because the radius is tested only after a whole level has been searched:
   // a repeated radius would go one level too far.
   std::vector<int> radii; // the radius set, already ascending with -1 last
   bool choice = false;
   bool local = false;
   bool fullOutput = false;
   bool simple = false;
   std::vector<double> weights; // empty: no weight column
   std::string weightName;
};

// Column name -> value per line; a value never written is -1.
using Columns = std::map<std::string, std::vector<double>>;

inline std::string suffixOf(int r)
{
   return r == -1 ? std::string() : " R" + std::to_string(r);
}

// The graph must list each connection on both of its lines and name only lines below its size, as
// neighbour numbers are used as indexes unchecked.
inline Columns compute(const std::vector<std::vector<int>>& adj, const Options& o)
{
   const int n = static_cast<int>(adj.size());
   const bool weighted = !o.weights.empty();
   const std::string& w = o.weightName;
   const size_t slots = o.radii.size();
   Columns out;
   auto col = [&](const std::string& name) -> std::vector<double>& {
      auto it = out.find(name);
      if (it == out.end()) {
         it = out.emplace(name, std::vector<double>(static_cast<size_t>(n), -1.0)).first;
      }
      return it->second;
   };
   // Every column that is made exists even when nothing is written to it.
   for (int r : o.radii) {
      const std::string s = suffixOf(r);
      if (o.choice) {
         col("Choice" + s);
         col("Choice [Norm]" + s);
         if (weighted) {
            col("Choice [" + w + " Wgt]" + s);
            col("Choice [" + w + " Wgt][Norm]" + s);
         }
      }
      col("Integration [HH]" + s);
      col("Mean Depth" + s);
      col("Node Count" + s);
      if (!o.simple) {
         for (const char* m : {"Entropy", "Integration [P-value]", "Integration [Tekl]", "Intensity",
                               "Harmonic Mean Depth", "Relativised Entropy"}) {
            col(m + s);
         }
      }
      if (weighted) {
         col("Mean Depth [" + w + " Wgt]" + s);
         col("Total " + w + s);
      }
      if (o.fullOutput) {
         col("RA" + s);
         col("Total Depth" + s);
         if (!o.simple) {
            col("RA [Penn]" + s);
            col("RRA" + s);
         }
      }
   }
   if (o.local && !o.simple) {
      col("Control");
      col("Controllability");
   }
   // A quotient without a finite value becomes -1: with all weights 0 the weighted mean depth is 0
   // / 0 and is stored as -1.
   auto set = [&](const std::string& name, int line, double v) {
      col(name)[static_cast<size_t>(line)] = std::isfinite(v) ? v : -1.0;
   };
   auto weight = [&](int line) { return weighted ? o.weights[static_cast<size_t>(line)] : 0.0; };

   // Choice per line and radius slot. A slot holds only what was found beyond the radius before
   // it; the last pass adds the slots up.
   std::vector<std::vector<double>> count(static_cast<size_t>(n), std::vector<double>(slots, 0.0));
   std::vector<std::vector<double>> wcount = count;
   std::vector<int> parent(static_cast<size_t>(n), -1);
   for (int i = 0; i < n; i++) {
      std::vector<char> visited(static_cast<size_t>(n), 0);
      std::fill(parent.begin(), parent.end(), -1);
      if (o.local && !o.simple) {
         std::vector<char> within(static_cast<size_t>(n), 0);
         int size = 0;
         double c = 0.0;
         for (int j : adj[static_cast<size_t>(i)]) {
            size += within[static_cast<size_t>(j)] ? 0 : 1;
            within[static_cast<size_t>(j)] = 1;
            for (int l : adj[static_cast<size_t>(j)]) {
               size += within[static_cast<size_t>(l)] ? 0 : 1;
               within[static_cast<size_t>(l)] = 1;
            }
            c += 1.0 / static_cast<double>(adj[static_cast<size_t>(j)].size());
         }
         if (!adj[static_cast<size_t>(i)].empty()) {
            set("Control", i, c);
            set("Controllability", i, static_cast<double>(adj[static_cast<size_t>(i)].size()) / (size - 1));
         }
      }
      // Lines found per level, entry 0 being depth 1; the origin is counted in k alone. Each
      // emptied frontier opens a new entry, so a search that runs dry ends in empty ones: the end
      // of a chain of four gives 1, 1, 1, 0, 0.
      std::vector<int> levels{0};
      std::vector<std::pair<int, int>> frontier[2];
      int current = 0;
      frontier[0].push_back({i, -1});
      visited[static_cast<size_t>(i)] = 1;
      int d = 1;
      double k = 1, t = 0;
      const double w0 = weight(i);
      double totalW = w0, wt = 0.0;
      // Nothing is reset between radii: frontier, depth and totals carry over, so each slot
      // searches only the levels beyond the last.
      for (size_t s = 0; s < slots; s++) {
         const int r = o.radii[s];
         while (!frontier[current].empty()) {
            std::vector<std::pair<int, int>>& here = frontier[current];
            size_t q = here.size() - 1;
            int p = -1;
            if (o.choice) {
               // One draw for every line taken, even the only one left. The order decides which
               // line finds a shared neighbour first and becomes its parent, and so which of
               // several equally short paths is credited.
               q = nextRandom(0) % static_cast<uint32_t>(here.size());
               p = here[q].second;
               parent[static_cast<size_t>(here[q].first)] = p;
            }
            const int m = here[q].first;
            for (int j : adj[static_cast<size_t>(m)]) {
               if (visited[static_cast<size_t>(j)]) {
                  continue;
               }
               visited[static_cast<size_t>(j)] = 1;
               frontier[1 - current].push_back({j, m});
               if (weighted) {
                  totalW += weight(j);
                  wt += d * weight(j);
               }
               // With choice on, p is -1 only while the origin itself is searched. Its direct
               // neighbours have no line between, so they add nothing, not even the halves for the
               // two ends.
               if (o.choice && p != -1) {
                  const double b = w0 * weight(j);
                  // Credits the lines between the two ends, from m back towards the origin. Their
                  // parents are already set, since each was recorded when that line was taken from
                  // its frontier.
                  for (int x = m; x != i; x = parent[static_cast<size_t>(x)]) {
                     count[static_cast<size_t>(x)][s] += 1;
                     wcount[static_cast<size_t>(x)][s] += b;
                  }
                  if (weighted) {
                     wcount[static_cast<size_t>(i)][s] += b * 0.5;
                     wcount[static_cast<size_t>(j)][s] += b * 0.5;
                  }
               }
               t += d;
               k += 1;
               levels.back() += 1;
            }
            // Filling the gap with the last entry would be quicker, but later draws would then
            // pick other lines.
            here.erase(here.begin() + static_cast<std::ptrdiff_t>(q));
            if (here.empty()) {
               current = 1 - current;
               d++;
               levels.push_back(0);
               // By now d is the depth of the next level. The new frontier is left waiting for the
               // next slot.
               if (r != -1 && d > r) {
                  break;
               }
            }
         }
         const std::string sx = suffixOf(r);
         set("Node Count" + sx, i, k);
         if (weighted) {
            set("Total " + w + sx, i, totalW);
         }
         if (k <= 1) {
            set("Mean Depth" + sx, i, -1);
            set("Integration [HH]" + sx, i, -1);
            if (!o.simple) {
               for (const char* m : {"Integration [P-value]", "Integration [Tekl]", "Entropy",
                                     "Relativised Entropy", "Harmonic Mean Depth"}) {
                  set(m + sx, i, -1);
               }
            }
            continue;
         }
         const double md = t / (k - 1);
         set("Mean Depth" + sx, i, md);
         if (weighted) {
            set("Mean Depth [" + w + " Wgt]" + sx, i, wt / totalW);
         }
         // Needs a third line and a mean depth above 1; at exactly 1 RA is 0 and has no inverse.
         if (k > 2 && md > 1) {
            const double ra = 2 * (md - 1) / (k - 2);
            // For k = 4 this is 2 * (4 * (1 - 1) + 1) / (3 * 2) = 1/3. A mean depth of 2 gives RA
            // 1, so RRA is 3 and the integration 1/3.
            const double dv = 2 * (k * (std::log2((k + 2) / 3) - 1) + 1) / ((k - 1) * (k - 2));
            const double rra = ra / dv;
            set("Integration [HH]" + sx, i, 1 / rra);
            if (!o.simple) {
               const double pv = 2 * (k - std::log2(k) - 1) / ((k - 1) * (k - 2));
               set("Integration [P-value]" + sx, i, 1 / (ra / pv));
               set("Integration [Tekl]" + sx, i,
                   t - k + 1 > 1 ? std::log((k - 2) * 0.5) / std::log(t - k + 1) : -1);
            }
            if (o.fullOutput) {
               set("RA" + sx, i, ra);
               set("Total Depth" + sx, i, t);
               if (!o.simple) {
                  set("RRA" + sx, i, rra);
                  // The number of levels searched, with a last one that found nothing included. At
                  // the end of a chain of four it is 4, not below k, so u is 3 * 4 * 0.5 = 6,
                  // equal to t, and the result is 0.
                  const double rr = d - 1;
                  const double u = k > rr ? (k - (rr + 1) * 0.5) * rr : (k - 1) * k * 0.5;
                  if (u != k - 1) {
                     set("RA [Penn]" + sx, i, (u - t) / (u - (k - 1)));
                  }
               }
            }
         }
         else {
            set("Integration [HH]" + sx, i, -1);
            if (!o.simple) {
               set("Integration [P-value]" + sx, i, -1);
               set("Integration [Tekl]" + sx, i, -1);
            }
            if (o.fullOutput) {
               set("RA" + sx, i, -1);
               set("Total Depth" + sx, i, -1);
               if (!o.simple) {
                  set("RRA" + sx, i, -1);
                  set("RA [Penn]" + sx, i, -1);
               }
            }
         }
         if (!o.simple) {
            double e = 0, e2 = 0, h = 0, f = 1;
            for (size_t l = 0; l < levels.size(); l++) {
               if (levels[l] == 0) {
                  continue;
               }
               const double p = levels[l] / k;
               e -= p * std::log2(p);
               f = f * static_cast<double>(l + 1);
               const double q = std::pow(md, static_cast<double>(l)) * std::exp(-md) / f;
               e2 += p * std::log2(p / q);
               h += 1.0 / levels[l];
            }
            set("Entropy" + sx, i, e);
            set("Relativised Entropy" + sx, i, e2);
            set("Intensity" + sx, i, t > k ? k * e / (t - k) : -1);
            set("Harmonic Mean Depth" + sx, i, static_cast<double>(levels.size()) / h);
         }
      }
   }
   if (o.choice) {
      for (int line = 0; line < n; line++) {
         double c = 0, cw = 0;
         for (size_t s = 0; s < slots; s++) {
            const std::string sx = suffixOf(o.radii[s]);
            c += count[static_cast<size_t>(line)][s];
            cw += wcount[static_cast<size_t>(line)][s];
            // Read back as the table holds them: floats.
            const double nodes = static_cast<float>(col("Node Count" + sx)[static_cast<size_t>(line)]);
            // Two lines have no third between them, so with up to two nodes the choice columns
            // keep their -1.
            if (nodes > 2) {
               set("Choice" + sx, line, c);
               set("Choice [Norm]" + sx, line, 2 * c / ((nodes - 1) * (nodes - 2)));
               if (weighted) {
                  const double tw = static_cast<float>(col("Total " + w + sx)[static_cast<size_t>(line)]);
                  set("Choice [" + w + " Wgt]" + sx, line, cw);
                  set("Choice [" + w + " Wgt][Norm]" + sx, line, tw == 0 ? -1 : 2 * cw / (tw * tw));
               }
            }
         }
      }
   }
   return out;
}

} // namespace axialreference
