#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/geometry.h"
#include "tests/support/ogr2ogr.h"

// Running GDAL's ogr2ogr as an independent reader and writer of the file
// formats we exchange, and reading back the CSV tables with WKT geometry
// that it writes.

namespace gdalpeer {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary directory, removed afterwards.
struct ScratchFolder : TempFolder
{
   ScratchFolder() : TempFolder(::testing::TempDir(), "qv-gdal") {}
};

inline std::string readAll(const fs::path& file)
{
   std::ifstream in(file, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

inline void writeAll(const fs::path& file, const std::string& text)
{
   std::ofstream out(file, std::ios::binary);
   out << text;
}

// The records of a CSV file as GDAL writes them: fields split at commas
// outside double quotes, a doubled quote inside quotes standing for one.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
   std::vector<std::vector<std::string>> records;
   std::vector<std::string> record;
   std::string field;
   bool quoted = false;
   bool any = false;
   for (size_t i = 0; i < text.size(); i++) {
      char c = text[i];
      if (quoted) {
         if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i++;
         } else if (c == '"') {
            quoted = false;
         } else {
            field += c;
         }
      } else if (c == '"') {
         quoted = true;
         any = true;
      } else if (c == ',') {
         record.push_back(field);
         field.clear();
         any = true;
      } else if (c == '\n' || c == '\r') {
         if (any || !field.empty()) {
            record.push_back(field);
            records.push_back(record);
         }
         record.clear();
         field.clear();
         any = false;
      } else {
         field += c;
         any = true;
      }
   }
   if (any || !field.empty()) {
      record.push_back(field);
      records.push_back(record);
   }
   return records;
}

// A WKT geometry as its kind and the point lists of its innermost
// parentheses (a point, a line, each part of a multi-line, each ring). A
// kind ending in Z or M has three numbers per point and ZM four; only x and
// y are kept.
struct Wkt
{
   std::string kind;
   std::vector<std::vector<Point2f>> parts;
};

inline Wkt parseWkt(const std::string& text)
{
   Wkt wkt;
   size_t open = text.find('(');
   wkt.kind = text.substr(0, open == std::string::npos ? text.size() : open);
   while (!wkt.kind.empty() && wkt.kind.back() == ' ') {
      wkt.kind.pop_back();
   }
   size_t dimensions = 2;
   if (wkt.kind.size() > 3 && wkt.kind.compare(wkt.kind.size() - 3, 3, " ZM") == 0) {
      dimensions = 4;
   } else if (wkt.kind.size() > 2 && (wkt.kind.compare(wkt.kind.size() - 2, 2, " Z") == 0 ||
                                      wkt.kind.compare(wkt.kind.size() - 2, 2, " M") == 0)) {
      dimensions = 3;
   }
   std::vector<Point2f> part;
   std::string number;
   std::vector<double> pair;
   auto flushNumber = [&]() {
      if (!number.empty()) {
         pair.push_back(std::strtod(number.c_str(), nullptr));
         number.clear();
      }
      if (pair.size() == dimensions) {
         part.push_back(Point2f(pair[0], pair[1]));
         pair.clear();
      }
   };
   for (size_t i = open == std::string::npos ? text.size() : open; i < text.size(); i++) {
      char c = text[i];
      if (c == '(') {
         part.clear();
      } else if (c == ')') {
         flushNumber();
         if (!part.empty()) {
            wkt.parts.push_back(part);
         }
         part.clear();
      } else if (c == ' ' || c == ',') {
         flushNumber();
      } else {
         number += c;
      }
   }
   return wkt;
}

inline bool ogr2ogrAvailable()
{
   ScratchFolder folder;
   return !folder.path.empty() && runOgr2ogr(folder.path, {"--version"}) == 0;
}

inline const char* const NO_GDAL = "ogr2ogr is missing: scripts/install-deps installs gdal-bin";

} // namespace gdalpeer
