/*
 * Computes the statistics of one column and shows them beside its name and formula.
 * columnStatistics passes over the rows twice: the first pass gathers sums, counts and extremes,
 * the second uses the finished averages and band width for the deviations and the histogram. Both
 * records share one layout, and the row number in the summary table is also the index into the
 * record, so the enum, the row names and the table rows must stay in the same order. The texts
 * travel between members and widgets through exchange, which recomputes the statistics in either
 * direction.
 */
#include "dialogs/columnpropertiesdlg.h"

#include <cmath>

#include "dialogs/latin1.h"
#include "dialogs/statstable.h"
#include "maps/attributetable.h"

namespace {

constexpr int VALUE_COLUMN = 0;
constexpr int ATTRIBUTE_COLUMN = 1;
constexpr int SELECTION_COLUMN = 2;

// Sums and counts start at 0 and the extremes at -1. The mark cannot be mistaken for a real
// extreme, because rows with the value -1 are skipped before take is called.
CColumnPropertiesDlg::Record emptyRecord()
{
   CColumnPropertiesDlg::Record r{};
   r[CColumnPropertiesDlg::MINIMUM] = -1.0;
   r[CColumnPropertiesDlg::MAXIMUM] = -1.0;
   return r;
}

void take(CColumnPropertiesDlg::Record& r, double value)
{
   // Holds the running sum until average divides it, so it must not be read as a mean before then.
   r[CColumnPropertiesDlg::AVERAGE] += value;
   r[CColumnPropertiesDlg::COUNT] += 1.0;
   if (r[CColumnPropertiesDlg::MINIMUM] == -1.0 || value < r[CColumnPropertiesDlg::MINIMUM]) {
      r[CColumnPropertiesDlg::MINIMUM] = value;
   }
   if (r[CColumnPropertiesDlg::MAXIMUM] == -1.0 || value > r[CColumnPropertiesDlg::MAXIMUM]) {
      r[CColumnPropertiesDlg::MAXIMUM] = value;
   }
}

void average(CColumnPropertiesDlg::Record& r)
{
   // With no counted rows the entry stays 0, and the display shows "No Value" in its place.
   if (r[CColumnPropertiesDlg::COUNT] != 0.0) {
      r[CColumnPropertiesDlg::AVERAGE] /= r[CColumnPropertiesDlg::COUNT];
   }
}

void deviation(CColumnPropertiesDlg::Record& r, double squares)
{
   if (r[CColumnPropertiesDlg::COUNT] != 0.0) {
      // Divides by the full count, not by one less: the values 2 and 4 have average 3 and squares
      // adding up to 2, so the result is sqrt(2 / 2) = 1.
      r[CColumnPropertiesDlg::STD_DEV] = std::sqrt(squares / r[CColumnPropertiesDlg::COUNT]);
   }
}

}  // namespace

CColumnPropertiesDlg::Statistics CColumnPropertiesDlg::columnStatistics(const AttributeTable& table,
                                                                       int column)
{
   Statistics s;
   s.attribute = emptyRecord();
   s.selection = emptyRecord();
   // The values once, as the single-precision numbers the table holds, and
   // whether each row counts.
   std::vector<float> values(static_cast<size_t>(table.getRowCount()));
   std::vector<char> counted(values.size(), 0);
   for (int row = 0; row < table.getRowCount(); row++) {
      const float value = column == -1 ? static_cast<float>(table.getRowKey(row)) : table.getValue(row, column);
      values[static_cast<size_t>(row)] = value;
      if (value == -1.0f || !table.isVisible(row)) {
         continue;
      }
      counted[static_cast<size_t>(row)] = 1;
      take(s.attribute, value);
      if (table.getRow(row).selected) {
         take(s.selection, value);
      }
   }
   const double minimum = s.attribute[MINIMUM];
   const double maximum = s.attribute[MAXIMUM];
   // Equal extremes would give a width of 0 and a division by zero in band, so such a column gets
   // no histogram.
   s.hasBands = minimum != -1.0 && maximum != -1.0 && minimum != maximum;
   if (s.hasBands) {
      s.bandWidth = (maximum - minimum) / BANDS;
   }
   // Both sums must become means before the second pass, which measures each value's distance from
   // them.
   average(s.attribute);
   average(s.selection);

   auto band = [&](double value) {
      // The largest value lands exactly on the top edge: it belongs to the
      // last band, not to one of its own.
      const int b = static_cast<int>(std::floor((value - minimum) / s.bandWidth));
      return b < 0 ? 0 : (b >= BANDS ? BANDS - 1 : b);
   };
   double squares = 0.0;
   double selectedSquares = 0.0;
   for (int row = 0; row < table.getRowCount(); row++) {
      if (!counted[static_cast<size_t>(row)]) {
         continue;
      }
      const double value = values[static_cast<size_t>(row)];
      squares += (value - s.attribute[AVERAGE]) * (value - s.attribute[AVERAGE]);
      const int b = s.hasBands ? band(value) : -1;
      if (b >= 0) {
         s.attribute[static_cast<size_t>(FIRST_BAND + b)] += 1.0;
      }
      if (table.getRow(row).selected) {
         // The spread of the selection is taken around its own average, while its bands use the
         // overall scale so that the two histograms can be compared.
         selectedSquares += (value - s.selection[AVERAGE]) * (value - s.selection[AVERAGE]);
         if (b >= 0) {
            s.selection[static_cast<size_t>(FIRST_BAND + b)] += 1.0;
         }
      }
   }
   deviation(s.attribute, squares);
   deviation(s.selection, selectedSquares);
   return s;
}

// With a minimum of 0 and a width of 5, band 0 reads "< 5.000000", band 3 "15.000000 to 20.000000"
// and band 9 "> 45.000000".
QString CColumnPropertiesDlg::bandLabel(const Statistics& statistics, int band)
{
   const double minimum = statistics.attribute[MINIMUM];
   const double maximum = statistics.attribute[MAXIMUM];
   const double w = statistics.bandWidth;
   if (band == 0) {
      return QString::asprintf("< %f", minimum + w);
   }
   if (band == BANDS - 1) {
      return QString::asprintf("> %f", maximum - w);
   }
   return QString::asprintf("%f", minimum + band * w) + " to " + QString::asprintf("%f", minimum + (band + 1) * w);
}

CColumnPropertiesDlg::CColumnPropertiesDlg(AttributeTable* table_, int column, QWidget* parent)
    : CDialogBase(parent), table(table_), columnIndex(column)
{
   setupUi(this);
   if (table != nullptr) {
      const bool reference = column == -1;
      columnName = fromModelText(reference ? table->refColumnName : table->getColumnName(column));
      // The reference column keeps no formula.
      formulaText = reference ? QString() : fromModelText(table->getColumn(column).formula);
      // The reference test comes first, so getColumn is not called with -1.
      const bool locked = reference || table->getColumn(column).locked;
      nameLabel = locked ? tr("Name (column locked and cannot be edited)") : tr("Name");
   }
   if (!formulaText.isEmpty()) {
      formulaNote = tr("Note: the formula may have been applied to a subset of objects");
   }
   exchange(false);
}

void CColumnPropertiesDlg::showMembers()
{
   exchange(false);
}

void CColumnPropertiesDlg::OnOK()
{
   // The texts go back into the members only; the table is not written.
   exchange(true);
   accept();
}

void CColumnPropertiesDlg::exchange(bool read)
{
   showStatistics();
   if (read) {
      formulaText = c_formula->toPlainText();
      columnName = c_name->text();
      nameLabel = c_name_text->text();
      formulaNote = c_formula_note->text();
   } else {
      c_formula->setPlainText(formulaText);
      c_name->setText(columnName);
      c_name_text->setText(nameLabel);
      c_formula_note->setText(formulaNote);
   }
}

void CColumnPropertiesDlg::showStatistics()
{
   static const char* const rowNames[] = {"Average", "Minimum", "Maximum", "Std Dev", "Count"};
   prepareStatsTable(c_summary, {{"Value", 100, true}, {"Attribute", 100, false}, {"Selection", 100, false}},
                     FIRST_BAND + BANDS);
   // Without a table the prepared rows stay unfilled.
   if (table == nullptr) {
      return;
   }
   const Statistics s = columnStatistics(*table, columnIndex);
   auto cell = [&](const Record& r, int entry) {
      // An empty record holds only zeros and -1 marks, which would look like real results. The
      // count itself is still shown, as 0.
      if (entry != COUNT && r[COUNT] == 0.0) {
         return tr("No Value");
      }
      return generalNumberText(r[static_cast<size_t>(entry)]);
   };
   auto fillRow = [&](int row, const QString& label) {
      setStatsCell(c_summary, row, VALUE_COLUMN, label);
      setStatsCell(c_summary, row, ATTRIBUTE_COLUMN, cell(s.attribute, row));
      setStatsCell(c_summary, row, SELECTION_COLUMN, cell(s.selection, row));
   };
   for (int row = 0; row < FIRST_BAND; row++) {
      fillRow(row, tr(rowNames[row]));
   }
   // Without bands the last ten rows of the table are left unfilled.
   if (s.hasBands) {
      for (int b = 0; b < BANDS; b++) {
         fillRow(FIRST_BAND + b, bandLabel(s, b));
      }
   }
}
