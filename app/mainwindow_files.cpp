/*
 * Creates, opens and saves documents from the File menu and passes import, export and properties
 * on to the document. New and open share one path: add a window, fill its view, show it, then make
 * its document current. Both saves end in afterSave, and only when the document reports success.
 */
#include "app/mainwindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "app/graphdoc.h"
#include "dialogs/prompts.h"
#include "views/mapview.h"

void MainWindow::OnFileNew()
{
   QQuelvaneView* view = addDocumentWindow();
   view->newDocument();
   view->show();
   makeDocumentCurrent(view->document());
}

void MainWindow::OnFileOpen()
{
   const QString path = prompts().getOpenFileName(nullptr, tr("Open"), QString(),
                                                  tr("Graph Files (*.graph)\nAll files (*.*)"),
                                                  nullptr);
   // An empty path means the dialog was cancelled.
   if (path.isEmpty()) {
      return;
   }
   // A file that is already open gets its window activated, not a second document on the same
   // path.
   if (QMdiSubWindow* existing = findDocumentWindow(path)) {
      mdiArea()->setActiveSubWindow(existing);
      return;
   }
   QQuelvaneView* view = addDocumentWindow();
   if (!view->openDocumentFile(path)) {
      // The window was added before loading, so a failed load closes it again and leaves the
      // recent list alone.
      view->parentWidget()->close();
      return;
   }
   statusBar()->showMessage(tr("File loaded"), 2000);
   view->show();
   makeDocumentCurrent(view->document());
   rememberRecentFile(path);
}

namespace {

// After a save: the map view carries the path just written, the status bar
// says so and the file heads the recent list.
void afterSave(MainWindow* window, QGraphDoc* document)
{
   if (QQuelvaneView* view = document->mapView()) {
      // The path is read after saving, so a save under a new name reaches the view and the recent
      // list.
      view->setFilePath(document->filePath());
   }
   window->statusBar()->showMessage(MainWindow::tr("File saved"), 2000);
   window->rememberRecentFile(document->filePath());
}

}

void MainWindow::OnFileSave()
{
   QGraphDoc* document = activeDocument();
   if (document != nullptr && document->save()) {
      afterSave(this, document);
   }
}

void MainWindow::OnFileSaveAs()
{
   QGraphDoc* document = activeDocument();
   if (document != nullptr && document->saveAs()) {
      afterSave(this, document);
   }
}

void MainWindow::OnFileProperties()
{
   QQuelvaneView* view = activeMapView();
   if (view != nullptr) {
      view->document()->editFileProperties();
   }
}

void MainWindow::OnFileImport()
{
   if (QGraphDoc* document = activeDocument()) {
      document->importFiles();
   }
}

void MainWindow::OnFileExport()
{
   if (QGraphDoc* document = activeDocument()) {
      document->exportDisplayedMap();
   }
}
