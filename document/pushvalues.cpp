/*
 * Carries the values of one map's column over to another map by position: each destination object
 * gathers the values of the source objects it meets and receives their maximum, minimum, average
 * or total. One accumulator per destination row does the gathering, and a last pass writes the
 * results. A data map as source is searched once per destination row; for a point map or shape
 * graph the search runs the other way, from each source row into the destination's shapes.
 * pushDisplayedValues is the entry for the view in front, while gate counting calls
 * pushValuesToMap directly with columns of its own.
 */
#include <algorithm>
#include <vector>

#include "document/metagraph.h"

namespace {

// The running value and count of one destination object.
struct Accumulator
{
   float value = -1.0f;
   int count = 0;

   // -1 is no value and neither combines nor counts. Whether a value is
   // held is told by the count, so that a running total that happens to
   // reach -1 is not taken for no value.
   void combine(float source, int function)
   {
      if (source == -1.0f) {
         return;
      }
      // The first value replaces the starting -1 instead of combining with it, which would spoil a
      // minimum or a total. Averaging 4, -1 and 6 holds 4, skips -1, then holds 10 with a count of
      // 2, and result gives 5.
      if (count == 0) {
         value = source;
      } else {
         switch (function) {
         case MetaGraph::PUSH_MAX:
            value = std::max(value, source);
            break;
         case MetaGraph::PUSH_MIN:
            value = std::min(value, source);
            break;
         // An average is kept as a sum here; the division waits for result.
         case MetaGraph::PUSH_AVG:
         case MetaGraph::PUSH_TOT:
            value += source;
            break;
         default:
            break;
         }
      }
      count++;
   }

   float result(int function) const
   {
      if (count == 0) {
         return -1.0f;
      }
      if (function == MetaGraph::PUSH_AVG) {
         return value / static_cast<float>(count);
      }
      // Any other function yields no value. The range test relies on the push functions being
      // numbered without a gap from PUSH_MAX to PUSH_TOT.
      if (function < MetaGraph::PUSH_MAX || function > MetaGraph::PUSH_TOT) {
         return -1.0f;
      }
      return value;
   }
};

// The attribute row of a map's shape, given by its index.
int rowOfShape(ShapeMap& map, int shapeIndex)
{
   // Searches return shape indices, while rows are found by reference, hence the two steps.
   // Callers check for -1 before using the row.
   return map.attributes.getRowIndex(map.refAt(shapeIndex));
}

} // namespace

// A sourceColumn of -1 reads the reference column, and a destColumn of -2 asks for a column named
// after the source. Every refusal comes before the first insertion, so a false return leaves both
// tables unchanged. Hidden rows neither give nor receive values.
bool MetaGraph::pushValuesToMap(int sourceClass, int sourceIndex, int destClass, int destIndex,
                                int sourceColumn, int destColumn, int function,
                                bool countIntersections)
{
   // Tested in a fixed order: if several class bits are set, data maps win over point maps, and
   // those over shape graphs.
   const int sourceKind = (sourceClass & VIEWDATA)  ? VIEWDATA
                          : (sourceClass & VIEWVGA) ? VIEWVGA
                          : (sourceClass & VIEWAXIAL) ? VIEWAXIAL
                                                      : 0;
   const int destKind = destClass & VIEWFRONT;
   // A map pushed into itself would read values as it overwrites them.
   if (sourceKind == destKind && sourceIndex == destIndex) {
      return false;
   }
   AttributeTable* source = getAttributeTable(sourceKind, sourceIndex);
   AttributeTable* dest = getAttributeTable(destKind, destIndex);
   if (source == nullptr || dest == nullptr || sourceIndex < 0 || destIndex < 0) {
      return false;
   }
   if (sourceColumn < -1 || sourceColumn >= source->getColumnCount()) {
      return false;
   }
   if (destColumn != -2 && (destColumn < 0 || destColumn >= dest->getColumnCount())) {
      return false;
   }

   // Value column: a new one is named after the source column; a name that
   // would overwrite a locked column, the reference column or the count
   // becomes "Copied ...".
   pstring valueName;
   if (destColumn == -2) {
      valueName = sourceColumn == -1 ? source->refColumnName : source->getColumnName(sourceColumn);
      const int existing = dest->getColumnIndex(valueName);
      // Pushing "Connectivity" onto a map where that column is locked writes "Copied Connectivity"
      // instead; an unlocked column of the same name is reused.
      if (valueName == dest->refColumnName ||
          (existing != -1 && dest->getColumn(existing).locked) ||
          valueName == pstring("Object Count")) {
         valueName = pstring("Copied ") + valueName;
      }
      dest->insertColumn(valueName);
   } else {
      valueName = dest->getColumnName(destColumn);
   }
   int countColumn = -1;
   if (countIntersections) {
      dest->insertColumn("Object Count");
   }
   // Inserting a column moves those sorting after it: both are found again
   // by name.
   destColumn = dest->getColumnIndex(valueName);
   if (countIntersections) {
      countColumn = dest->getColumnIndex("Object Count");
   }

   const int destRows = dest->getRowCount();
   // Sized after the insertions and indexed by row. Hidden rows have a slot too, so no mapping
   // between the two is needed.
   std::vector<Accumulator> acc(static_cast<size_t>(destRows));
   pvector<int> met;

   // At most one of these two is set, and the branches below use that to tell a grid of points
   // from a map of shapes.
   PointMap* destPoints = destKind == VIEWVGA ? &PointMaps::at(static_cast<size_t>(destIndex)) : nullptr;
   ShapeMap* destShapes = destKind == VIEWAXIAL
                              ? static_cast<ShapeMap*>(&m_shapeGraphs.at(static_cast<size_t>(destIndex)))
                          : destKind == VIEWDATA ? &m_dataMaps.at(static_cast<size_t>(destIndex))
                                                 : nullptr;

   if (sourceKind == VIEWDATA) {
      ShapeMap& sourceMap = m_dataMaps.at(static_cast<size_t>(sourceIndex));
      for (int row = 0; row < destRows; row++) {
         if (!dest->isVisible(row)) {
            continue;
         }
         met.clear();
         // In a point map the key encodes a pixel, whose location is searched for; in a map of
         // shapes it is a reference.
         const int key = dest->getRowKey(row);
         if (destPoints != nullptr) {
            sourceMap.getPolygonsContaining(destPoints->depixelate(pixelFromKey(key)), met);
         } else if (destShapes != nullptr) {
            const int shapeIndex = destShapes->getShapeIndex(key);
            if (shapeIndex != -1) {
               sourceMap.getOverlappingShapes(destShapes->shapeAt(shapeIndex), met);
            }
         }
         for (size_t k = 0; k < met.size(); k++) {
            const int sourceRow = rowOfShape(sourceMap, met[k]);
            if (sourceRow != -1 && source->isVisible(sourceRow)) {
               acc[static_cast<size_t>(row)].combine(source->getValue(sourceRow, sourceColumn),
                                                     function);
            }
         }
      }
   } else if (destShapes != nullptr && (sourceKind == VIEWVGA || sourceKind == VIEWAXIAL)) {
      PointMap* sourcePoints =
          sourceKind == VIEWVGA ? &PointMaps::at(static_cast<size_t>(sourceIndex)) : nullptr;
      ShapeGraph* sourceGraph =
          sourceKind == VIEWAXIAL ? &m_shapeGraphs.at(static_cast<size_t>(sourceIndex)) : nullptr;
      // Each source object looks up the destination shapes it meets, so one row may feed several
      // accumulators. Two points with 2 and 3 inside the same polygon bring its total to 5.
      for (int sourceRow = 0; sourceRow < source->getRowCount(); sourceRow++) {
         if (!source->isVisible(sourceRow)) {
            continue;
         }
         met.clear();
         const int key = source->getRowKey(sourceRow);
         if (sourcePoints != nullptr) {
            destShapes->getPolygonsContaining(sourcePoints->depixelate(pixelFromKey(key)), met);
         } else {
            const int shapeIndex = sourceGraph->getShapeIndex(key);
            if (shapeIndex != -1) {
               destShapes->getOverlappingShapes(sourceGraph->shapeAt(shapeIndex), met);
            }
         }
         const float value = source->getValue(sourceRow, sourceColumn);
         for (size_t k = 0; k < met.size(); k++) {
            const int row = rowOfShape(*destShapes, met[k]);
            if (row != -1 && dest->isVisible(row)) {
               acc[static_cast<size_t>(row)].combine(value, function);
            }
         }
      }
   }

   for (int row = 0; row < destRows; row++) {
      if (!dest->isVisible(row)) {
         continue;
      }
      const Accumulator& a = acc[static_cast<size_t>(row)];
      // A visible row that met nothing is written as -1, replacing any earlier value, and its
      // object count becomes 0. Source values of -1 are not in the count either.
      dest->setValue(row, destColumn, a.result(function));
      if (countColumn != -1) {
         dest->setValue(row, countColumn, static_cast<float>(a.count));
      }
   }

   if (destPoints != nullptr) {
      destPoints->displayWrittenColumn(destColumn);
   } else if (destShapes != nullptr) {
      // -2 is neither a column nor the reference column, so the column set next differs from the
      // stored one even if it was already displayed.
      destShapes->displayedAttribute = -2;
      destShapes->setDisplayedAttribute(destColumn);
   }
   return true;
}

// Pushes the column displayed by the map in front into a new or reused column of the destination.
// With no map class in front it returns false before touching the state.
bool MetaGraph::pushDisplayedValues(int destClass, int destIndex, int function,
                                    bool countIntersections)
{
   const int front = getFrontClass();
   int sourceIndex = -1;
   switch (front) {
   case VIEWVGA:
      sourceIndex = m_displayedMap;
      break;
   case VIEWAXIAL:
      sourceIndex = static_cast<int>(m_shapeGraphs.displayedMap);
      break;
   case VIEWDATA:
      sourceIndex = static_cast<int>(m_dataMaps.displayedMap);
      break;
   default:
      return false;
   }
   const int sourceColumn = getDisplayedAttribute();
   // The views must not draw the maps while their columns change.
   const int kept = getState();
   clearStateBits(POINTMAPS | DATAMAPS | 0x0040);
   const bool pushed = pushValuesToMap(front, sourceIndex, destClass, destIndex, sourceColumn, -2,
                                       function, countIntersections);
   // The whole word is put back, so a bit that was clear beforehand stays clear, and a refused
   // push restores it as well.
   setState(kept);
   return pushed;
}
