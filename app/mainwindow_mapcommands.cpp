/*
 * Each handler looks up the active document when its command arrives and hands the whole job to
 * one method of that document. Without an active document the command does nothing. No handler
 * tests for a running job, a selection or the kind of map, so those conditions rest on the enabled
 * states set elsewhere in the window and on the document's own methods.
 */
#include "app/mainwindow.h"

#include "app/graphdoc.h"

// The map, layer, column and formula commands of the menus, handed on to the
// active document.

void MainWindow::OnEditUndo()
{
   if (QGraphDoc* document = activeDocument()) {
      document->undo();
   }
}

void MainWindow::OnEditClear()
{
   if (QGraphDoc* document = activeDocument()) {
      document->deleteSelection();
   }
}

void MainWindow::OnEditQuery()
{
   if (QGraphDoc* document = activeDocument()) {
      document->selectByQuery();
   }
}

void MainWindow::OnEditSelectToLayer()
{
   if (QGraphDoc* document = activeDocument()) {
      document->selectionToLayer();
   }
}

void MainWindow::OnLayerNew()
{
   if (QGraphDoc* document = activeDocument()) {
      document->newMap();
   }
}

// "Layer" in the command is "map" in the document: this removes a map, as OnLayerNew adds one.
void MainWindow::OnLayerDelete()
{
   if (QGraphDoc* document = activeDocument()) {
      document->deleteMap();
   }
}

void MainWindow::OnConvertMapShapes()
{
   if (QGraphDoc* document = activeDocument()) {
      document->convertMapShapes();
   }
}

void MainWindow::OnAddColumn()
{
   if (QGraphDoc* document = activeDocument()) {
      document->addColumn();
   }
}

void MainWindow::OnRenameColumn()
{
   if (QGraphDoc* document = activeDocument()) {
      document->renameColumn();
   }
}

void MainWindow::OnUpdateColumn()
{
   if (QGraphDoc* document = activeDocument()) {
      document->updateColumn();
   }
}

void MainWindow::OnRemoveColumn()
{
   if (QGraphDoc* document = activeDocument()) {
      document->removeColumn();
   }
}

void MainWindow::OnColumnProperties()
{
   if (QGraphDoc* document = activeDocument()) {
      document->showColumnProperties();
   }
}

void MainWindow::OnPushToLayer()
{
   if (QGraphDoc* document = activeDocument()) {
      document->pushValues();
   }
}

void MainWindow::OninvertColor()
{
   if (QGraphDoc* document = activeDocument()) {
      document->invertColourRange();
   }
}

// Only the document's flag changes here; updateViewMenu() copies it to the check mark when it next
// runs.
void MainWindow::OnViewShowGrid()
{
   if (QGraphDoc* document = activeDocument()) {
      document->toggleShowGrid();
   }
}

void MainWindow::OnViewSummary()
{
   if (QGraphDoc* document = activeDocument()) {
      document->showAttributeSummary();
   }
}

// Despite its name, this command has the document turn points into unlinks.
void MainWindow::OnToolsAxialConvShapeMap()
{
   if (QGraphDoc* document = activeDocument()) {
      document->pointsToUnlinks();
   }
}

void MainWindow::OnToolsLineLoadUnlinks()
{
   if (QGraphDoc* document = activeDocument()) {
      document->loadUnlinks();
   }
}

// Its counterpart for point maps: the document turns lines into merge points.
void MainWindow::OnToolsPointConvShapeMap()
{
   if (QGraphDoc* document = activeDocument()) {
      document->linesToMergePoints();
   }
}
