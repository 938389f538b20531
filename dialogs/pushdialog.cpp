/*
 * Copies the destination names by position, fills the controls from the members at showing, and
 * copies the controls back on OK. destinationIndex is a position in destinationNames.
 */
#include "dialogs/pushdialog.h"

#include "dialogs/namelists.h"

CPushDialog::CPushDialog(const pqmap<IntPair, pstring>& destinations, QWidget* parent)
    : CDialogBase(parent)
{
   setupUi(this);
   for (size_t i = 0; i < destinations.size(); i++) {
      destinationNames.push_back(destinations.value(i));
   }
}

void CPushDialog::showMembers()
{
   showNames(c_layer_selector, destinationNames);
   c_layer_selector->setCurrentIndex(0);
   // The member has the last word: -1 clears the selection, so that OnOK() can insist on a choice.
   c_layer_selector->setCurrentIndex(destinationIndex);
   c_origin_attribute->setText(originAttribute);
   c_origin_layer->setText(originLayer);
   c_count_intersections->setChecked(countIntersections);
   c_function->setCurrentIndex(pushFunction);
}

void CPushDialog::OnOK()
{
   const int chosen = c_layer_selector->currentIndex();
   // Tested before any member is written, so a refused OK leaves the earlier values in place.
   if (chosen < 0 || static_cast<size_t>(chosen) >= destinationNames.size()) {
      warn(destinationNames.size() == 0 ? tr("There is no map to push the values to")
                                        : tr("Please choose the map to push the values to"));
      return;
   }
   destinationIndex = chosen;
   originAttribute = c_origin_attribute->text();
   originLayer = c_origin_layer->text();
   countIntersections = c_count_intersections->checkState() != Qt::Unchecked;
   pushFunction = c_function->currentIndex();
   accept();
}
