#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_segmentanalysisdlg.h"

class AttributeTable;

// The options of the angular segment analysis of the displayed segment map,
// read from the program's analysis options record when built and written
// on OK.
class CSegmentAnalysisDlg : public CDialogBase, public Ui::CSegmentAnalysisDlg
{
   Q_OBJECT

public:
   // The table of the displayed segment map, whose columns can weight the
   // measures; read here and not kept.
   explicit CSegmentAnalysisDlg(const AttributeTable* table, QWidget* parent = nullptr);

   // 0 tulip, 1 full angular, -1 neither chosen.
   int analysisType = -1;
   int tulipBins = 0;
   // 0 segment steps, 1 metric, 2 angular, -1 none chosen.
   int radiusType = -1;
   QString radiusText;
   bool includeChoice = false;
   bool includeWeighted = false;
   // Entry of the weight list, -1 none.
   int weightIndex = -1;
   pqvector<pstring> columnNames;

public slots:
   void OnAnalysisType(bool);
   void OnAnalysisTulip(bool);
   void OnUpdateRadius(QString text);
   void OnWeighted(bool checked);
   void OnOK() override;

protected:
   void showMembers() override;

private:
   void exchange(bool read);
   // The controls that only the tulip analysis uses.
   void enableTulipControls(bool enabled);
   void chooseFullAngular();
};
