/*
 * Offers the map kinds allowed by mapKinds and adapts the other fields to the kind picked.
 * showMembers builds the list together with kindCodes, which maps a list position back to its kind
 * bit; OnSelchangeLayerType and OnOK both rely on that pairing. OK replaces the offered bits in
 * mapKinds with the chosen one, so a caller sets them again before another showing.
 */
#include "dialogs/makelayerdlg.h"

bool CMakeLayerDlg::s_filling = false;

namespace {

struct KindEntry
{
   int code;
   const char* text;
};

// The order here is the order of the list, and the first offered kind is the one selected on
// showing.
const KindEntry KIND_ENTRIES[] = {
   {CMakeLayerDlg::DRAWING, "Drawing Map"}, {CMakeLayerDlg::DATA, "Data Map"},
   {CMakeLayerDlg::AXIAL, "Axial Map"},     {CMakeLayerDlg::CONVEX, "Convex Map"},
   {CMakeLayerDlg::SEGMENT, "Segment Map"},
};

// The height the dialog loses when the two check boxes of a drawing's
// conversion are hidden.
const int CHECK_BOXES_HEIGHT = 75;

}

CMakeLayerDlg::CMakeLayerDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   // Taken before any showing has resized the dialog.
   m_designedHeight = height();
}

void CMakeLayerDlg::showMembers()
{
   // Adding the first entry to an empty combo box makes it current and signals a change before its
   // code is in kindCodes.
   s_filling = true;
   c_layer_type->clear();
   kindCodes.clear();
   for (const KindEntry& entry : KIND_ENTRIES) {
      // With mapKinds 36 (4 + 32) the list holds the axial map and the segment map, and kindCodes
      // is {4, 32}.
      if (mapKinds & entry.code) {
         c_layer_type->addItem(tr(entry.text));
         kindCodes.push_back(entry.code);
      }
   }
   c_layer_type->setCurrentIndex(0);
   const bool fromDrawing = originKind == FROM_DRAWING;
   c_push_values->setVisible(!fromDrawing);
   c_keeporiginal->setVisible(!fromDrawing);
   // A shown dialog keeps its geometry: the height is set from the designed
   // one, so that a second showing does not shrink it again.
   resize(width(), fromDrawing ? m_designedHeight - CHECK_BOXES_HEIGHT : m_designedHeight);
   const bool fromShapeGraph = originKind == FROM_SHAPE_GRAPH;
   c_remove_stubs->setVisible(fromShapeGraph);
   c_percentage->setVisible(fromShapeGraph);
   label_4->setVisible(fromShapeGraph);
   c_layer_type->setCurrentIndex(0);

   c_remove_stubs->setChecked(removeStubs);
   c_push_values->setChecked(pushValues);
   c_keeporiginal->setChecked(keepOriginal);
   c_percentage->setText(QString::number(percentage));
   c_origin->setText(origin);
   c_layer_name->setText(layerName);
   s_filling = false;
   // Runs once the mark is cleared, so the first kind's rules have the last word: its default name
   // replaces the one just put in.
   OnSelchangeLayerType(0);
}

void CMakeLayerDlg::OnSelchangeLayerType(int index)
{
   if (s_filling || index < 0 || static_cast<size_t>(index) >= kindCodes.size()) {
      return;
   }
   const int code = kindCodes[static_cast<size_t>(index)];
   const bool segment = code == SEGMENT;
   if (code == DRAWING) {
      c_layer_name->setText(tr("Drawing Map"));
      c_keeporiginal->setChecked(true);
      // A drawing map always keeps the original and copies no values, so both boxes are forced and
      // locked. Another kind unlocks them but leaves their checks as they are.
      c_keeporiginal->setEnabled(false);
      c_push_values->setChecked(false);
      c_push_values->setEnabled(false);
      c_remove_stubs->setChecked(false);
      c_percentage->setText("0");
   } else {
      for (const KindEntry& entry : KIND_ENTRIES) {
         if (entry.code == code) {
            c_layer_name->setText(code == DATA ? tr("Gate Map") : tr(entry.text));
         }
      }
      c_keeporiginal->setEnabled(true);
      c_push_values->setEnabled(true);
   }
   c_remove_stubs->setEnabled(segment);
   c_percentage->setEnabled(segment);
   label_4->setEnabled(segment);
}

void CMakeLayerDlg::OnRemoveStubs(bool checked)
{
   // Ticking the box proposes 40 percent; clearing it puts back 0, which stands for no removal.
   c_percentage->setText(checked ? "40" : "0");
   c_percentage->setEnabled(checked);
}

void CMakeLayerDlg::OnOK()
{
   removeStubs = c_remove_stubs->isChecked();
   pushValues = c_push_values->isChecked();
   keepOriginal = c_keeporiginal->isChecked();
   bool ok = false;
   percentage = c_percentage->text().toInt(&ok, 10);
   if (!ok) {
      percentage = 0;
   }
   origin = c_origin->text();
   layerName = c_layer_name->text();
   const int index = c_layer_type->currentIndex();
   // With an empty list the index is -1 and mapKinds stays as it was.
   if (index >= 0 && static_cast<size_t>(index) < kindCodes.size()) {
      mapKinds = kindCodes[static_cast<size_t>(index)];
   }
   accept();
}
