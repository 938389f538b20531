#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_optionsdlg.h"

// The options of the visibility graph analysis, read from the program's
// analysis options record when built and written into it on OK.
class COptionsDlg : public CDialogBase, public Ui::COptionsDlg
{
   Q_OBJECT

public:
   explicit COptionsDlg(QWidget* parent = nullptr);

   // 0 isovists, 1 visibility, 2 metric, 3 angular, 4 through vision, -1 none chosen.
   int outputType = -1;
   bool globalMeasures = false;
   bool localMeasures = false;
   QString radiusText;
   QString metricRadiusText;
   // "<None>", then every data map in document order: entry k + 1 is data map k.
   pqvector<pstring> layerNames;

public slots:
   void OnOutputType(bool);
   void OnUpdateRadius(QString text);
   void OnUpdateRadius2(QString text);
   void OnOK() override;

protected:
   void showMembers() override;

private:
   void exchange(bool read);
   void applyTypeRule();
   int gateEntry = 0;
};
