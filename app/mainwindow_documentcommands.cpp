#include "app/mainwindow.h"

#include "app/graphdoc.h"

// The menu commands that hand on to a command of the active document.

void MainWindow::OnLayerConvert() {}

void MainWindow::OnLayerConvertDrawing() {}

void MainWindow::OnEditGrid() {}

void MainWindow::OnToolsMakeGraph() {}

void MainWindow::OnToolsIsovistpath() {}

void MainWindow::OnToolsRun() {}

void MainWindow::OnToolsPD() {}

void MainWindow::OnToolsMPD() {}

void MainWindow::OnToolsAPD() {}

void MainWindow::OnToolsTPD() {}

void MainWindow::OnToolsAgentRun() {}

void MainWindow::OnToolsRunAxa() {}

void MainWindow::OnToolsMakeFewestLineMap() {}

void MainWindow::OnToolsRunSeg() {}

void MainWindow::OnToolsTopomet() {}

