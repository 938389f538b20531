/*
 * Carries out the user's commands on the maps, columns and layers of the open document. A command
 * gets the model from idleModel(), checks what is displayed, asks through a dialog where a choice
 * is needed, and then changes the model. New or removed maps and columns are passed on with
 * announceChange(); deleted shapes, undo and shape conversion set m_modified and call
 * setAllViewsChanged() instead. The displayed map and its displayed column are the shared state
 * most of this turns on, so they are set before a change is announced.
 */
#include "app/graphdoc.h"

#include <fstream>
#include <memory>

#include <QDialog>

#include "app/busyscope.h"
#include "app/cmscommunicator.h"
#include "app/displayedmaps.h"
#include "dialogs/attributechooserdlg.h"
#include "dialogs/attributesummary.h"
#include "dialogs/columnpropertiesdlg.h"
#include "dialogs/convertshapesdlg.h"
#include "dialogs/latin1.h"
#include "dialogs/layerchooserdlg.h"
#include "dialogs/newlayerdlg.h"
#include "dialogs/prompts.h"
#include "dialogs/pushdialog.h"
#include "dialogs/renameobjectdlg.h"
#include "document/metagraph.h"

namespace {

const char* const DUPLICATE_COLUMN_TEXT =
   "Sorry, another column already has this name, please choose a unique column name";

// Whether a column other than `except` bears the name, byte for byte; the
// reference column's name is not one of them.
bool otherColumnNamed(const AttributeTable& table, const pstring& name, int except = -2)
{
   // Counting from 0 leaves the reference column out. The default -2 equals no index visited here,
   // so the name of a new column is compared with every existing one.
   for (int column = 0; column < table.getColumnCount(); column++) {
      if (column != except && table.getColumn(column).name == name) {
         return true;
      }
   }
   return false;
}

// The displayed map's table; null without a model or a displayed map.
AttributeTable* displayedTable(MetaGraph* model)
{
   // A null model is let through so that callers can chain this to idleModel() and test the table
   // alone.
   return model != nullptr ? model->getAttributeTable(-1, -1) : nullptr;
}

// The label and key of every map of a list, but one, for the push dialog.
template <class Maps>
void addDestinations(pqmap<IntPair, pstring>& destinations, Maps& maps, int viewClass,
                     const char* prefix, int except)
{
   // The key pairs the view class with the index in that class's list, the two values pushValues()
   // later hands to pushDisplayedValues(). With `except` at -1 no index matches and the whole list
   // goes in.
   for (size_t i = 0; i < maps.size(); i++) {
      if (static_cast<int>(i) != except) {
         destinations.insert_sorted(IntPair(viewClass, static_cast<int>(i)),
                                    pstring(prefix) + maps.at(i).getName(), 0);
      }
   }
}

}

// Takes a null graph() to mean that a task is running. The user has been told by the time null is
// returned, so callers just leave without a message of their own.
MetaGraph* QGraphDoc::idleModel()
{
   MetaGraph* model = graph();
   if (model == nullptr) {
      promptWarning(this, tr("Warning"), tr("Please wait, another task is running"));
   }
   return model;
}

// The same dialog object serves every round of the loop: a refused name brings it back until a
// name passes or the user cancels. The model stays untouched until both tests are passed.
void QGraphDoc::addColumn()
{
   MetaGraph* model = idleModel();
   AttributeTable* table = displayedTable(model);
   if (table == nullptr) {
      return;
   }
   CRenameObjectDlg dialog(tr("Column"), QString());
   while (dialog.exec() == QDialog::Accepted) {
      if (dialog.newName.isEmpty()) {
         promptWarning(this, tr("Warning"), tr("Column name cannot be empty"));
         continue;
      }
      const pstring name = toModelText(dialog.newName);
      // The table would empty a column of that name rather than add one.
      if (otherColumnNamed(*table, name)) {
         promptWarning(this, tr("Notice"), tr(DUPLICATE_COLUMN_TEXT));
         continue;
      }
      // addAttribute() gives the index of the new column, which goes on display before the
      // announcement, so that whoever reacts to it finds the new column already chosen.
      model->setDisplayedAttribute(model->addAttribute(name));
      announceChange(CHANGE_COLUMNS);
      requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
      return;
   }
}

// Gives the column's index after renaming, or -1 when there is nothing to follow up: an index out
// of range, a cancelled dialog or an unchanged name. The caller goes on with this result, not with
// the index it passed in.
int QGraphDoc::askColumnName(AttributeTable& table, int column)
{
   if (column < 0 || column >= table.getColumnCount()) {
      return -1;
   }
   const pstring current = table.getColumn(column).name;
   CRenameObjectDlg dialog(tr("Column"), fromModelText(current));
   while (dialog.exec() == QDialog::Accepted) {
      const pstring name = toModelText(dialog.newName);
      // Tested before the other two checks, so that confirming an unchanged name ends quietly,
      // even for a column whose name is empty.
      if (name == current) {
         return -1;
      }
      // A column without a name could be told from no other in the lists
      // and formulas that name columns.
      if (name.empty()) {
         promptWarning(this, tr("Warning"), tr("Column name cannot be empty"));
         continue;
      }
      if (otherColumnNamed(table, name, column)) {
         promptWarning(this, tr("Notice"), tr(DUPLICATE_COLUMN_TEXT));
         continue;
      }
      return table.renameColumn(column, name);
   }
   return -1;
}

void QGraphDoc::renameColumn()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const int column = model->getDisplayedAttribute();
   AttributeTable* table = model->getAttributeTable(-1, -1);
   // A negative index stands for the reference column, which is treated as locked. It is tested
   // first, so isAttributeLocked() is not asked about it.
   if (column < 0 || table == nullptr || model->isAttributeLocked(column)) {
      promptWarning(this, tr("Warning"), tr("Cannot rename locked column"));
      return;
   }
   const int renamed = askColumnName(*table, column);
   if (renamed == -1) {
      return;
   }
   // The display follows the index that the renaming gave back, so the same column stays on
   // screen.
   model->setDisplayedAttribute(renamed);
   announceChange(CHANGE_COLUMNS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

void QGraphDoc::removeColumn()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const int column = model->getDisplayedAttribute();
   if (column < 0 || model->isAttributeLocked(column)) {
      promptWarning(this, tr("Warning"), tr("Cannot remove locked column"));
      return;
   }
   // No is the default button, so pressing Enter by habit keeps the column.
   if (promptQuestion(this, tr("Quelvanor"),
                      tr("Are you sure you want to delete the currently displayed column?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      return;
   }
   // The column before it takes its place on screen, the reference column
   // for the first.
   model->setDisplayedAttribute(column - 1);
   // Removed only once the display has moved off it, so the displayed index does not point at a
   // column that is gone. With column 3 shown, 2 is on display when 3 goes; with column 0 shown,
   // the display moves to -1.
   model->removeAttribute(column);
   announceChange(CHANGE_COLUMNS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// Swaps the blue and red ends of the colour scale of the displayed column, so a second call brings
// back the first state. A scale with blue at 0.2 and red at 0.8 becomes one with blue at 0.8 and
// red at 0.2.
void QGraphDoc::invertColourRange()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const DisplayedMaps maps(*model);
   // Works on a copy; the table changes only through setColourScaleParams().
   auto inverted = [](const AttributeTable& table) {
      ColourScaleParams params = table.displayParams;
      std::swap(params.blue, params.red);
      return params;
   };
   if (model->getViewClass() & MetaGraph::VIEWVGA) {
      if (maps.points == nullptr) {
         return;
      }
      AttributeTable& table = maps.points->getAttributeTable();
      const ColourScaleParams params = inverted(table);
      // The scale is held twice, in the table for the column and in the map for what is displayed.
      // Both are written, or the two would disagree.
      table.setColourScaleParams(maps.points->getDisplayedAttribute(), params);
      maps.points->m_displayedColourScale = params;
   } else {
      ShapeMap* map = maps.frontShapes();
      if (map == nullptr) {
         return;
      }
      const ColourScaleParams params = inverted(map->attributes);
      map->attributes.setColourScaleParams(map->getDisplayedAttribute(), params);
      map->displayParams = params;
   }
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// Copies values from the displayed column to another map that the user picks. The origin is found
// from the front view class, the possible targets are gathered under keys, and the key of the
// chosen one tells the model where to push.
void QGraphDoc::pushValues()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const int viewClass = model->getViewClass();
   const bool shapesInFront = (viewClass & (MetaGraph::VIEWAXIAL | MetaGraph::VIEWDATA)) != 0;
   // With no shapes in view the origin can only be a point map, and one that has not been
   // processed is left without a message.
   if (!shapesInFront && !model->isDisplayedPointMapProcessed()) {
      return;
   }
   const DisplayedMaps maps(*model);
   QString originLayer;
   int originColumn = -1;
   const AttributeTable* originTable = nullptr;
   int originGraph = -1;
   int originData = -1;
   // VIEWFRONT masks the class down to what is in front, so maps visible behind it are not taken
   // as the origin. originGraph and originData stay at -1 unless their kind is the origin.
   switch (viewClass & MetaGraph::VIEWFRONT) {
   case MetaGraph::VIEWVGA:
      if (maps.points != nullptr) {
         originLayer = tr("Visibility Graphs: ") + fromModelText(maps.points->getName());
         originColumn = maps.points->getDisplayedAttribute();
         originTable = &maps.points->getAttributeTable();
      }
      break;
   case MetaGraph::VIEWAXIAL:
      if (maps.graph != nullptr) {
         originLayer = tr("Shape Graphs: ") + fromModelText(maps.graph->getName());
         originColumn = maps.graph->getDisplayedAttribute();
         originTable = &maps.graph->attributes;
         originGraph = static_cast<int>(model->getShapeGraphs().getDisplayedMapIndex());
      }
      break;
   case MetaGraph::VIEWDATA:
      if (maps.data != nullptr) {
         originLayer = tr("Data Maps: ") + fromModelText(maps.data->getName());
         originColumn = maps.data->getDisplayedAttribute();
         originTable = &maps.data->attributes;
         originData = static_cast<int>(model->getDataMaps().getDisplayedMapIndex());
      }
      break;
   default:
      break;
   }
   if (originTable == nullptr) {
      promptWarning(this, tr("Warning"), tr("No valid map displayed from which to push data"));
      return;
   }
   pqmap<IntPair, pstring> destinations;
   // The origin is left out of its own list. If data map 1 of three is in front, data maps 0 and 2
   // are offered along with every shape graph; if a shape graph is in front, originData is -1 and
   // all the data maps go in.
   addDestinations(destinations, model->getDataMaps(), MetaGraph::VIEWDATA, "Data Maps: ",
                   originData);
   addDestinations(destinations, model->getShapeGraphs(), MetaGraph::VIEWAXIAL, "Shape Graphs: ",
                   originGraph);
   // Point maps are offered as targets only when the origin is a data map.
   if (originData != -1) {
      addDestinations(destinations, model->getPointMaps(), MetaGraph::VIEWVGA,
                      "Visibility Graphs: ", -1);
   }
   CPushDialog dialog(destinations);
   dialog.originLayer = originLayer;
   // A displayed index of -1, or one beyond the table, shows the name of the reference column
   // instead of reading past the columns.
   dialog.originAttribute = fromModelText(originColumn >= 0 && originColumn <
                                                                   originTable->getColumnCount()
                                             ? originTable->getColumn(originColumn).name
                                             : originTable->refColumnName);
   // The dialog can be accepted without a usable choice, so the index is checked at both ends
   // before key() is called with it.
   if (dialog.exec() != QDialog::Accepted || dialog.destinationIndex < 0 ||
       static_cast<size_t>(dialog.destinationIndex) >= destinations.size()) {
      return;
   }
   const IntPair key = destinations.key(static_cast<size_t>(dialog.destinationIndex));
   bool pushed = false;
   {
      // Busy while the values move, so that nothing else reads the maps.
      const BusyScope busy(*this, std::make_unique<CMSCommunicator>(this));
      pushed = model->pushDisplayedValues(key.a, key.b, dialog.pushFunction,
                                          dialog.countIntersections);
   }
   if (pushed) {
      announceChange(CHANGE_MAPS);
   }
}

// Kind 0 makes a data map, and 1 to 3 pick from shapeGraphTypes at kind - 1, so kind 2 gives
// MAP_AXIAL. Any other kind leaves the model as it is.
void QGraphDoc::addEmptyMap(int kind, const QString& name)
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   static const int shapeGraphTypes[] = {MAP_CONVEX, MAP_AXIAL, MAP_MURN};
   ShapeMap* map = nullptr;
   if (kind == 0) {
      // The map is fetched by the index that adding it returned; a pointer taken before the list
      // grew could be left dangling.
      map = &model->getDataMaps().at(static_cast<size_t>(model->addDataMap(toModelText(name))));
   } else if (kind >= 1 && kind <= 3) {
      map = &model->getShapeGraphs().at(static_cast<size_t>(
         model->addShapeGraph(toModelText(name), shapeGraphTypes[kind - 1])));
   } else {
      return;
   }
   // The new map covers the extent of what the model already holds. A model without one gives a
   // null box, and the grid is then laid over a square of 100 by 100 units centred on the origin.
   Rect2f extent = model->getBoundingBox();
   if (extent.isNull()) {
      extent = Rect2f(Point2f(-50.0, -50.0), Point2f(50.0, 50.0));
   }
   map->initGrid(0, extent);
   map->editable = 1;
   announceChange(CHANGE_MAPS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

void QGraphDoc::deleteMap()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   // Asked with No as the default, because undo() cannot bring a deleted map back.
   if (promptQuestion(this, tr("Quelvanor"),
                      tr("Are you sure you want to delete this map?\nThis action cannot be undone"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      return;
   }
   model->removeDisplayedMap();
   announceChange(CHANGE_MAPS_REPLACED);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

void QGraphDoc::selectionToLayer()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const DisplayedMaps maps(*model);
   ShapeMap* map = maps.frontShapes();
   // Checked before the dialog, so the user is not asked to name a layer that would have nothing
   // in it.
   if (map == nullptr || !model->hasSelection()) {
      return;
   }
   CRenameObjectDlg dialog(tr("Layer"), QString());
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   const QString name = dialog.newName.isEmpty() ? tr("Untitled") : dialog.newName;
   if (!map->makeLayerFromSelection(toModelText(name))) {
      promptWarning(this, tr("Warning"),
                    tr("Couldn't create new layer.\nPlease note there is a limit of 64 layers per "
                       "map."));
      return;
   }
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
   announceChange(CHANGE_MAPS);
}

// States 0 and 1 both refuse, each with its own reason; any other state lets the deletion go on.
// Points and shapes are removed by different calls, and `removed` brings their outcomes together.
void QGraphDoc::deleteSelection()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   switch (model->getEditableState()) {
   case 0:
      promptWarning(this, tr("Warning"),
                    tr("Cannot delete: the geometry forming this graph cannot be edited."));
      return;
   case 1:
      promptWarning(this, tr("Warning"), tr("Cannot delete: this graph is currently uneditable."));
      return;
   default:
      break;
   }
   bool removed = false;
   const DisplayedMaps maps(*model);
   if (model->getFrontClass() == MetaGraph::VIEWVGA) {
      removed = model->removePoints();
   } else if (ShapeMap* map = maps.frontShapes()) {
      // The count before and after tells whether anything went: 12 shapes with 3 selected leave 9,
      // which differs, while an empty selection leaves 12 and the document is not marked as
      // modified.
      const int before = map->getShapeCount();
      map->removeSelectedShapes();
      removed = map->getShapeCount() != before;
   }
   if (removed) {
      m_modified = true;
      setAllViewsChanged();
   }
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// Whether there is something to take back is the model's to say, and it is asked first. What comes
// back may be any shape on the map, so all the views are marked as changed.
void QGraphDoc::undo()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   if (!model->canUndo()) {
      promptWarning(this, tr("Warning"), tr("Sorry, no undo available for this map"));
      return;
   }
   model->undo();
   m_modified = true;
   setAllViewsChanged();
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// Gives the state after the switch, for the caller to show. False also comes back when the model
// is not available, in which case the grid setting has not changed.
bool QGraphDoc::toggleShowGrid()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return false;
   }
   model->m_showGrid = model->m_showGrid ? 0 : 1;
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
   return model->m_showGrid != 0;
}

void QGraphDoc::pointsToUnlinks()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   ShapeMaps<ShapeMap>& dataMaps = model->getDataMaps();
   if (dataMaps.size() == 0) {
      promptWarning(this, tr("Warning"), tr("No data source layers for unlink points"));
      return;
   }
   // The names go in by data map index, so the row picked in the dialog is used directly as an
   // index into dataMaps. Leaving out or sorting an entry would break that match.
   pqvector<pstring> names;
   for (size_t i = 0; i < dataMaps.size(); i++) {
      names.push_back(pstring("Data Maps: ") + dataMaps.at(i).getName());
   }
   CLayerChooserDlg dialog(names);
   dialog.message = tr("Please select source layer for unlink points");
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   const DisplayedMaps maps(*model);
   // The unlinks go into the displayed shape graph, so without one there is nothing to do, even
   // after a layer was picked.
   if (maps.graph == nullptr || dialog.layerIndex < 0 ||
       static_cast<size_t>(dialog.layerIndex) >= dataMaps.size()) {
      return;
   }
   maps.graph->unlinkAtPoints(dataMaps.at(static_cast<size_t>(dialog.layerIndex)));
   // Brings the shape graph to the front, so that the result is on screen whichever map was there
   // before.
   model->setViewClass(MetaGraph::SHOWAXIALTOP);
   announceChange(CHANGE_MAPS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// Needs a displayed point map and a displayed data map at once, the lines coming from the second
// and the links going into the first; if either is missing it does nothing.
void QGraphDoc::linesToMergePoints()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const DisplayedMaps maps(*model);
   if (maps.points == nullptr || maps.data == nullptr) {
      return;
   }
   maps.points->linkCellsFromLines(*maps.data);
   model->setViewClass(MetaGraph::SHOWVGATOP);
   announceChange(CHANGE_MAPS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}

// The model is tested here so that the dialog does not open in vain; addEmptyMap() gets it again
// for itself once the dialog has closed. The dialog's layerType must follow the numbering of kinds
// used there.
void QGraphDoc::newMap()
{
   if (idleModel() == nullptr) {
      return;
   }
   CNewLayerDlg dialog;
   if (dialog.exec() == QDialog::Accepted) {
      addEmptyMap(dialog.layerType, dialog.name);
   }
}


void QGraphDoc::convertMapShapes()
{
   MetaGraph* model = idleModel();
   if (model == nullptr ||
       !(model->getViewClass() & (MetaGraph::VIEWAXIAL | MetaGraph::VIEWDATA))) {
      return;
   }
   CConvertShapesDlg dialog;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   const DisplayedMaps maps(*model);
   // A data map can be the displayed one of its list while only a shape graph is in view, so the
   // view class is tested along with the pointer.
   if (!(model->getViewClass() & MetaGraph::VIEWDATA) || maps.data == nullptr) {
      promptWarning(this, tr("Warning"), tr("Cannot perform conversion on this map type"));
      return;
   }
   maps.data->convertPointsToPolygons(dialog.radius, dialog.selectedOnly);
   // Not announced (the maps and columns are the same), but the shapes
   // have changed: the document needs saving and the views drawing again.
   m_modified = true;
   setAllViewsChanged();
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}


// A table that is not null proves that the model is not null either, so the model is used below
// without a test of its own.
void QGraphDoc::showColumnProperties()
{
   MetaGraph* model = idleModel();
   AttributeTable* table = displayedTable(model);
   if (table == nullptr) {
      return;
   }
   CColumnPropertiesDlg dialog(table, model->getDisplayedAttribute());
   dialog.exec();
}


void QGraphDoc::showAttributeSummary()
{
   // Called only for its test and its message; the dialog is given the document and not the model.
   if (idleModel() == nullptr) {
      return;
   }
   CAttributeSummary dialog(this);
   dialog.exec();
}


// The file is opened before the key column is asked for, so a file that cannot be read is reported
// before any further question.
void QGraphDoc::loadUnlinks()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const QString path = prompts().getOpenFileName(this, tr("Import Unlink IDs"), QString(),
                                                  tr("Text files (*.txt)\nAll files (*.*)"),
                                                  nullptr);
   if (path.isEmpty()) {
      return;
   }
   std::ifstream file(path.toUtf8().constData(), std::ios::in | std::ios::binary);
   if (!file.is_open()) {
      promptWarning(this, tr("Warning"),
                    tr("There was an error opening the file.\nPlease check the file is not "
                       "already open"));
      return;
   }
   const DisplayedMaps maps(*model);
   if (maps.graph == nullptr) {
      return;
   }
   // The file names lines by the values of some column, and only the user knows which; the choice
   // is made from the columns of the displayed shape graph.
   CAttributeChooserDlg dialog(&maps.graph->attributes);
   dialog.message = tr("Please select the attribute the file uses as the key for the unlinks");
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   // A failed read returns before the view is switched or anything is announced.
   if (!maps.graph->importUnlinks(file, dialog.attributeIndex)) {
      promptWarning(this, tr("Warning"),
                    tr("There was an error reading the unlink file.\nQuelvanor is expecting a tab "
                       "delimited set of unlink IDs"));
      return;
   }
   model->setViewClass(MetaGraph::SHOWAXIALTOP);
   announceChange(CHANGE_COLUMNS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}
