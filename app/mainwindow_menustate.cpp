#include "app/mainwindow.h"

// What each menu enables, disables and checks as it opens, and the refresh
// of the tool bars; the scatter plot's axis selectors.

void MainWindow::updateFileMenu() {}

void MainWindow::updateEditMenu() {}

void MainWindow::updateMapMenu() {}

void MainWindow::updateAttributesMenu() {}

void MainWindow::updateVisibilitySubMenu() {}

void MainWindow::updateStepDepthSubMenu() {}

void MainWindow::updateAgentToolsSubMenu() {}

void MainWindow::updateAxialSubMenu() {}

void MainWindow::updateSegmentSubMenu() {}

void MainWindow::updateSegmentStepDepthSubMenu() {}

void MainWindow::updateViewMenu() {}

void MainWindow::updateToolbar() {}

void MainWindow::OnSelchangeViewSelector_X(const QString&) {}

void MainWindow::OnSelchangeViewSelector_Y(const QString&) {}
