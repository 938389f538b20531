#pragma once

#include <vector>

#include <QString>

class QTableWidget;

// The read-only tables of column statistics: whole-row selection, fixed
// headers and widths, cells that cannot be selected or edited.
struct StatsTableColumn
{
   const char* header;
   int width;
   bool leftAligned;
};

// Empties the table and gives it the columns and the number of rows.
void prepareStatsTable(QTableWidget* table, const std::vector<StatsTableColumn>& columns, int rows);
// Puts a text into a cell, aligned as its column, and gives its row the
// height of a filled row.
void setStatsCell(QTableWidget* table, int row, int column, const QString& text);

// A number as "%g" writes it, whatever the locale.
QString generalNumberText(double value);
