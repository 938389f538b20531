/*
 * Edits the analysis options through a set of members, so that the shared record changes only when
 * OK succeeds. The constructor loads the record, exchange moves values between members and
 * widgets, and applyTypeRule enables just the fields that the chosen output type uses. The record
 * has one radius but the dialog has two boxes: whole steps for visibility and a distance for
 * metric analysis. OnOK picks the box by type.
 */
#include "dialogs/optionsdlg.h"

#include <algorithm>
#include <cmath>

#include "dialogs/dialoghost.h"
#include "dialogs/namelists.h"
#include "dialogs/radiustext.h"

COptionsDlg::COptionsDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   if (const AnalysisOptions* options = findAnalysisOptions()) {
      outputType = options->outputType;
      localMeasures = options->localMeasures != 0;
      globalMeasures = options->globalMeasures != 0;
      const double radius = options->radius;
      if (singleRadiusText(radius) == "n") {
         radiusText = metricRadiusText = "n";
      } else if (outputType == 1) {
         // Visibility counts whole steps, so a stored 3.7 is shown as 3.
         radiusText = QString::number(std::trunc(radius), 'f', 0);
         metricRadiusText = "n";
      } else {
         radiusText = "n";
         metricRadiusText = singleRadiusText(radius);
      }
      // Entry 0 is "<None>", so a stored -1 selects it and data map 2 selects entry 3.
      gateEntry = options->gateLayer + 1;
   }
}

void COptionsDlg::exchange(bool read)
{
   QRadioButton* const types[] = {c_output_type, c_radio1, c_radio2, c_radio3, c_radio4};
   if (read) {
      globalMeasures = c_global->checkState() != Qt::Unchecked;
      localMeasures = c_local->checkState() != Qt::Unchecked;
      radiusText = c_radius->text();
      metricRadiusText = c_radius2->text();
      // Stays -1 if no button is checked.
      outputType = -1;
      for (int type = 0; type < 5; type++) {
         if (types[type]->isChecked()) {
            outputType = type;
         }
      }
   } else {
      c_global->setChecked(globalMeasures);
      c_local->setChecked(localMeasures);
      c_radius->setText(radiusText);
      c_radius2->setText(metricRadiusText);
      // The button is set last: a toggle that reaches OnOutputType reads every widget back into
      // the members, so the others must hold their values by then.
      if (outputType >= 0 && outputType < 5) {
         types[outputType]->setChecked(true);
      }
   }
}

void COptionsDlg::showMembers()
{
   showNames(c_layer_selector, layerNames);
   // A gate layer that no longer names a data map shows (and stores) none.
   c_layer_selector->setCurrentIndex(gateEntry >= 0 && gateEntry < c_layer_selector->count() ? gateEntry : 0);
   exchange(false);
   applyTypeRule();
}

void COptionsDlg::applyTypeRule()
{
   // The rule needs the button chosen now, not the type last stored. The members keep the radius
   // texts from before the resets below, so OnOK has to read the widgets again.
   exchange(true);
   const bool visibility = outputType == 1;
   c_local->setEnabled(visibility);
   c_global->setEnabled(visibility);
   c_radius->setEnabled(visibility);
   if (!visibility) {
      c_radius->setText("n");
   }
   if (outputType == 2) {
      c_radius2->setEnabled(true);
   } else {
      // Leaving the metric type drops its radius; choosing it again starts from "n".
      c_radius2->setText("n");
      c_radius2->setEnabled(false);
   }
}

void COptionsDlg::OnOutputType(bool)
{
   applyTypeRule();
}

void COptionsDlg::OnUpdateRadius(QString text)
{
   // toInt gives 0 for text that is not a whole number as well as for zero. Empty text passes so
   // the box can be cleared, and values such as 150 are caught by OnOK.
   if (!text.isEmpty() && text.toInt() == 0 && text != "n") {
      warn(tr("The radius must either be n or number in range 1-99"));
      c_radius->setText("n");
   }
}

void COptionsDlg::OnUpdateRadius2(QString text)
{
   if (!text.isEmpty() && text.toDouble() == 0.0 && text != "n") {
      warn(tr("The radius must either be n or a positive number"));
      c_radius2->setText("n");
   }
}

void COptionsDlg::OnOK()
{
   exchange(true);
   AnalysisOptions* options = findAnalysisOptions();
   // Without a host there is no record to write: the choices stay in the members and the radius is
   // not checked.
   if (options == nullptr) {
      accept();
      return;
   }
   // Nothing is written until the radius passes, so that a refused value
   // never reaches the record.
   double radius = -1.0;
   if (outputType == 1) {
      if (radiusText != "n") {
         // Empty text and fractions such as 2.5 convert to 0 and are refused here.
         const int steps = radiusText.toInt();
         if (steps < 1 || steps > 99) {
            warn(tr("The radius must either be n or a number in the range 1-99"));
            return;
         }
         radius = steps;
      }
   } else if (metricRadiusText != "n") {
      radius = metricRadiusText.toDouble();
      if (!(radius > 0.0) || !std::isfinite(radius)) {
         warn(tr("The radius must either be n or a positive number"));
         return;
      }
   }
   options->localMeasures = localMeasures ? 1 : 0;
   options->globalMeasures = globalMeasures ? 1 : 0;
   options->outputType = outputType;
   // Undoes the shift by one: entry 3 is data map 2 and "<None>" is -1. An empty list has index
   // -1, and the bound keeps -2 out of the record.
   options->gateLayer = std::max(c_layer_selector->currentIndex() - 1, -1);
   options->radius = radius;
   accept();
}
