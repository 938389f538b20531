#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/pmemvec.h"
#include "ui_makelayerdlg.h"

// How a new map is made from the maps shown now: its kind and name, whether
// the original stays, whether attributes are copied and, for segment maps
// made from line maps, whether short stubs are removed.
class CMakeLayerDlg : public CDialogBase, public Ui::CMakeLayerDlg
{
   Q_OBJECT

public:
   // The dialog's own kind bits, offered before showing and chosen after OK.
   enum Kind : int {
      DRAWING = 1,
      DATA = 2,
      AXIAL = 4,
      CONVEX = 8,
      SEGMENT = 32
   };
   // What the new map is made from.
   enum Origin : int {
      FROM_DRAWING = 1,
      FROM_DATA_MAP = 2,
      FROM_SHAPE_GRAPH = 4
   };

   explicit CMakeLayerDlg(QWidget* parent = nullptr);

   QString origin;
   QString layerName;
   bool keepOriginal = true;
   bool pushValues = false;
   bool removeStubs = false;
   int percentage = 0;
   int originKind = FROM_DRAWING;
   // Before showing the kinds offered, as bits; after OK the chosen kind.
   int mapKinds = 0;
   // The kind of each entry of the list, made when shown.
   pvector<int> kindCodes;

public slots:
   void OnSelchangeLayerType(int index);
   void OnRemoveStubs(bool checked);
   void OnOK() override;

protected:
   void showMembers() override;

private:
   // While the list is being filled its selection changes are not the
   // user's; one mark for every instance.
   static bool s_filling;
   int m_designedHeight = 0;
};
