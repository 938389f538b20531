/*
 * Copies the analysis options record into members and widgets when built, and back into the record
 * on OK once the radius text has passed its tests. In between, exchange moves all values between
 * widgets and members in either direction; OnWeighted reads everything first, changes the weight
 * entry and writes everything back, so other edits survive. Without a record the dialog still
 * opens and closes, but stores nothing.
 */
#include "dialogs/axialanalysisoptionsdlg.h"

#include "dialogs/dialoghost.h"
#include "dialogs/namelists.h"
#include "dialogs/radiustext.h"

namespace {

const char* const listWarning =
    "The radius must either be numeric or 'n'\n Alternatively, for multiple radii, type a list of comma "
    "separated numeric radii (you can include 'n')";

}  // namespace

CAxialAnalysisOptionsDlg::CAxialAnalysisOptionsDlg(const AttributeTable* table, QWidget* parent)
    : CDialogBase(parent)
{
   setupUi(this);
   appendColumnNames(table, columnNames);
   if (const AnalysisOptions* options = findAnalysisOptions()) {
      includeChoice = options->choice != 0;
      includeLocal = options->localMeasures != 0;
      includeRra = options->fullOutput != 0;
      // The list of the last run is not shown: every opening starts from "n".
      radiusText = "n";
      includeWeighted = options->weightColumn != -1;
      // Only whether a weight was in use carries over; the list itself starts at the first column.
      weightIndex = includeWeighted ? 0 : -1;
   }
   c_choice->setChecked(includeChoice);
   c_local->setChecked(includeLocal);
   c_rra->setChecked(includeRra);
   c_weighted->setChecked(includeWeighted);
   c_radius->setText(radiusText);
}

void CAxialAnalysisOptionsDlg::exchange(bool read)
{
   if (read) {
      radiusText = c_radius->text();
      includeChoice = c_choice->checkState() != Qt::Unchecked;
      includeLocal = c_local->checkState() != Qt::Unchecked;
      includeRra = c_rra->checkState() != Qt::Unchecked;
      includeWeighted = c_weighted->checkState() != Qt::Unchecked;
      weightIndex = c_attribute_chooser->currentIndex();
   } else {
      c_radius->setText(radiusText);
      c_choice->setChecked(includeChoice);
      c_local->setChecked(includeLocal);
      c_rra->setChecked(includeRra);
      c_weighted->setChecked(includeWeighted);
      c_attribute_chooser->setCurrentIndex(weightIndex);
   }
}

void CAxialAnalysisOptionsDlg::showMembers()
{
   // The list must be filled before exchange selects an entry, because a combo box cannot select
   // an entry it does not hold yet.
   showNames(c_attribute_chooser, columnNames);
   c_attribute_chooser->setEnabled(includeWeighted);
   weightIndex = includeWeighted ? 0 : -1;
   exchange(false);
}

void CAxialAnalysisOptionsDlg::OnWeighted()
{
   exchange(true);
   c_attribute_chooser->setEnabled(includeWeighted);
   weightIndex = includeWeighted ? 0 : -1;
   exchange(false);
}

void CAxialAnalysisOptionsDlg::OnUpdateRadius()
{
   replaceTextNamingNoRadius(*this, c_radius, tr(listWarning));
}

void CAxialAnalysisOptionsDlg::OnOK()
{
   exchange(true);
   // This test runs with or without a record and puts the text back to "n"; a failure in the list
   // parse below leaves the typed text in place for correction.
   if (!radiusTextMayNameARadius(radiusText)) {
      warn(tr(listWarning));
      radiusText = "n";
      exchange(false);
      c_radius->setFocus();
      return;
   }
   AnalysisOptions* options = findAnalysisOptions();
   if (options != nullptr) {
      // The record keeps its old list until the whole text is good.
      pvector<double> radii;
      if (!radiusListFromDialogText(radiusText, radii) || !radiiAreSteps(radii, true)) {
         warn(tr("Each radius in the list must either be 'n' or a number in the range 1-99"));
         c_radius->setFocus();
         return;
      }
      options->radiusList = radii;
      options->choice = includeChoice ? 1 : 0;
      options->localMeasures = includeLocal ? 1 : 0;
      options->fullOutput = includeRra ? 1 : 0;
      // An index outside the names, such as 3 with three columns or -1 from an empty list, stores
      // -1, which the next opening reads as no weight.
      const bool columnChosen = weightIndex >= 0 && static_cast<size_t>(weightIndex) < columnNames.size();
      options->weightColumn = includeWeighted && columnChosen ? weightIndex : -1;
   }
   accept();
}
