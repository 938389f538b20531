#pragma once

class PointMap;
class QGraphDoc;
class ShapeMap;

// The dialog loops of the formula commands, on the map given (a point map
// or a shape map; neither gives a warning). Each shows the formula dialog
// until its formula parses and runs or the user cancels. The run goes on a
// thread of its own while the document counts as busy; after half a second
// a modal progress dialog offers Cancel, which stops the run at the next
// row, the rows done keeping their values.

// Replaces the values of the column; true when a formula was applied, and
// then stored as the column's formula.
bool replaceColumnContents(QGraphDoc* document, PointMap* pointMap, ShapeMap* shapeMap,
                           int column);
// Selects the objects for which the query is true in place of the old
// selection; true when the query ran.
bool selectByFormula(QGraphDoc* document, PointMap* pointMap, ShapeMap* shapeMap);
