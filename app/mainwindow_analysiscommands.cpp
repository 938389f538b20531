/*
 * Menu slots of the main window that all pass through one helper, onActive. Each slot names a
 * QGraphDoc member function, and the helper calls it on whichever document is active at that
 * moment. The slots keep no state and report nothing back, so what follows a command is up to the
 * document.
 */
#include "app/mainwindow.h"

#include "app/graphdoc.h"

// The Tools commands and the grid and conversion commands of the Map menu:
// each starts its command on the active document, and does nothing without
// one.

namespace {

// Command is deduced as a pointer to a QGraphDoc member function. It must be callable without
// arguments, and a result it returns is dropped.
template <class Command>
void onActive(MainWindow& window, Command command)
{
   // The document is looked up anew for each command, so no pointer is kept that could outlive its
   // window.
   if (QGraphDoc* document = window.activeDocument()) {
      (document->*command)();
   }
}

}

void MainWindow::OnLayerConvert()
{
   onActive(*this, &QGraphDoc::startConvertMap);
}

void MainWindow::OnLayerConvertDrawing()
{
   onActive(*this, &QGraphDoc::startConvertDrawing);
}

void MainWindow::OnEditGrid()
{
   onActive(*this, &QGraphDoc::setGrid);
}

void MainWindow::OnToolsMakeGraph()
{
   onActive(*this, &QGraphDoc::startMakeGraph);
}

void MainWindow::OnToolsIsovistpath()
{
   onActive(*this, &QGraphDoc::startIsovistPath);
}

void MainWindow::OnToolsRun()
{
   onActive(*this, &QGraphDoc::startVgaAnalysis);
}

void MainWindow::OnToolsPD()
{
   onActive(*this, &QGraphDoc::startStepDepth);
}

void MainWindow::OnToolsMPD()
{
   onActive(*this, &QGraphDoc::startMetricDepth);
}

void MainWindow::OnToolsAPD()
{
   onActive(*this, &QGraphDoc::startAngularDepth);
}

void MainWindow::OnToolsTPD()
{
   onActive(*this, &QGraphDoc::startTopologicalDepth);
}

void MainWindow::OnToolsAgentRun()
{
   onActive(*this, &QGraphDoc::startAgentAnalysis);
}

void MainWindow::OnToolsRunAxa()
{
   onActive(*this, &QGraphDoc::startAxialAnalysis);
}

void MainWindow::OnToolsMakeFewestLineMap()
{
   onActive(*this, &QGraphDoc::startFewestLineMap);
}

void MainWindow::OnToolsRunSeg()
{
   onActive(*this, &QGraphDoc::startSegmentAnalysis);
}

void MainWindow::OnToolsTopomet()
{
   onActive(*this, &QGraphDoc::startTopoMetAnalysis);
}
