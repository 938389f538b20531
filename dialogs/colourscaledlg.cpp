/*
 * Keeps a colour scale window in step with the displayed map and writes its settings back on
 * request. A reload finds the map, copies its value range, thresholds and flags into members, then
 * shows either those or an empty state. Edits change members and widgets and enable the buttons;
 * the map is written only by exchangeWithDocument with apply set. The thresholds are held as
 * fractions of the range, while the text windows show real values and the sliders whole percents.
 * A scaleType of -1 marks that nothing is loaded and blocks both threshold edits and writing.
 */
#include "dialogs/colourscaledlg.h"

#include <utility>

#include <QSignalBlocker>

#include "app/graphdoc.h"
#include "document/metagraph.h"

namespace {

const char* const scaleEntries[] = {"Equal Ranges (3-Colour)",      "Equal Ranges (Blue-Red)",
                                    "Equal Ranges (Purple-Orange)", "Quelvanor Classic",
                                    "Equal Ranges (Greyscale)",     "Equal Ranges (Monochrome)"};
// Runs parallel to scaleEntries: the entry at index 1 stands for type 5. The two arrays must keep
// the same order and length, as the constructor walks them together.
const int entryScaleTypes[] = {0, 5, 4, 3, 1, 2};

QString twoDecimals(double value)
{
   return QString::asprintf("%.2f", value);
}

// The map whose colours the dialog sets: a point map when point maps are in
// front, else the shape graph or data map in front. Null when none carries
// values to colour.
struct ShownMap
{
   PointMap* points = nullptr;
   ShapeMap* shapes = nullptr;
};

ShownMap shownMap(MetaGraph& graph)
{
   ShownMap shown;
   // Both pointers stay null here, which the callers take as nothing to show or write.
   if (!graph.isDisplayedMapProcessed()) {
      return shown;
   }
   const int viewClass = graph.getViewClass();
   if (viewClass & MetaGraph::VIEWVGA) {
      shown.points = &graph.getPointMaps().getDisplayedPointMap();
   } else if (viewClass & MetaGraph::VIEWAXIAL) {
      ShapeGraphs& graphs = graph.getShapeGraphs();
      // The sign is tested before the cast, since -1 as a size_t would become a huge index.
      if (graphs.displayedMap >= 0 && static_cast<size_t>(graphs.displayedMap) < graphs.size()) {
         shown.shapes = &graphs.at(static_cast<size_t>(graphs.displayedMap));
      }
   } else {
      ShapeMaps<ShapeMap>& maps = graph.getDataMaps();
      if (maps.displayedMap >= 0 && static_cast<size_t>(maps.displayedMap) < maps.size()) {
         shown.shapes = &maps.at(static_cast<size_t>(maps.displayedMap));
      }
   }
   return shown;
}

// The document's model, or null when there is no document or a job is
// changing the model on the worker.
MetaGraph* modelOf(const QPointer<QGraphDoc>& document)
{
   return document != nullptr ? document->graph() : nullptr;
}

}  // namespace

CColourScaleDlg::CColourScaleDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   // A window of its own even when the main window owns it.
   setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
   for (QSlider* slider : {c_blue_slider_ctrl, c_red_slider_ctrl}) {
      slider->setRange(0, 100);
      slider->setTickInterval(10);
   }
   {
      // The first item added to an empty combo box becomes current and emits a change signal.
      // Blocking it keeps the selection from being handled while scaleTypes is still being filled.
      const QSignalBlocker blocker(c_color_type);
      for (int i = 0; i < 6; i++) {
         c_color_type->addItem(tr(scaleEntries[i]));
         scaleTypes.push_back(entryScaleTypes[i]);
      }
   }
   showEmptyState();
}

namespace {

// The names of the cold and hot ends of a scale type.
std::pair<const char*, const char*> endNames(int type)
{
   switch (type) {
   case 0:
   case 3:
   case 5:
      return {"Blue", "Red"};
   case 4:
      return {"Purple", "Orange"};
   case 1:
      return {"Black", "White"};
   // Type 2, and any type without a case of its own.
   default:
      return {"Thin", "Thick"};
   }
}

}  // namespace

QString CColourScaleDlg::coldEndName(int type)
{
   return tr(endNames(type).first);
}

QString CColourScaleDlg::hotEndName(int type)
{
   return tr(endNames(type).second);
}

void CColourScaleDlg::setCurrentDocument(QGraphDoc* doc, int code)
{
   if (code == 1) {
      if (doc != document) {
         document = doc;
         exchangeWithDocument(false, false);
      }
   } else if (doc == document) {
      // The document is forgotten before the reload, so loadDisplayedMap finds no model and the
      // empty state is shown.
      if (code == 0) {
         document = nullptr;
      }
      exchangeWithDocument(false, false);
   }
}

void CColourScaleDlg::exchangeWithDocument(bool apply, bool all)
{
   if (!apply) {
      if (loadDisplayedMap()) {
         showLoadedState();
      } else {
         showEmptyState();
      }
      return;
   }
   // The check boxes are read only now, because their click handlers enable OK without storing the
   // new state.
   readEndsAndFlags();
   MetaGraph* graph = modelOf(document);
   // Nothing is written while no map is loaded: the settings would belong
   // to no column.
   if (graph == nullptr || scaleType == -1) {
      return;
   }
   const ShownMap shown = shownMap(*graph);
   if (shown.points == nullptr && shown.shapes == nullptr) {
      return;
   }
   // The entry on screen decides the type; the loaded scaleType stands only when no entry is
   // selected.
   const int entry = c_color_type->currentIndex();
   if (entry >= 0 && static_cast<size_t>(entry) < scaleTypes.size()) {
      scaleType = scaleTypes[static_cast<size_t>(entry)];
   }
   // The two fractions are already in params, kept there by changeValue, so only the type has to
   // be filled in.
   params.type = scaleType;
   if (shown.points != nullptr) {
      shown.points->setColourScaleParams(params, all);
   } else {
      shown.shapes->setColourScaleParams(params, all);
      // These flags belong to the map as a whole and are written whatever `all` says. Point maps
      // have no such flags here.
      shown.shapes->showLines = showLines;
      shown.shapes->showFill = showFill;
      shown.shapes->showCentroids = showCentroids;
   }
   // The scale is stored with the columns, so the file has changed.
   document->setModified(true);
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
}

bool CColourScaleDlg::loadDisplayedMap()
{
   MetaGraph* graph = modelOf(document);
   if (graph == nullptr) {
      return false;
   }
   const ShownMap shown = shownMap(*graph);
   if (shown.points == nullptr && shown.shapes == nullptr) {
      return false;
   }
   AttributeTable& table =
       shown.points != nullptr ? shown.points->getAttributeTable() : shown.shapes->attributes;
   const int column =
       shown.points != nullptr ? shown.points->getDisplayedAttribute() : shown.shapes->getDisplayedAttribute();
   if (column < -1 || column >= table.getColumnCount()) {
      return false;
   }
   // The reference numbers have no column with stored extremes, so their range runs from 0 to the
   // key of the region's far corner cell, or to the shape map's next reference.
   if (column == -1) {
      minValue = 0.0;
      if (shown.points != nullptr) {
         maxValue = pixelKey(shown.points->pointToCell(shown.points->getRegion().max));
      } else {
         maxValue = shown.shapes->nextObjectRef;
      }
   } else {
      minValue = table.getColumn(column).min;
      maxValue = table.getColumn(column).max;
   }
   params.blue = table.displayParams.blue;
   params.red = table.displayParams.red;
   params.type = table.displayParams.type;
   scaleType = params.type;
   // A point map leaves the flags of the last shape map in place; they are not written to point
   // maps either.
   if (shown.shapes != nullptr) {
      showLines = shown.shapes->showLines != 0;
      showFill = shown.shapes->showFill != 0;
      showCentroids = shown.shapes->showCentroids != 0;
   }
   for (size_t i = 0; i < scaleTypes.size(); i++) {
      if (scaleTypes[i] == scaleType) {
         // The entry follows the loaded type; choosing it must not read the
         // old check states back over the flags just loaded.
         const QSignalBlocker blocker(c_color_type);
         c_color_type->setCurrentIndex(static_cast<int>(i));
         break;
      }
   }
   return true;
}

bool CColourScaleDlg::valuesUsable() const
{
   // The second test also keeps changeValue from dividing by zero.
   return scaleType != -1 && maxValue != minValue;
}

void CColourScaleDlg::showLoadedState()
{
   blueLabel = coldEndName(scaleType);
   redLabel = hotEndName(scaleType);
   const double range = maxValue - minValue;
   // With a range of 2 to 10 and a blue fraction of 0.25 the window shows 4.00 and the slider
   // stands at 25.
   c_blue_value_window->setText(twoDecimals(minValue + range * params.blue));
   c_red_value_window->setText(twoDecimals(minValue + range * params.red));
   c_blue_slider_ctrl->setValue(static_cast<int>(params.blue * 100));
   c_red_slider_ctrl->setValue(static_cast<int>(params.red * 100));
   c_color_type->setEnabled(true);
   // A column of one value has no range to set thresholds in.
   const bool values = valuesUsable();
   for (QWidget* w : std::initializer_list<QWidget*>{c_blue_value_window, c_red_value_window,
                                                     c_blue_slider_ctrl, c_red_slider_ctrl}) {
      w->setEnabled(values);
   }
   // The widgets now match the map, so there is nothing to apply until the next edit.
   c_ok->setEnabled(false);
   c_applytoall->setEnabled(false);
   showEndsAndFlags();
}

void CColourScaleDlg::showEmptyState()
{
   // This mark must be set whenever no map is loaded: valuesUsable and exchangeWithDocument both
   // rely on it to refuse work.
   scaleType = -1;
   blueLabel = tr("Min");
   redLabel = tr("Max");
   c_color_type->setEnabled(false);
   c_blue_value_window->clear();
   c_red_value_window->clear();
   c_blue_slider_ctrl->setValue(0);
   c_red_slider_ctrl->setValue(100);
   for (QWidget* w : std::initializer_list<QWidget*>{c_blue_value_window, c_red_value_window,
                                                     c_blue_slider_ctrl, c_red_slider_ctrl, c_ok,
                                                     c_applytoall}) {
      w->setEnabled(false);
   }
   showEndsAndFlags();
}

void CColourScaleDlg::showEndsAndFlags()
{
   c_blue->setText(blueLabel);
   c_red->setText(redLabel);
   c_show_lines->setChecked(showLines);
   c_show_fill->setChecked(showFill);
   c_show_centroids->setChecked(showCentroids);
}

void CColourScaleDlg::readEndsAndFlags()
{
   blueLabel = c_blue->text();
   redLabel = c_red->text();
   showLines = c_show_lines->checkState() != Qt::Unchecked;
   showFill = c_show_fill->checkState() != Qt::Unchecked;
   showCentroids = c_show_centroids->checkState() != Qt::Unchecked;
}

// Turns typed text into a threshold and moves the slider to match. In a range of 2 to 10, typing 4
// gives (4 - 2) / 8 = 0.25 and slider position 25. A value outside the range gives a fraction
// below 0 or above 1, which is kept, while the slider stops at its end.
void CColourScaleDlg::changeValue(QLineEdit* window, QSlider* slider, float& fraction)
{
   if (!valuesUsable()) {
      return;
   }
   // Text that is not a number counts as 0.
   const double v = window->text().toDouble();
   fraction = static_cast<float>((v - minValue) / (maxValue - minValue));
   slider->setValue(static_cast<int>(fraction * 100));
   c_ok->setEnabled(true);
   c_applytoall->setEnabled(true);
}

// The reverse of changeValue for the text alone: position 25 in a range of 2 to 10 writes 4.00.
// The fraction in params and the buttons are not touched here.
void CColourScaleDlg::moveSlider(QLineEdit* window, int position)
{
   window->setText(twoDecimals(minValue + position / 100.0 * (maxValue - minValue)));
}

void CColourScaleDlg::OnChangeBlueValue()
{
   changeValue(c_blue_value_window, c_blue_slider_ctrl, params.blue);
}

void CColourScaleDlg::OnChangeRedValue()
{
   changeValue(c_red_value_window, c_red_slider_ctrl, params.red);
}

void CColourScaleDlg::OnReleasedRedSlider(int position)
{
   moveSlider(c_red_value_window, position);
}

void CColourScaleDlg::OnReleasedBlueSlider(int position)
{
   moveSlider(c_blue_value_window, position);
}

void CColourScaleDlg::OnSelchangeColor(int index)
{
   // The check boxes are read first because showEndsAndFlags below writes all flags back; without
   // this, clicks not yet applied would be undone.
   readEndsAndFlags();
   if (index < 0 || static_cast<size_t>(index) >= scaleTypes.size()) {
      return;
   }
   scaleType = scaleTypes[static_cast<size_t>(index)];
   blueLabel = coldEndName(scaleType);
   redLabel = hotEndName(scaleType);
   showEndsAndFlags();
   c_ok->setEnabled(true);
   c_applytoall->setEnabled(true);
}

void CColourScaleDlg::OnBnClickedShowLines(bool)
{
   // The flag itself is picked up from the check box later, by readEndsAndFlags.
   c_ok->setEnabled(true);
}

void CColourScaleDlg::OnBnClickedShowFill(bool)
{
   c_ok->setEnabled(true);
}

void CColourScaleDlg::OnBnClickedShowCentroids(bool)
{
   c_ok->setEnabled(true);
}

void CColourScaleDlg::OnBnClickedApplytoall()
{
   exchangeWithDocument(true, true);
   c_ok->setEnabled(false);
   c_applytoall->setEnabled(false);
}

void CColourScaleDlg::OnOK()
{
   // The window stays open after OK. Apply to all keeps its state, so the same settings can still
   // be spread to the other columns.
   exchangeWithDocument(true, false);
   c_ok->setEnabled(false);
}

void CColourScaleDlg::OnCancel()
{
   // The window is only hidden, so setCurrentDocument goes on updating it while it is out of
   // sight.
   hide();
}
