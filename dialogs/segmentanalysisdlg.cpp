/*
 * Carries the segment analysis options from the shared record through the members to the controls
 * and back. exchange() is the one bridge between members and controls, so a slot reads the form
 * first, changes members, and then shows them again; otherwise text typed since the last read
 * would be lost. OnOK() checks the whole form before it touches the record.
 */
#include "dialogs/segmentanalysisdlg.h"

#include "dialogs/dialoghost.h"
#include "dialogs/namelists.h"
#include "dialogs/radiustext.h"

namespace {

const char* const listWarning =
    "The radius must either be numeric or 'n'\nAlternatively, for multiple radii, type a list of comma "
    "separated numeric radii (you can include 'n')";

}  // namespace

CSegmentAnalysisDlg::CSegmentAnalysisDlg(const AttributeTable* table, QWidget* parent)
    : CDialogBase(parent)
{
   setupUi(this);
   appendColumnNames(table, columnNames);
   if (const AnalysisOptions* options = findAnalysisOptions()) {
      // A bin count of 0 in the record marks the full angular analysis. The dialog then holds 1024
      // instead, a count that OnOK() accepts if the user turns to the tulip analysis.
      if (options->tulipBins != 0) {
         analysisType = 0;
         tulipBins = options->tulipBins;
      } else {
         analysisType = 1;
         tulipBins = 1024;
      }
      includeChoice = options->choice != 0;
      radiusType = options->radiusType;
      // The single radius of the last analysis of any kind; its list is not shown.
      radiusText = singleRadiusText(options->radius);
      includeWeighted = options->weightColumn != -1;
      weightIndex = includeWeighted ? 0 : -1;
   }
}

// True copies controls to members, false copies members to controls.
void CSegmentAnalysisDlg::exchange(bool read)
{
   QRadioButton* const radiusTypes[] = {c_radius_type, radioButton, c_radio3};
   if (read) {
      analysisType = c_analysis_type->isChecked() ? 0 : c_radio2->isChecked() ? 1 : -1;
      radiusText = c_radius->text();
      // Text that is not a number becomes 0, which the range check in OnOK() refuses for a tulip
      // analysis.
      tulipBins = c_tulip_bins->text().toInt();
      radiusType = -1;
      for (int type = 0; type < 3; type++) {
         if (radiusTypes[type]->isChecked()) {
            radiusType = type;
         }
      }
      includeChoice = c_choice->checkState() != Qt::Unchecked;
      includeWeighted = c_weighted->checkState() != Qt::Unchecked;
      weightIndex = c_attribute->currentIndex();
   } else {
      if (analysisType == 0) {
         c_analysis_type->setChecked(true);
      } else if (analysisType == 1) {
         c_radio2->setChecked(true);
      }
      c_radius->setText(radiusText);
      c_tulip_bins->setText(QString::number(tulipBins));
      // With -1 no button is touched, so whichever was checked stays checked.
      if (radiusType >= 0 && radiusType < 3) {
         radiusTypes[radiusType]->setChecked(true);
      }
      c_choice->setChecked(includeChoice);
      c_weighted->setChecked(includeWeighted);
      c_attribute->setCurrentIndex(weightIndex);
   }
}

// c_radio3 is left out because it is the one radius type the full angular analysis uses.
// c_attribute is left to the callers, as it also depends on the weighting.
void CSegmentAnalysisDlg::enableTulipControls(bool enabled)
{
   for (QWidget* control : {static_cast<QWidget*>(c_tulip_bins), static_cast<QWidget*>(c_choice),
                            static_cast<QWidget*>(c_radius_type), static_cast<QWidget*>(radioButton),
                            static_cast<QWidget*>(c_weighted)}) {
      control->setEnabled(enabled);
   }
}

// Sets the members first and shows them through exchange(false), which also writes back radiusText
// and tulipBins. A caller that follows user input must therefore have read the form.
void CSegmentAnalysisDlg::chooseFullAngular()
{
   includeChoice = false;
   includeWeighted = false;
   radiusType = 2;
   analysisType = 1;
   weightIndex = -1;
   exchange(false);
   enableTulipControls(false);
   c_attribute->setEnabled(false);
}

void CSegmentAnalysisDlg::showMembers()
{
   showNames(c_attribute, columnNames);
   if (analysisType == 1) {
      chooseFullAngular();
      return;
   }
   enableTulipControls(true);
   c_attribute->setEnabled(includeWeighted);
   weightIndex = includeWeighted ? 0 : -1;
   exchange(false);
}

void CSegmentAnalysisDlg::OnAnalysisType(bool)
{
   exchange(true);
   enableTulipControls(true);
   c_attribute->setEnabled(false);
}

void CSegmentAnalysisDlg::OnAnalysisTulip(bool)
{
   // Keeps the radius and bin count typed so far, which chooseFullAngular() writes back to the
   // form.
   exchange(true);
   chooseFullAngular();
}

void CSegmentAnalysisDlg::OnWeighted(bool checked)
{
   exchange(true);
   c_attribute->setEnabled(checked);
   // Must follow the read, which would overwrite it. Turning weighting on picks the first column,
   // turning it off picks none.
   weightIndex = checked ? 0 : -1;
   exchange(false);
}

void CSegmentAnalysisDlg::OnUpdateRadius(QString)
{
   replaceTextNamingNoRadius(*this, c_radius, tr(listWarning));
}

void CSegmentAnalysisDlg::OnOK()
{
   exchange(true);
   // An empty text is refused here too, since it names no radius, and is replaced by "n".
   if (!radiusTextMayNameARadius(radiusText)) {
      warn(tr(listWarning));
      radiusText = "n";
      exchange(false);
      c_radius->setFocus();
      return;
   }
   AnalysisOptions* options = findAnalysisOptions();
   // Without a record there is nothing to write to, so the dialog closes with only its members
   // set, and the checks below are passed over.
   if (options == nullptr) {
      accept();
      return;
   }
   // The record keeps every old value until the whole form is good.
   pvector<double> radii;
   const bool parsed = radiusListFromDialogText(radiusText, radii);
   // Segment steps have the narrower range, so they are tested first to give the fitting message.
   // "150" is refused here but accepted for the other radius types; "1,n" passes, as -1 is exempt.
   if (radiusType == 0 && (!parsed || !radiiAreSteps(radii, false))) {
      warn(tr("Each radius in the list must either be 'n' or a number in the range 1-99"));
      c_radius->setFocus();
      return;
   }
   if (!parsed) {
      warn(tr("Each radius in the list must either be 'n' or a number in the range 0.0 to infinity"));
      c_radius->setFocus();
      return;
   }
   // Any bin count but 0 runs the tulip analysis, which sorts turns into an
   // even number of bins; fewer than four cannot tell turns apart.
   if (analysisType != 1) {
      // 7 stops here, while 2 is even and falls to the range check below; 4 and 1024 are both
      // accepted.
      if (tulipBins % 2 != 0) {
         warn(tr("The number of tulip bins must be an even number"));
         c_tulip_bins->setFocus();
         return;
      }
      if (tulipBins < 4 || tulipBins > 1024) {
         warn(tr("The number of tulip bins must be from 4 to 1024"));
         c_tulip_bins->setFocus();
         return;
      }
   }
   // Nothing can fail from here on, so the record gets these values together or not at all.
   options->radiusList = radii;
   options->choice = includeChoice ? 1 : 0;
   options->radiusType = radiusType;
   // The 0 is what the constructor reads back as the full angular analysis.
   options->tulipBins = analysisType == 1 ? 0 : tulipBins;
   const bool columnChosen = weightIndex >= 0 && static_cast<size_t>(weightIndex) < columnNames.size();
   // Weighting ticked without a valid entry in the list is stored as no weighting.
   options->weightColumn = includeWeighted && columnChosen ? weightIndex : -1;
   accept();
}
