#pragma once

#include <QPointer>
#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/pmemvec.h"
#include "maps/attributetable.h"
#include "ui_colourscaledlg.h"

class QGraphDoc;

// Sets how the displayed map of the current document is coloured: the
// scale, the values where it reaches its cold and hot ends, and for maps of
// shapes which parts of the polygons are drawn. One modeless window that the
// main window owns for its whole life and tells of every change of the
// current document; it reloads itself from that document.
//
// The main window calls setCurrentDocument(document, 1) after a new or
// opened document and every activation of a document's window; with each
// document notice's code (0 as a document goes, 1 as it becomes current,
// the others after changes of its maps, drawings and columns); and with 7
// after each change of selection in the map tree or the attribute list.
class CColourScaleDlg : public CDialogBase, public Ui::CColourScaleDlg
{
   Q_OBJECT

public:
   explicit CColourScaleDlg(QWidget* parent = nullptr);

   // Code 1 makes the document current and reloads (nothing when it is
   // current already); 0 forgets it when it is the current one and empties
   // the dialog; any other code reloads when it is the current one.
   void setCurrentDocument(QGraphDoc* doc, int code);
   // Apply false reloads from the current document; true writes the
   // settings into its displayed map, every column when `all`.
   void exchangeWithDocument(bool apply, bool all);

   // The end names of a scale type: "Blue"/"Red", "Purple"/"Orange",
   // "Black"/"White" or "Thin"/"Thick".
   static QString coldEndName(int scaleType);
   static QString hotEndName(int scaleType);

   // Not owned; null when there is none (or it has gone).
   QPointer<QGraphDoc> document;
   // The thresholds as fractions of the displayed column's range.
   ColourScaleParams params;
   // -1 while no map is loaded.
   int scaleType = -1;
   double minValue = 0.0;
   double maxValue = 0.0;
   QString blueLabel;
   QString redLabel;
   bool showLines = false;
   bool showFill = false;
   bool showCentroids = false;
   // The scale type of each entry of c_color_type.
   pvector<int> scaleTypes;

public slots:
   void OnChangeBlueValue();
   void OnChangeRedValue();
   void OnReleasedRedSlider(int position);
   void OnReleasedBlueSlider(int position);
   void OnSelchangeColor(int index);
   void OnBnClickedShowLines(bool checked);
   void OnBnClickedShowFill(bool checked);
   void OnBnClickedShowCentroids(bool checked);
   void OnBnClickedApplytoall();
   void OnOK() override;
   void OnCancel() override;

private:
   // Reads the map shown now; false when there is none to colour.
   bool loadDisplayedMap();
   void showLoadedState();
   void showEmptyState();
   void showEndsAndFlags();
   void readEndsAndFlags();
   // The value windows and sliders move the thresholds only while a map
   // with a range is loaded: an empty range has no fractions.
   bool valuesUsable() const;
   void changeValue(QLineEdit* window, QSlider* slider, float& fraction);
   void moveSlider(QLineEdit* window, int position);
};
