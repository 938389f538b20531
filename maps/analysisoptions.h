#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/pmemvec.h"

// The options that every graph analysis receives: the dialogs fill one
// record, and each job works on its own copy.
struct AnalysisOptions
{
   int outputType = 0;
   int localMeasures = 0;
   int globalMeasures = 0;
   uint8_t choice = 0;
   uint8_t fullOutput = 0;
   int radiusType = 0;
   // -1.0 means no limit (shown as "n").
   double radius = -1.0;
   // Ascending without repeats, with -1 (no limit) last when present.
   pvector<double> radiusList;
   int pointDepthType = 0;
   int tulipBins = 1024;
   uint8_t selectedOnly = 0;
   uint8_t gatePointsOnly = 0;
   int gateLayer = -1;
   int weightColumn = -1;
   int secondWeightColumn = -1;
   int routeWeightColumn = -1;
};

// Builds a radius list from comma-separated text: "n" or "N" is the
// unlimited radius, other items positive numbers. Numbers go in ascending
// order without repeats; -1 follows when "n" was given or no number was.
// False, with list left as it was, when an item is neither. Numbers are
// read the same way whatever the process locale. The analysis dialogs pass
// skipEmptyItems, as people type "3,,4," or ",n" and mean 3, 4 and n alone;
// elsewhere an empty item is refused.
inline bool radiusListFromText(const std::string& text, pvector<double>& list,
                               bool skipEmptyItems = false)
{
   pvector<double> radii;
   bool unlimited = false;
   size_t start = 0;
   while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) {
         comma = text.size();
      }
      size_t first = start;
      size_t last = comma;
      while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
         first++;
      }
      while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
         last--;
      }
      if (first == last && skipEmptyItems) {
         start = comma + 1;
         continue;
      }
      if (last - first == 1 && (text[first] == 'n' || text[first] == 'N')) {
         unlimited = true;
      } else {
         double value = 0.0;
         auto result = std::from_chars(text.data() + first, text.data() + last, value);
         if (first == last || result.ec != std::errc() || result.ptr != text.data() + last ||
             !std::isfinite(value) || value <= 0.0) {
            return false;
         }
         radii.insert_sorted(value, 0);
      }
      start = comma + 1;
   }
   if (unlimited || radii.size() == 0) {
      radii.push_back(-1.0);
   }
   list = radii;
   return true;
}
