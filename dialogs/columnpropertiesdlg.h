#pragma once

#include <array>

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_columnpropertiesdlg.h"

class AttributeTable;

// Shows one column of a table: its name, its stored formula, and the
// average, extremes, spread, count and a ten-band histogram of its values,
// over every counted row and over the selected ones. Changes nothing.
class CColumnPropertiesDlg : public CDialogBase, public Ui::CColumnPropertiesDlg
{
   Q_OBJECT

public:
   // Entries of a statistics record: average (the sum until divided),
   // minimum and maximum (-1 while unset), standard deviation, count, then
   // the counts of bands 0 to 9.
   enum : int { AVERAGE = 0, MINIMUM = 1, MAXIMUM = 2, STD_DEV = 3, COUNT = 4, FIRST_BAND = 5 };
   static constexpr int BANDS = 10;
   using Record = std::array<double, FIRST_BAND + BANDS>;

   struct Statistics
   {
      // Every counted row: a value other than -1 in a visible layer.
      Record attribute;
      // The counted rows that are selected; their bands use the overall
      // minimum and band width.
      Record selection;
      // Only when the overall minimum and maximum are set and differ.
      bool hasBands = false;
      double bandWidth = 0.0;
   };

   // Column -1 is the reference column, whose values are the row keys.
   static Statistics columnStatistics(const AttributeTable& table, int column);
   // "< %f" for band 0, "%f to %f" for bands 1 to 8, "> %f" for band 9.
   static QString bandLabel(const Statistics& statistics, int band);

   CColumnPropertiesDlg(AttributeTable* table, int column, QWidget* parent = nullptr);

   AttributeTable* table = nullptr;
   int columnIndex = -1;
   QString columnName;
   QString nameLabel;
   QString formulaText;
   QString formulaNote;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;

private:
   // Recomputes the statistics table; false puts the texts into the
   // widgets, true reads them back.
   void exchange(bool read);
   void showStatistics();
};
