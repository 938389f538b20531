#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/pairs.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_pushdialog.h"

// Asks where the displayed column's values go, how several origin values
// meeting one destination object combine, and whether to count them.
class CPushDialog : public CDialogBase, public Ui::CPushDialog
{
   Q_OBJECT

public:
   // The destinations keyed by (map kind code, map index); the names are
   // copied in key order, nothing else is kept.
   explicit CPushDialog(const pqmap<IntPair, pstring>& destinations, QWidget* parent = nullptr);

   pqvector<pstring> destinationNames;
   // -1 until a destination is chosen; OK refuses to close without one.
   int destinationIndex = -1;
   QString originLayer;
   QString originAttribute;
   // 0 maximum, 1 minimum, 2 average, 3 total.
   int pushFunction = 0;
   bool countIntersections = false;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
