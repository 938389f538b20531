/*
 * Builds small maps in memory for tests. StandInPointMap answers the PointMapView interface from
 * plain public fields: a test constructs it, adds attribute rows with fill and marks cells with
 * select, and the getters hand that data back. Table rows and selection entries share one packed
 * cell key, while cell states sit in a flat vector. exportFixtureMap returns a ready-made ShapeMap
 * with fixed shapes and attribute values.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "maps/pointmapview.h"
#include "maps/shapemap.h"
#include "shapemap_test_helpers.h"

namespace mapinfotest {

// A small grid of cells with an attribute table, standing in for a point
// map: cell (x, y) is centred at offset + (x, y) * spacing.
class StandInPointMap : public PointMapView
{
public:
   int rows;
   int cols;
   double spacing;
   Point2f offset;
   std::vector<int> states;
   pvector<int> selection;
   AttributeTable table;

   StandInPointMap(int cols_, int rows_, double spacing_, Point2f offset_)
       : rows(rows_), cols(cols_), spacing(spacing_), offset(offset_),
         states(static_cast<size_t>(rows_ * cols_), 0)
   {
      table.insertColumn("Value");
   }

   // Packs x into the high 16 bits and y into the low 16, so (2, 3) gives 2 * 65536 + 3 = 131075.
   // y must stay within 0 to 65535, or its bits run into x.
   static int key(int x, int y) { return static_cast<int>((static_cast<uint32_t>(x) << 16) | y); }

   void fill(int x, int y, std::initializer_list<float> values)
   {
      int row = table.insertRow(key(x, y));
      // Values go in from column 0 on. The constructor makes only "Value", so column 1 and up
      // exist only if the test inserted them.
      int c = 0;
      for (float v : values) {
         table.setValue(row, c++, v);
      }
   }

   void select(std::initializer_list<std::pair<int, int>> cells)
   {
      for (auto [x, y] : cells) {
         // States are stored column by column: with 4 rows, cell (2, 1) is at 2 * 4 + 1 = 9.
         // getCellState uses the same formula, so x and y must lie inside the grid.
         states[static_cast<size_t>(x * rows + y)] |= SELECTED_CELL;
         selection.push_back(key(x, y));
      }
   }

   int getRows() const override { return rows; }
   int getCols() const override { return cols; }
   Rect2f getRegion() const override
   {
      // The offset is a cell centre, so the region reaches half a spacing beyond the outer
      // centres: offset 0, spacing 2 and 3 columns give x from -1 to 5.
      return Rect2f(Point2f(offset.x - spacing / 2, offset.y - spacing / 2),
                    Point2f(offset.x + (cols - 0.5) * spacing, offset.y + (rows - 0.5) * spacing));
   }
   double getSpacing() const override { return spacing; }
   Point2f getOffset() const override { return offset; }
   int getCellState(int x, int y) const override { return states[static_cast<size_t>(x * rows + y)]; }
   const pvector<int>& getSelectionKeys() const override { return selection; }
   const AttributeTable& getAttributeTable() const override { return table; }
};

// One shape of each kind, three columns and a last row on a hidden layer:
// the map whose export is checked in as tests/data/mapinfo_export.mif/.mid.
inline ShapeMap exportFixtureMap()
{
   ShapeMap map("export");
   map.addPointShape(Point2f(1.5, 2), false);
   map.addLineShape(Line(Point2f(10, 0), Point2f(0, 5)), false, false);
   map.addPolyShape(shapetest::points({{0, 0}, {4, 0}, {4, 3}}), true, false);
   map.addPolyShape(shapetest::points({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), false, false);
   map.addPointShape(Point2f(7, 8), false);
   const std::vector<std::vector<float>> values = {{-1, 1.25f, 0},
                                                   {0, 2.5f, 1},
                                                   {0.1f, 3.75f, 2},
                                                   {12, 1e-5f, 3},
                                                   {0.5f, 7, 4}};
   for (const char* name : {"Area", "Mean Depth (R3)", "ref count"}) {
      map.attributes.insertColumn(name);
   }
   for (int r = 0; r < 5; r++) {
      for (int c = 0; c < 3; c++) {
         map.attributes.setValue(r, c, values[r][c]);
      }
   }
   map.attributes.getRow(4).layerMask = 2;
   return map;
}

} // namespace mapinfotest
