#include "app/mainwindow.h"

#include "app/graphdoc.h"

// The menu commands that hand on to a command of the active document.

void MainWindow::OnEditUndo() {}

void MainWindow::OnEditClear() {}

void MainWindow::OnEditQuery() {}

void MainWindow::OnEditSelectToLayer() {}

void MainWindow::OnLayerNew() {}

void MainWindow::OnLayerDelete() {}

void MainWindow::OnLayerConvert() {}

void MainWindow::OnLayerConvertDrawing() {}

void MainWindow::OnConvertMapShapes() {}

void MainWindow::OnAddColumn() {}

void MainWindow::OnRenameColumn() {}

void MainWindow::OnUpdateColumn() {}

void MainWindow::OnRemoveColumn() {}

void MainWindow::OnColumnProperties() {}

void MainWindow::OnPushToLayer() {}

void MainWindow::OninvertColor() {}

void MainWindow::OnEditGrid() {}

void MainWindow::OnToolsMakeGraph() {}

void MainWindow::OnToolsIsovistpath() {}

void MainWindow::OnToolsRun() {}

void MainWindow::OnToolsPD() {}

void MainWindow::OnToolsMPD() {}

void MainWindow::OnToolsAPD() {}

void MainWindow::OnToolsTPD() {}

void MainWindow::OnToolsPointConvShapeMap() {}

void MainWindow::OnToolsAgentRun() {}

void MainWindow::OnToolsRunAxa() {}

void MainWindow::OnToolsMakeFewestLineMap() {}

void MainWindow::OnToolsAxialConvShapeMap() {}

void MainWindow::OnToolsLineLoadUnlinks() {}

void MainWindow::OnToolsRunSeg() {}

void MainWindow::OnToolsTopomet() {}

void MainWindow::OnViewShowGrid() {}

void MainWindow::OnViewSummary() {}
