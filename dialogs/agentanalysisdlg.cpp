#include "dialogs/agentanalysisdlg.h"

#include <algorithm>

#include "dialogs/namelists.h"

CAgentAnalysisDlg::CAgentAnalysisDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
}

int CAgentAnalysisDlg::fieldOfViewFromBins(int bins)
{
   return bins == -1 ? 32 : 2 * bins + 1;
}

int CAgentAnalysisDlg::binsFromFieldOfView(int fieldOfView)
{
   return fieldOfView == 32 ? -1 : (fieldOfView - 1) / 2;
}

int CAgentAnalysisDlg::selectionCode(int movementRule)
{
   switch (movementRule) {
   case 0:
      return 0x1001;
   case 1:
   case 2:
      return movementRule;
   default:
      return movementRule + 0x8FFE;
   }
}

void CAgentAnalysisDlg::showMembers()
{
   c_timesteps->setText(QString::number(timesteps));
   c_fov->setText(QString::number(fieldOfView));
   c_steps->setText(QString::number(steps));
   c_frames->setText(QString::number(frames));
   c_trail_count->setText(QString::number(trailCount));
   c_release_rate->setText(QString::number(releaseRate, 'g'));
   (releaseFromSelected ? c_release_location : c_no_release_location)->setChecked(true);
   c_record_trails->setChecked(recordTrails);
   c_occlusion->setCurrentIndex(movementRule);

   showNames(c_layer_selector, layerNames);
   // A gate layer that no longer names a data map shows (and stores) none.
   const int entry = gateLayer + 1;
   c_layer_selector->setCurrentIndex(entry >= 0 && entry < c_layer_selector->count() ? entry : 0);
}

void CAgentAnalysisDlg::OnOK()
{
   const double rate = c_release_rate->text().toDouble();
   const int turnSteps = c_steps->text().toInt();
   // An agent released at a rate of 0 never comes, and a very high rate
   // fills the map in one step; an agent that never decides never turns.
   if (!(rate > 0.0 && rate <= 100.0)) {
      warn(tr("The release rate must be a number above 0 and at most 100"));
      c_release_rate->setFocus();
      return;
   }
   if (turnSteps < 1) {
      warn(tr("The steps before turn decision must be a whole number of at least 1"));
      c_steps->setFocus();
      return;
   }
   timesteps = c_timesteps->text().toInt();
   releaseFromSelected = c_release_location->isChecked();
   releaseRate = rate;
   fieldOfView = c_fov->text().toInt();
   steps = turnSteps;
   frames = c_frames->text().toInt();
   recordTrails = c_record_trails->checkState() != Qt::Unchecked;
   movementRule = c_occlusion->currentIndex();
   trailCount = c_trail_count->text().toInt();
   gateLayer = std::max(c_layer_selector->currentIndex() - 1, -1);
   accept();
}
