/*
 * Picks road and railway records out of fixed-column lines and stores each as a one-line chain
 * under its two-character class, widening the common extent as it goes. A category is inserted at
 * its sorted place when its key first turns up. Nothing is cleared at the start, so a further read
 * adds to the categories and the extent already there.
 */
#include "document/import/tiger/tigermap.h"

#include <memory>

#include "document/import/importsupport.h"

namespace {

// Record-type-1 columns, counted from 0.
constexpr uint64_t classColumn = 55;
// Each coordinate field starts where the one before it ends: 190 + 10 = 200, 200 + 9 = 209, 209 +
// 10 = 219.
constexpr uint64_t fromLongitudeColumn = 190;
constexpr uint64_t fromLatitudeColumn = 200;
constexpr uint64_t toLongitudeColumn = 209;
constexpr uint64_t toLatitudeColumn = 219;
constexpr uint64_t longitudeWidth = 10;
constexpr uint64_t latitudeWidth = 9;

// Coordinates are held in millionths of a degree.
double degrees(int millionths)
{
   // Dividing by a double keeps the fraction: -71123456 gives -71.123456.
   return millionths / 1000000.0;
}

} // namespace

void TigerMap::read(const pqvector<std::wstring>& files, Communicator* comm)
{
   long long lastCheck = progressTimerValue();
   for (size_t f = 0; f < files.size(); f++) {
      std::unique_ptr<std::ifstream> stream = openInputFile(files[f]);
      if (!stream) {
         continue;
      }
      pstring record;
      while (*stream >> record) {
         if (!record.empty()) {
            pstring key = record.substr(classColumn, 2);
            if (key.empty()) {
               throw pstring::exception(pstring::exception::OFFSET_PAST_END);
            }
            if (key.c_str()[0] == 'A' || key.c_str()[0] == 'B') {
               Point2f from(degrees(fieldInt(record, fromLongitudeColumn, longitudeWidth)),
                            degrees(fieldInt(record, fromLatitudeColumn, latitudeWidth)));
               Point2f to(degrees(fieldInt(record, toLongitudeColumn, longitudeWidth)),
                          degrees(fieldInt(record, toLatitudeColumn, latitudeWidth)));
               int64_t position = find_index(key);
               if (position == -1) {
                  position = insert_sorted(key, TigerCategory(), 0);
               }
               TigerCategory& category = value(static_cast<size_t>(position));
               category.push_back(TigerChain());
               const Line line(from, to);
               category.tail().push_back(line);
               const Rect2f& box = line;
               // The first box is taken alone, since a union with the all-zero start would stretch
               // the extent to the origin.
               region = regionSet ? unionRect(region, box) : box;
               regionSet = true;
            }
         }
         pollCancelled(comm, lastCheck);
      }
   }
}
