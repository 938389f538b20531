#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "maps/attributetable.h"

// The rules of the table window that need no widget: which rows a fill
// covers, which table row a listed position shows, how typed text becomes
// a value and when an edit replaces the stored one.

class MetaGraph;

// Rows are made a block at a time as the user scrolls.
constexpr int TABLE_BLOCK_ROWS = 40;

// One past the last listed position that a fill from `first` covers: a
// block of 40 rows, or as many more blocks as the visible rows need, never
// beyond the table.
int fillEnd(int first, int visibleRows, int rowCount);

// The table row at a listed position: the rows are listed in the order of
// the displayed column's index; without a display index covering every
// row, in key order. -1 for a position outside the table.
int rowAtPosition(const AttributeTable& table, int position);

// The number at the start of a typed text, as a value for a cell: leading
// blanks are skipped and whatever follows the number is ignored ("12abc"
// reads 12). Nothing when no number starts the text, or when the number is
// not finite (NaN, infinity, or too large for a cell).
std::optional<double> cellNumber(const QString& text);

// An edit keeps the stored value when it changes it by a relative amount of
// at most 1e-5; a stored 0 is always replaced.
bool editReplacesValue(float stored, double typed);

// Replaces the selection of the displayed map by the rows with these keys
// (unknown keys are skipped): the point map in front through its points,
// else the shape graph or data map in front. The table's check boxes and
// the plot's band both select this way.
void replaceSelection(MetaGraph& model, const std::vector<int>& keys);
