/*
 * Sets up tables of statistics and fills them cell by cell. prepareStatsTable() must come first:
 * it makes the header items, from which setStatsCell() takes each column's alignment.
 */
#include "dialogs/statstable.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int filledRowHeight = 20;

Qt::Alignment alignmentFor(bool left)
{
   return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

}  // namespace

void prepareStatsTable(QTableWidget* table, const std::vector<StatsTableColumn>& columns, int rows)
{
   table->setSelectionBehavior(QAbstractItemView::SelectRows);
   // Each row names itself in its first cell.
   table->verticalHeader()->hide();
   // Drops the old cells and headers, so a table can be prepared again for other columns.
   table->clear();
   table->setColumnCount(static_cast<int>(columns.size()));
   table->setRowCount(rows);
   for (int c = 0; c < static_cast<int>(columns.size()); c++) {
      // The table takes ownership of the item.
      auto* header = new QTableWidgetItem(QTableWidget::tr(columns[c].header));
      header->setTextAlignment(alignmentFor(columns[c].leftAligned));
      table->setHorizontalHeaderItem(c, header);
      table->setColumnWidth(c, columns[c].width);
   }
}

void setStatsCell(QTableWidget* table, int row, int column, const QString& text)
{
   auto* item = new QTableWidgetItem(text);
   // Without flags the cell can be neither selected nor edited.
   item->setFlags(Qt::NoItemFlags);
   // A cell without flags would be drawn greyed out, as if disabled.
   item->setForeground(table->palette().brush(QPalette::Active, QPalette::Text));
   const QTableWidgetItem* header = table->horizontalHeaderItem(column);
   // A column without a header item is aligned right.
   const bool left = header != nullptr && (header->textAlignment() & Qt::AlignLeft);
   item->setTextAlignment(alignmentFor(left));
   // The table owns the new item and deletes the one it replaces.
   table->setItem(row, column, item);
   table->setRowHeight(row, filledRowHeight);
}

// Six significant digits, with an exponent for very large or small values: 0.000012345 gives
// "1.2345e-05".
QString generalNumberText(double value)
{
   return QString::asprintf("%g", value);
}
