/*
 * Holds the rules by which a table window lists, edits and selects rows, apart from the widget
 * itself. fillEnd bounds the rows to make and rowAtPosition turns a listed position into a table
 * row; cellNumber and editReplacesValue decide whether typed text changes a value, and
 * replaceSelection passes row keys to the map in front.
 */
#include "views/tableviewrules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "document/metagraph.h"

int fillEnd(int first, int visibleRows, int rowCount)
{
   first = std::max(first, 0);
   int blocks = 1;
   while (blocks * TABLE_BLOCK_ROWS < visibleRows) {
      blocks++;
   }
   // Summed as long long so that a large first cannot overflow before the cut to rowCount. With
   // blocks of 40, first 100 and 50 visible rows need 2 blocks and end at 180, or at 150 in a
   // table of 150 rows.
   const long long end = static_cast<long long>(first) + static_cast<long long>(blocks) * TABLE_BLOCK_ROWS;
   return static_cast<int>(std::min<long long>(end, rowCount));
}

int rowAtPosition(const AttributeTable& table, int position)
{
   const int rowCount = table.getRowCount();
   if (position < 0 || position >= rowCount) {
      return -1;
   }
   const AttributeIndex& index = table.displayIndex;
   // An index of another size could not serve every position, so the table's own row order is used
   // instead.
   if (table.getDisplayColumn() != -2 && static_cast<int>(index.size()) == rowCount) {
      return index[static_cast<size_t>(position)].index;
   }
   return position;
}

std::optional<double> cellNumber(const QString& text)
{
   // The C locale's number syntax whatever the process locale: a '.' is
   // the decimal point.
   const std::string bytes = text.toStdString();
   const char* begin = bytes.data();
   const char* end = begin + bytes.size();
   while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r' ||
                           *begin == '\f' || *begin == '\v')) {
      begin++;
   }
   // from_chars accepts no leading plus sign. The plus stays when a minus follows, so "+-5" is
   // refused rather than read as -5.
   if (begin != end && *begin == '+' && begin + 1 != end && *(begin + 1) != '-') {
      begin++;
   }
   double value = 0;
   const auto result = std::from_chars(begin, end, value, std::chars_format::general);
   if (result.ec == std::errc::invalid_argument || result.ptr == begin) {
      return std::nullopt;
   }
   // from_chars also reads "inf" and "nan", and 1e39 fits a double but not the float that
   // editValue() stores.
   if (result.ec == std::errc::result_out_of_range || !std::isfinite(value) ||
       std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
      return std::nullopt;
   }
   return value;
}

bool editReplacesValue(float stored, double typed)
{
   // The ratio below cannot be formed with a stored 0.
   if (stored == 0.0f) {
      return true;
   }
   // The tolerance is relative: over a stored 1000, typing 1000.005 changes nothing, while 1000.1
   // is off by 1e-4 and replaces it.
   return std::fabs(typed / static_cast<double>(stored) - 1.0) > 1e-5;
}

void replaceSelection(MetaGraph& model, const std::vector<int>& keys)
{
   pvector<int> list;
   for (int key : keys) {
      list.push_back(key);
   }
   const int front = model.getFrontClass();
   PointMaps& points = model.getPointMaps();
   if (front == MetaGraph::VIEWVGA && (model.getState() & MetaGraph::POINTMAPS) &&
       points.m_displayedMap >= 0 && static_cast<size_t>(points.m_displayedMap) < points.size()) {
      points.getDisplayedPointMap().selectPoints(list, false);
      return;
   }
   auto selectIn = [&](auto& maps) {
      const int64_t shown = maps.getDisplayedMapIndex();
      // The signed index is tested against 0 before the cast to size_t; with no valid map shown
      // the selection stays untouched.
      if (shown >= 0 && static_cast<size_t>(shown) < maps.size()) {
         maps.at(static_cast<size_t>(shown)).selectShapesByKey(list, false);
      }
   };
   if (front == MetaGraph::VIEWAXIAL) {
      selectIn(model.getShapeGraphs());
   }
   else if (front == MetaGraph::VIEWDATA) {
      selectIn(model.getDataMaps());
   }
}
