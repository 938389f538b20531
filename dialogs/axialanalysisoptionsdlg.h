#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_axialanalysisoptionsdlg.h"

class AttributeTable;

// The options of the axial analysis of the displayed shape graph, read from
// the program's analysis options record when built and written on OK.
class CAxialAnalysisOptionsDlg : public CDialogBase, public Ui::CAxialAnalysisOptionsDlg
{
   Q_OBJECT

public:
   // The table of the displayed shape graph, whose columns can weight the
   // measures; read here and not kept.
   explicit CAxialAnalysisOptionsDlg(const AttributeTable* table, QWidget* parent = nullptr);

   QString radiusText;
   bool includeChoice = false;
   bool includeLocal = false;
   bool includeRra = false;
   bool includeWeighted = false;
   // Entry of the weight list, -1 none.
   int weightIndex = -1;
   pqvector<pstring> columnNames;

public slots:
   void OnUpdateRadius();
   void OnWeighted();
   void OnOK() override;

protected:
   void showMembers() override;

private:
   void exchange(bool read);
};
