#include "app/mainwindow.h"

// The actions, menus and tool bars of the main window.

void MainWindow::createActions() {}

void MainWindow::createMenus() {}

void MainWindow::createToolBars() {}

void MainWindow::updateToolbar() {}
