/*
 * Turns the state of the active document and window into enabled and checked actions and buttons.
 * The menu functions each work out their own entries from a fresh snapshot of facts, while
 * updateToolbar() switches everything off first and then allows what the facts support, moving the
 * map view back to selection if its tool is no longer offered. showToolsOfActiveWindow() picks the
 * tool bars for a window kind and copies that view's settings to the buttons. The scatter plot's
 * selectors share one list of columns, filled from the model under its lock and read again when a
 * row is chosen.
 */
#include "app/mainwindow.h"

#include <algorithm>
#include <initializer_list>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include "app/documentfacts.h"
#include "app/graphdoc.h"
#include "dialogs/latin1.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"
#include "views/tableview.h"
#include "views/view3d.h"

// What each menu enables, disables and checks as it opens, the refresh of
// the tool bars and the mode buttons, and the scatter plot's axis
// selectors. Every rule reads one DocumentFacts of the active document, so
// that nothing here reads the model of a document whose job is running.

namespace {

using F = DocumentFacts;

// The pointers are used untested, so this may only run once the actions it is given have been
// created.
void enable(std::initializer_list<QAction*> actions, bool on)
{
   for (QAction* action : actions) {
      action->setEnabled(on);
   }
}

void enable(std::initializer_list<QToolButton*> buttons, bool on)
{
   for (QToolButton* button : buttons) {
      button->setEnabled(on);
   }
}

// Drawing lines needs one of these four map types and an editable state of exactly 2. Clearing in
// the Edit menu accepts any state but 0, so a state of 1 allows clearing but no line tools.
bool lineEditable(const F& f)
{
   const int type = f.displayedMapType;
   const bool lineMap = type == F::MAP_DATA || type == F::MAP_CONVEX || type == F::MAP_AXIAL || type == F::MAP_PESH;
   return lineMap && f.editableState == 2;
}

// Processed points can be linked as they are. A shape graph must be in front, have its state bit
// set and not be a segment map.
bool linkable(const F& f)
{
   return f.processedPointsInFront() ||
          (f.shapeGraphInFront() && f.shapeGraphs() && f.shapeGraphType != F::MAP_SEGMENT);
}

} // namespace

void MainWindow::updateFileMenu()
{
   MainWindowCommands& c = commands;
   // The test is for an open window rather than a document, so these entries follow whichever
   // sub-window is active.
   const bool active = mdiArea()->activeSubWindow() != nullptr;
   enable({c.fileClose, c.fileSave, c.fileSaveAs, c.fileProperties}, active);
   enable({c.filePrint, c.filePrintPreview}, active && activeWindowKind != QGraphDoc::VIEW_3D);
}

void MainWindow::updateEditMenu()
{
   MainWindowCommands& c = commands;
   // The facts are taken before the test for a document, so F::of() is also called with null;
   // f.document then tells the two cases apart.
   const F f = F::of(activeDocument());
   if (!f.document) {
      enable({c.editUndo, c.editCopyData, c.editCopyScreen, c.editExportScreen, c.editClear, c.editQuery,
              c.editSelectToLayer},
             false);
      return;
   }
   c.editUndo->setEnabled(f.canUndo);
   enable({c.editCopyScreen, c.editExportScreen}, true);
   c.editClear->setEnabled(f.editableState != 0);
   c.editQuery->setEnabled(!f.busy && f.analysedInFront());
   c.editSelectToLayer->setEnabled(f.selection);
}

void MainWindow::updateMapMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   if (!f.document) {
      enable({c.mapNew, c.mapDelete, c.mapConvert, c.mapConvertDrawing, c.mapConvertShapes, c.mapImport,
              c.mapExport},
             false);
      return;
   }
   // The conversions from shapes accept either a shape graph or a data map, as long as it is the
   // one in front.
   const bool shapesInFront = f.shapeGraphInFront() || f.dataMapInFront();
   enable({c.mapNew, c.mapImport}, true);
   enable({c.mapDelete, c.mapExport}, f.viewClass != 0 && !f.busy);
   c.mapConvert->setEnabled(!f.busy && shapesInFront);
   c.mapConvertDrawing->setEnabled(!f.busy && f.drawing());
   c.mapConvertShapes->setEnabled(shapesInFront);
}

void MainWindow::updateAttributesMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   enable({c.addColumn, c.columnProperties}, f.columnsOpen());
   // These four act on an existing column, so they need a usable one as well as open columns;
   // adding a column does not.
   enable({c.renameColumn, c.updateColumn, c.removeColumn, c.pushValues}, f.columnsOpen() && f.usableColumn());
}

void MainWindow::updateVisibilitySubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   const bool d = f.document;
   c.setGrid->setEnabled(d && (f.drawing() || f.unprocessedPointsInFront()));
   c.makeGraph->setEnabled(d && f.unprocessedPointsInFront());
   c.isovistPath->setEnabled(d && f.drawing());
   c.runVisibilityAnalysis->setEnabled(d && f.processedPointsInFront());
   // Two maps are involved: the data map in front supplies the lines, and a processed point map
   // must exist besides it.
   c.linesToMergePoints->setEnabled(d && !f.busy && f.dataMapInFront() && f.pointMaps() && f.pointMapProcessed);
}

void MainWindow::updateStepDepthSubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   // A step depth is measured from the selection, so all three entries share that condition.
   const bool d = f.document && f.selection;
   c.visibilityStep->setEnabled(d && f.analysedInFront());
   c.visibilityMetricStep->setEnabled(d && (f.processedPointsInFront() || f.segmentMapInFront()));
   c.visibilityAngularStep->setEnabled(d && f.processedPointsInFront());
}

void MainWindow::updateAgentToolsSubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   c.runAgentAnalysis->setEnabled(f.document && f.processedPointsInFront() && !f.busy);
   // This entry goes by the kind of the active window, not by the map in front.
   c.loadAgentProgram->setEnabled(f.document && activeWindowKind == QGraphDoc::VIEW_3D);
}

void MainWindow::updateAxialSubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   const bool idle = f.document && !f.busy;
   // "Shape graphs" tests the state bit: the type is that of the displayed
   // shape graph whatever is in front.
   c.runGraphAnalysis->setEnabled(idle && f.shapeGraphs() && f.shapeGraphType != F::MAP_SEGMENT);
   c.axialStepDepth->setEnabled(f.document && f.analysedInFront() && f.selection);
   // The shape graph's type separates these entries. When idle with an all-line map in front and
   // its state bit set, the graph analysis, the fewest-line map and loading unlinks are on, but
   // converting points to unlinks is off because it needs MAP_AXIAL.
   c.fewestLineMap->setEnabled(idle && f.shapeGraphs() && f.shapeGraphType == F::MAP_ALLLINE);
   c.pointsToUnlinks->setEnabled(idle && f.shapeGraphInFront() && f.shapeGraphType == F::MAP_AXIAL);
   c.loadUnlinks->setEnabled(idle && f.shapeGraphInFront() && f.shapeGraphType != F::MAP_SEGMENT);
}

void MainWindow::updateSegmentSubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   enable({c.runSegmentAnalysis, c.runTopologicalAnalysis}, f.document && f.segmentMapInFront());
}

void MainWindow::updateSegmentStepDepthSubMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   const bool d = f.document && f.selection;
   c.segmentAngularStep->setEnabled(d && f.analysedInFront());
   c.segmentTopologicalStep->setEnabled(d && f.segmentMapInFront());
   c.segmentMetricStep->setEnabled(d && (f.processedPointsInFront() || f.segmentMapInFront()));
}

void MainWindow::updateViewMenu()
{
   MainWindowCommands& c = commands;
   const F f = F::of(activeDocument());
   // The two colour entries work without a document.
   enable({c.viewBackground, c.viewForeground}, true);
   enable({c.recentreView, c.showGrid}, f.document);
   // Without a document the check mark keeps its last state; the entry is disabled then.
   if (f.document) {
      c.showGrid->setChecked(f.showGrid);
   }
   c.attributeSummary->setEnabled(f.document && !f.busy && f.viewClass != 0);
}

void MainWindow::updateWindowViewEntries()
{
   QGraphDoc* document = activeDocument();
   const F f = F::of(document);
   const std::array<QAction*, 4> views{windowMapAct, windowScatterAct, windowTableAct, window3DAct};
   // The view codes index the array above, so VIEW_MAP must be 1, the codes must run without gaps
   // to VIEW_3D, and the array must keep their order.
   for (int slot = QGraphDoc::VIEW_MAP; slot <= QGraphDoc::VIEW_3D; slot++) {
      QAction* action = views[static_cast<size_t>(slot - 1)];
      if (action == nullptr) {
         continue;
      }
      // A plot and a table show attribute values, so they need an analysed map in front; the map
      // and 3D views need only a document.
      const bool needsAnalysis = slot == QGraphDoc::VIEW_SCATTER || slot == QGraphDoc::VIEW_TABLE;
      action->setEnabled(f.document && (!needsAnalysis || f.analysedInFront()));
      action->setCheckable(true);
      // A check mark means that the document has such a view, so several entries can be checked at
      // once.
      action->setChecked(document != nullptr && document->view(slot) != nullptr);
   }
}

void MainWindow::updateToolbar()
{
   MainWindowCommands& c = commands;
   // Everything goes off first, so the early return below leaves a window without a document fully
   // disabled, and later steps only need to switch things on.
   enable({c.mapImport, c.fileSave, c.addColumn, c.updateColumn, c.removeColumn, c.pushValues, c.invertColourRange,
           c.zoomToSelection, c.recentreView, c.setGrid, c.renameColumn},
          false);
   enable({c.selectButton, c.dragButton, c.zoomButton, c.fillButton, c.pencilButton, c.lineButton, c.isovistButton,
           c.axialMapButton, c.stepDepthButton, c.linkButton},
          false);
   // Unlike the command buttons, these two may be null, so they cannot go through enable().
   for (QToolButton* button : {mapIndex.addButton, mapIndex.removeButton}) {
      if (button != nullptr) {
         button->setEnabled(false);
      }
   }
   QGraphDoc* document = activeDocument();
   const F f = F::of(document);
   // While a job runs the tree and the list take no changes; they are
   // brought up to date once it has ended.
   const bool idleCurrent = m_currentDocument == nullptr || !m_currentDocument->isBusy();
   // The tree and the list follow m_currentDocument, which can differ from the active document, so
   // they are set before the return for a missing active document.
   indexTree->setEnabled(idleCurrent);
   attributeList->setEnabled(idleCurrent);
   if (!f.document) {
      return;
   }
   enable({c.mapImport, c.fileSave, c.addColumn, c.recentreView}, true);
   enable({c.selectButton, c.dragButton}, true);
   c.zoomToSelection->setEnabled(f.selection);
   c.zoomButton->setEnabled(f.drawingShown || f.analysedInFront());
   c.setGrid->setEnabled(f.drawing() || f.unprocessedPointsInFront());

   // A tool that the map in front no longer offers gives way to selection.
   QQuelvaneView* view = activeMapView();
   // No tool has the code -1, which stands for having no map view.
   const int tool = view != nullptr ? view->currentTool() : -1;
   // The tool is read once, before any rule runs, and each rule compares against that value. For
   // example, with TOOL_PENCIL active and no unprocessed points in front, the first rule finds 9
   // in its list, returns the view to selection and checks the select button; the later rules do
   // not match 9.
   auto leave = [&](std::initializer_list<int> tools) {
      if (view != nullptr && std::find(tools.begin(), tools.end(), tool) != tools.end()) {
         view->OnEditSelect();
         c.selectButton->setChecked(true);
      }
   };
   if (f.unprocessedPointsInFront()) {
      enable({c.fillButton, c.pencilButton}, true);
   } else {
      leave({TOOL_FILL, TOOL_SEMI_FILL, TOOL_PENCIL});
   }
   if (lineEditable(f)) {
      c.lineButton->setEnabled(true);
   } else {
      leave({TOOL_LINE, TOOL_POLYGON});
   }
   if (f.drawing()) {
      c.isovistButton->setEnabled(true);
   } else {
      leave({TOOL_ISOVIST, TOOL_HALF_ISOVIST});
   }
   if (linkable(f)) {
      c.linkButton->setEnabled(true);
   } else {
      leave({TOOL_JOIN, TOOL_UNJOIN});
   }
   if (f.drawing()) {
      c.axialMapButton->setEnabled(true);
   } else {
      leave({TOOL_AXIAL_SEED});
   }
   c.stepDepthButton->setEnabled(f.analysedInFront() && f.selection);
   if (f.columnsOpen() && f.usableColumn()) {
      enable({c.renameColumn, c.updateColumn, c.removeColumn, c.pushValues, c.invertColourRange}, true);
      for (QToolButton* button : {mapIndex.addButton, mapIndex.removeButton}) {
         if (button != nullptr) {
            button->setEnabled(true);
         }
      }
   }
}

// The caller must pass the kind that belongs to the widget, because the casts below are unchecked.
void MainWindow::showToolsOfActiveWindow(QWidget* widget, int kind)
{
   MainWindowCommands& c = commands;
   auto showBars = [&](bool edit, bool plot, bool view3d) {
      c.editToolBar->setVisible(edit);
      c.plotToolBar->setVisible(plot);
      c.view3dToolBar->setVisible(view3d);
   };
   switch (kind) {
   case QGraphDoc::VIEW_SCATTER: {
      showBars(false, true, false);
      auto* plot = static_cast<QPlotView*>(widget);
      makeDocumentCurrent(plot->document());
      // The selectors are shared by the plots of all documents, so they are refilled for the plot
      // that has just come to the front.
      fillAxisSelectors(plot->document());
      c.toggleColour->setChecked(plot->isMonochrome());
      c.toggleOrigin->setChecked(plot->showsOrigin());
      c.viewTrendLine->setChecked(plot->showsTrendLine());
      c.plotEquation->setChecked(plot->showsEquation());
      c.plotRSquared->setChecked(plot->showsRSquared());
      break;
   }
   case QGraphDoc::VIEW_TABLE:
      showBars(false, false, false);
      break;
   case QGraphDoc::VIEW_3D: {
      showBars(false, false, true);
      auto* view = static_cast<Q3DView*>(widget);
      const F f = F::of(view->document());
      const int mode = view->mode();
      c.pan3d->setChecked(mode == MODE_PAN);
      c.rotate3d->setChecked(mode == MODE_ROTATE);
      c.zoom3d->setChecked(mode == MODE_ZOOM);
      c.playLoop->setChecked(mode == MODE_PLAY_LOOP);
      const bool processed = f.processedPointsInFront();
      c.importTraces->setEnabled(processed);
      c.addAgent->setEnabled(processed);
      if (processed) {
         // The mode is shown only while agents can be added. If the points in front are no longer
         // processed, a view still in that mode is switched to rotating.
         c.addAgent->setChecked(mode == MODE_ADD_AGENT);
      } else if (mode == MODE_ADD_AGENT) {
         view->setRotateMode();
         c.rotate3d->setChecked(true);
      }
      // Play, pause and stop need at least one agent in the scene; with agents, the check mark
      // follows whether the view is running.
      const bool agents = view->scene().agents.size() != 0;
      enable({c.agentsPlay, c.agentsPause, c.agentsStop}, agents);
      if (agents) {
         (view->isRunning() ? c.agentsPlay : c.agentsPause)->setChecked(true);
      } else {
         // The exclusive group would keep one of them checked.
         c.agentsGroup->setExclusive(false);
         c.agentsPlay->setChecked(false);
         c.agentsPause->setChecked(false);
         c.agentsGroup->setExclusive(true);
      }
      c.agentTrails->setChecked(view->showsTrails());
      c.filled3d->setChecked(view->fillsFloor());
      break;
   }
   case QGraphDoc::VIEW_MAP: {
      showBars(true, false, false);
      auto* view = static_cast<QQuelvaneView*>(widget);
      // Each tool's button, with the picture and mode of the button's
      // family; the first code of a family checks the family's current
      // mode, the second always its second mode.
      const struct
      {
         int tool;
         QToolButton* button;
         const char* image;
         QAction* mode;
      } shown[] = {
         {TOOL_DRAG, c.dragButton, nullptr, nullptr},
         {TOOL_ZOOM_IN, c.zoomButton, ":/images/win/b-5-3.png", c.currentZoom},
         {TOOL_ZOOM_OUT, c.zoomButton, ":/images/win/b-5-4.png", c.zoomOut},
         {TOOL_FILL, c.fillButton, nullptr, nullptr},
         {TOOL_SEMI_FILL, c.fillButton, nullptr, nullptr},
         {TOOL_AUGMENTED_FILL, c.fillButton, nullptr, nullptr},
         {TOOL_PENCIL, c.pencilButton, nullptr, nullptr},
         {TOOL_LINE, c.lineButton, ":/images/win/b-5-10.png", c.currentLine},
         {TOOL_POLYGON, c.lineButton, ":/images/win/b-5-11.png", c.polygonMode},
         {TOOL_ISOVIST, c.isovistButton, ":/images/win/b-5-12.png", c.currentIsovist},
         {TOOL_HALF_ISOVIST, c.isovistButton, ":/images/win/b-5-13.png", c.partialIsovistMode},
         {TOOL_AXIAL_SEED, c.axialMapButton, nullptr, nullptr},
         {TOOL_JOIN, c.linkButton, ":/images/win/b-5-16.png", c.currentLink},
         {TOOL_UNJOIN, c.linkButton, ":/images/win/b-5-17.png", c.unlinkMode},
      };
      const int tool = view->currentTool();
      // A tool without an entry in the table, such as TOOL_SELECT, falls back to the select
      // button.
      QToolButton* button = c.selectButton;
      for (const auto& entry : shown) {
         if (entry.tool == tool) {
            button = entry.button;
            // In the table the image and the mode are either both set or both null, so this one
            // test also guards the mode pointer. TOOL_POLYGON, for example, gives the line button
            // picture b-5-11 and checks polygonMode.
            if (entry.image != nullptr) {
               button->setIcon(QIcon(entry.image));
               entry.mode->setChecked(true);
            }
         }
      }
      button->setChecked(true);
      makeDocumentCurrent(view->document());
      view->document()->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
      break;
   }
   default:
      showBars(false, false, false);
      break;
   }
}

void MainWindow::jobStateChanged(QGraphDoc* document)
{
   updateToolbar();
   // The index is rebuilt only when the job of the document it shows has ended, since it reads the
   // model. The tool bar is refreshed for any document's change of state.
   if (document == m_currentDocument && !document->isBusy()) {
      IndexUpdateGuard updating;
      rebuildIndex();
   }
}

// Refills both selectors and gives each axis of the document's scatter plot a valid column. Does
// nothing if the document is null or has no such plot.
void MainWindow::fillAxisSelectors(QGraphDoc* document)
{
   auto* plot = document != nullptr ? qobject_cast<QPlotView*>(document->view(QGraphDoc::VIEW_SCATTER)) : nullptr;
   if (plot == nullptr) {
      return;
   }
   IndexUpdateGuard updating;
   std::vector<std::pair<int, QString>>& list = mapIndex.selectorColumns;
   MetaGraph* model = document->graph();
   // The lock is tried, not waited for. If the model is held elsewhere, the list and displayed
   // column from the last successful read are used below.
   if (model != nullptr && model->tryLock(this)) {
      list.clear();
      // With no map in front there is no table, and the list stays empty.
      AttributeTable* table = (model->getViewClass() & MetaGraph::VIEWFRONT) != 0 ? model->getAttributeTable() : nullptr;
      if (table != nullptr) {
         // The reference number has column number -1 and takes row 0, so column i sits in row i +
         // 1.
         list.emplace_back(-1, tr("Ref Number"));
         for (int i = 0; i < table->getColumnCount(); ++i) {
            list.emplace_back(i, fromModelText(table->getColumnName(i)));
         }
      }
      mapIndex.selectorDisplayed = model->getDisplayedAttribute();
      // The names have been copied, so the lock can go before the widgets are touched.
      model->unlock(this);
   }
   xAxisSelector->clear();
   yAxisSelector->clear();
   for (const auto& entry : list) {
      xAxisSelector->addItem(entry.second);
      yAxisSelector->addItem(entry.second);
   }
   const int rows = static_cast<int>(list.size());
   if (rows == 0) {
      return;
   }
   // The displayed column's row; the first column's for the reference
   // column or none, "Ref Number" when there are no columns.
   int displayedRow = rows > 1 ? 1 : 0;
   // Starting at row 1 keeps the reference number from matching a displayed column of -1. With
   // three columns and column 2 displayed, row 3 is found; with -1 displayed, the row stays 1.
   for (int row = 1; row < rows; ++row) {
      if (list[static_cast<size_t>(row)].first == mapIndex.selectorDisplayed) {
         displayedRow = row;
      }
   }
   // A row remembered by the plot may be negative or lie past the end once columns have been
   // removed, and using it would index outside the list.
   auto valid = [rows](int row) { return row >= 0 && row < rows; };
   // Y is settled first because X falls back to Y's row. With three rows, column 1 displayed and
   // remembered rows of -1 for X and 5 for Y, both are invalid, so Y takes row 2 and X follows it.
   const int yRow = valid(plot->selectorEntry(1)) ? plot->selectorEntry(1) : displayedRow;
   plot->setAxisColumn(1, list[static_cast<size_t>(yRow)].first, true);
   yAxisSelector->setCurrentIndex(yRow);
   const int xRow = valid(plot->selectorEntry(0)) ? plot->selectorEntry(0) : yRow;
   plot->setAxisColumn(0, list[static_cast<size_t>(xRow)].first, true);
   xAxisSelector->setCurrentIndex(xRow);
}

namespace {

// The axis of the active document's scatter plot gets the column of the
// selector's row.
void chooseAxis(MainWindow* window, QComboBox* selector, int axis)
{
   // Refilling the selectors from code changes their current row too. Without this test such a
   // change would be stored as the user's choice and overwrite the remembered row.
   if (indexUpdating) {
      return;
   }
   QGraphDoc* document = window->activeDocument();
   auto* plot = document != nullptr ? qobject_cast<QPlotView*>(document->view(QGraphDoc::VIEW_SCATTER)) : nullptr;
   const int row = selector->currentIndex();
   const auto& list = window->mapIndex.selectorColumns;
   // The order matters: a plot that is not null implies a document, so isBusy() is reached only
   // with a valid pointer. The row is -1 when nothing is selected.
   if (plot == nullptr || document->isBusy() || row < 0 || row >= static_cast<int>(list.size())) {
      return;
   }
   plot->setAxisColumn(axis, list[static_cast<size_t>(row)].first, true);
   // The row is remembered so that fillAxisSelectors() can restore the choice when the selectors
   // are next filled.
   plot->setSelectorEntry(axis, row);
   document->requestViewRedraw(QGraphDoc::VIEW_SCATTER, QGraphDoc::REDRAW_TOTAL);
}

} // namespace

// The text is ignored: the column is found by row, which stays unambiguous even if two columns
// have the same name.
void MainWindow::OnSelchangeViewSelector_X(const QString&)
{
   chooseAxis(this, xAxisSelector, 0);
}

// Axis 1 is Y and axis 0 is X, the same numbering that fillAxisSelectors() uses.
void MainWindow::OnSelchangeViewSelector_Y(const QString&)
{
   chooseAxis(this, yAxisSelector, 1);
}
