#pragma once

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_agentanalysisdlg.h"

// The settings of a batch agent analysis. The command fills the members
// from the document's agent engine and its last agent set, and writes them
// back after OK.
class CAgentAnalysisDlg : public CDialogBase, public Ui::CAgentAnalysisDlg
{
   Q_OBJECT

public:
   explicit CAgentAnalysisDlg(QWidget* parent = nullptr);

   // The field of view shown for a program's view bins (-1: all 32 bins),
   // and the bins stored back for a field of view.
   static int fieldOfViewFromBins(int bins);
   static int binsFromFieldOfView(int fieldOfView);
   // The destination-selection code of a movement rule (entry of c_occlusion).
   static int selectionCode(int movementRule);

   int timesteps = 0;
   bool releaseFromSelected = false;
   double releaseRate = 0.0;
   int fieldOfView = 0;
   int steps = 0;
   // Each agent's lifetime in time steps.
   int frames = 0;
   bool recordTrails = false;
   int trailCount = 50;
   int movementRule = 0;
   // The data map that receives gate counts, -1 none.
   int gateLayer = -1;
   // "<None>", then every data map in document order.
   pqvector<pstring> layerNames;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
