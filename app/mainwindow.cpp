/*
 * Builds the main window and keeps the list of documents, the settings file and the recent files.
 * A document is reached from the active sub-window by casting its view, while m_currentDocument is
 * the one the index is built for; the two are tracked separately. Documents report through
 * QmyEvent, which eventFilter hands to onDocumentNotice: it refreshes the index parts for the
 * current document, frees a document that is to go, and then tells the colour-scale window.
 */
#include "app/mainwindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalMapper>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/graphdoc.h"
#include "app/qmyevent.h"
#include "dialogs/colourscaledlg.h"
#include "views/mapview.h"
#include "views/plotview.h"
#include "views/tableview.h"
#include "views/view3d.h"

int indexUpdating = 0;
const char* const EDITABLE_ON_TEXT = "Editable On";

namespace {

const char* const MAIN_TITLE = "Quelvanor 0.50";
// Also the length of recentFileActions, which updateRecentFileActions indexes up to this count, so
// the two have to change together.
const int MAX_RECENT_FILES = 5;

// The document of a view of any of the four kinds, with the view's slot.
QGraphDoc* documentOfView(QWidget* widget, int* slot = nullptr)
{
   // Stays 0 for a null widget or one of another class: qobject_cast gives null for both, so
   // callers may pass either and get a null document.
   int kind = 0;
   QGraphDoc* document = nullptr;
   if (auto* map = qobject_cast<QQuelvaneView*>(widget)) {
      kind = QGraphDoc::VIEW_MAP;
      document = map->document();
   } else if (auto* plot = qobject_cast<QPlotView*>(widget)) {
      kind = QGraphDoc::VIEW_SCATTER;
      document = plot->document();
   } else if (auto* table = qobject_cast<tableView*>(widget)) {
      kind = QGraphDoc::VIEW_TABLE;
      document = table->document();
   } else if (auto* view = qobject_cast<Q3DView*>(widget)) {
      kind = QGraphDoc::VIEW_3D;
      document = view->document();
   }
   if (slot != nullptr) {
      *slot = kind;
   }
   return document;
}

}

MainWindow::MainWindow()
{
   m_mdiArea = new QMdiArea(this);
   setCentralWidget(m_mdiArea);
   connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateActiveWindows);

   m_windowMapper = new QSignalMapper(this);
   connect(m_windowMapper, &QSignalMapper::mappedWidget, this,
           &MainWindow::setActiveSubWindow);

   // The tree connects its itemChanged signal to the parent given here. The dock takes over as
   // parent below, but the connection to the main window remains.
   indexTree = new indexWidget(this, false);
   auto* indexDock = new QDockWidget(tr("Index"), this);
   indexDock->setObjectName("IndexWindow");
   indexDock->setWidget(indexTree);
   addDockWidget(Qt::LeftDockWidgetArea, indexDock);

   auto* attributeDock = new QDockWidget(tr("AttributesList"), this);
   attributeDock->setObjectName("AttributesListWindow");
   attributeDock->setWidget(createAttributePanel());
   addDockWidget(Qt::LeftDockWidgetArea, attributeDock);

   // Owned by the main window, so that it opens over it; it stays modeless,
   // a window to use beside the map.
   m_colourScale = std::make_unique<CColourScaleDlg>(this);
   commands.colourScale = m_colourScale.get();

   // The window keys live in the user's documents folder; the application
   // name is set first so the native store is found under it too.
   QCoreApplication::setApplicationName("Quelvanor");
   QCoreApplication::setOrganizationName("Trelvo");
   QCoreApplication::setOrganizationDomain("trelvo.org");
   const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
   const QString folder = documents.isEmpty() ? QDir::homePath() : documents.front();
   m_settingsFilePath = folder + "/Quelvanorsettings.ini";
   simpleVersion = true;

   // Needs m_settingsFilePath, set just above.
   loadSettings();

   setWindowTitle(tr(MAIN_TITLE));
   setWindowState(windowState() | Qt::WindowMaximized);

   // The selectors and the recent-file actions are made before createMenus and createToolBars,
   // which place them, and before updateRecentFileActions, which uses the actions without a null
   // check.
   xAxisSelector = new QComboBox(this);
   xAxisSelector->setMinimumContentsLength(20);
   xAxisSelector->hide();
   yAxisSelector = new QComboBox(this);
   yAxisSelector->setMinimumContentsLength(20);
   yAxisSelector->hide();
   // A reference to the array element, so that the new action is stored in recentFileActions.
   for (QAction*& action : recentFileActions) {
      action = new QAction(this);
      action->setVisible(false);
      connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
   }
   recentFileSeparator = new QAction(this);
   recentFileSeparator->setSeparator(true);
   recentFileSeparator->setVisible(false);

   createActions();
   createMenus();
   updateRecentFileActions();
   createToolBars();
   setUpStatusBar();
   updateToolbar();
   updateActiveWindows();

   // The window filters its own events. Done last, so that no notice is handled before the widgets
   // it touches exist.
   installEventFilter(this);
}

MainWindow::~MainWindow()
{
   // Documents normally go with their last view; any still here when the
   // program ends are freed with the window.
   std::vector<QGraphDoc*> remaining;
   // Emptying the list first means that a DELETE_DOCUMENT notice handled while the views go finds
   // nothing to delete, and the loop below frees each document once. The views are deleted before
   // the documents they point to.
   remaining.swap(m_documents);
   delete m_mdiArea;
   m_mdiArea = nullptr;
   for (QGraphDoc* document : remaining) {
      delete document;
   }
}

void MainWindow::loadSettings()
{
   QSettings settings(m_settingsFilePath, QSettings::IniFormat);
   move(settings.value("pos", QPoint(200, 200)).toPoint());
   resize(settings.value("size", QSize(400, 400)).toSize());
   // Colours are stored as signed 32-bit numbers, so an opaque one is negative: -8323200 is
   // 0xff80ff80 and -16777216 is 0xff000000. The cast to QRgb keeps the low 32 bits and gives the
   // same colour back.
   foregroundColour = static_cast<QRgb>(settings.value("forColor", qint64(-8323200)).toLongLong());
   backgroundColour =
      static_cast<QRgb>(settings.value("backColor", qint64(-16777216)).toLongLong());
}

void MainWindow::saveSettings()
{
   QSettings settings(m_settingsFilePath, QSettings::IniFormat);
   settings.setValue("pos", pos());
   settings.setValue("size", size());
   settings.setValue("forColor", static_cast<int>(foregroundColour));
   settings.setValue("backColor", static_cast<int>(backgroundColour));
}

void MainWindow::setUpStatusBar()
{
   statusBar()->showMessage(tr("Ready"));
   countLabel = new QLabel("      ");
   extentLabel = new QLabel("      ");
   positionLabel = new QLabel("      ");
   statusBar()->addPermanentWidget(countLabel);
   statusBar()->addPermanentWidget(extentLabel);
   statusBar()->addPermanentWidget(positionLabel);
}

void MainWindow::setStatusTexts(QString count, QString extent, QString position)
{
   // setUpStatusBar makes the three labels together, so one test covers them all; a call before
   // that does nothing.
   if (countLabel != nullptr) {
      countLabel->setText(count);
      extentLabel->setText(extent);
      positionLabel->setText(position);
   }
}

QGraphDoc* MainWindow::activeDocument()
{
   // May differ from currentDocument(), which changes through makeDocumentCurrent and the notices
   // and not through this call.
   QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
   return sub != nullptr ? documentOfView(sub->widget()) : nullptr;
}

QQuelvaneView* MainWindow::activeMapView()
{
   QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
   QWidget* widget = sub != nullptr ? sub->widget() : nullptr;
   int slot = 0;
   QGraphDoc* document = documentOfView(widget, &slot);
   if (document == nullptr) {
      // A side effect of asking: with no document in the active sub-window the kind is reset to
      // none.
      activeWindowKind = 0;
      return nullptr;
   }
   if (slot == QGraphDoc::VIEW_MAP) {
      return static_cast<QQuelvaneView*>(widget);
   }
   return document->mapView();
}

QQuelvaneView* MainWindow::addDocumentWindow()
{
   auto* document = new QGraphDoc();
   document->setMainWindow(this);
   // From here the list holds the document until its DELETE_DOCUMENT notice or the destructor
   // frees it.
   m_documents.push_back(document);
   auto* view = new QQuelvaneView(document);
   // The view's gestures that start a job go to the document's commands.
   connect(view, &QQuelvaneView::fillPointsRequested, document, &QGraphDoc::startFillPoints);
   connect(view, &QQuelvaneView::isovistRequested, document, &QGraphDoc::startIsovist);
   connect(view, &QQuelvaneView::allLineMapRequested, document, &QGraphDoc::startAllLineMap);
   // The area wraps the view in a new sub-window, which becomes the view's parent; openRecentFile
   // relies on this to close it.
   m_mdiArea->addSubWindow(view);
   return view;
}

QMdiSubWindow* MainWindow::findDocumentWindow(const QString& path)
{
   // Resolves links and relative parts, and is empty when the file does not exist. Without the
   // test below, an empty result would match a view whose filePath() is empty. Views have to hold
   // their path in canonical form to be found.
   const QString canonical = QFileInfo(path).canonicalFilePath();
   if (canonical.isEmpty()) {
      return nullptr;
   }
   for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
      auto* view = qobject_cast<QQuelvaneView*>(sub->widget());
      if (view != nullptr && view->filePath() == canonical) {
         return sub;
      }
   }
   return nullptr;
}

void MainWindow::setActiveSubWindow(QWidget* widget)
{
   if (widget == nullptr) {
      return;
   }
   // The window mapper passes the view, but the area activates the sub-window around it, so that
   // has to be looked up.
   for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
      if (sub->widget() == widget) {
         m_mdiArea->setActiveSubWindow(sub);
         return;
      }
   }
   setWindowTitle(QString(tr(MAIN_TITLE)) + " " + windowTitle());
}

void MainWindow::updateWindowMenu()
{
   if (windowMenu == nullptr) {
      return;
   }
   // Deletes the actions the menu itself owns, that is the separators and numbered entries of the
   // last opening. The fixed entries are put back below, so they must belong to some other object.
   windowMenu->clear();
   const std::array<QAction*, 4> viewActs{windowMapAct, windowScatterAct, windowTableAct,
                                          window3DAct};
   updateWindowViewEntries();
   for (QAction* action : viewActs) {
      if (action != nullptr) {
         windowMenu->addAction(action);
      }
   }
   windowMenu->addSeparator();
   if (windowColourRangeAct != nullptr) {
      windowMenu->addAction(windowColourRangeAct);
   }
   windowMenu->addSeparator();
   for (QAction* action : {windowCascadeAct, windowTileAct, windowArrangeAct}) {
      if (action != nullptr) {
         windowMenu->addAction(action);
      }
   }
   windowMenu->addAction(recentFileSeparator);

   QQuelvaneView* active = activeMapView();
   int number = 0;
   // Creation order keeps a window's number the same whichever window is active. Only map views
   // are counted: with a map, a table and a second map open, the entries are 1 and 2.
   for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
      auto* view = qobject_cast<QQuelvaneView*>(sub->widget());
      if (view == nullptr) {
         continue;
      }
      number++;
      QAction* action = windowMenu->addAction(QString("&%1 %2").arg(number).arg(view->windowTitle()));
      action->setCheckable(true);
      // activeMapView falls back to the document's map view, so a map stays checked while its
      // document's table or plot is active.
      action->setChecked(view == active);
      connect(action, &QAction::triggered, m_windowMapper, QOverload<>::of(&QSignalMapper::map));
      m_windowMapper->setMapping(action, view);
   }
}

QStringList MainWindow::recentFiles() const
{
   QSettings settings(m_settingsFilePath, QSettings::IniFormat);
   return settings.value("recentFileList").toStringList();
}

void MainWindow::rememberRecentFile(const QString& path)
{
   QSettings settings(m_settingsFilePath, QSettings::IniFormat);
   QStringList files = settings.value("recentFileList").toStringList();
   // Removing before prepending moves a known path to the front without a duplicate: A B C D E
   // becomes C A B D E after C, while a new F gives F A B C D. Paths are compared as plain text,
   // so two spellings of one file are two entries.
   files.removeAll(path);
   files.prepend(path);
   while (files.size() > MAX_RECENT_FILES) {
      files.removeLast();
   }
   settings.setValue("recentFileList", files);
   settings.sync();
   updateRecentFileActions();
}

void MainWindow::updateRecentFileActions()
{
   const QStringList files = recentFiles();
   // The stored list may be longer than the row of actions if the file was changed elsewhere.
   const int shown = std::min(static_cast<int>(files.size()), MAX_RECENT_FILES);
   for (int i = 0; i < MAX_RECENT_FILES; i++) {
      QAction* action = recentFileActions[static_cast<size_t>(i)];
      if (i < shown) {
         action->setText(QString("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
         // The text shows just the file name; openRecentFile takes the full path from here.
         action->setData(files[i]);
         action->setVisible(true);
      } else {
         action->setVisible(false);
      }
   }
   recentFileSeparator->setVisible(shown > 0);
}

void MainWindow::openRecentFile()
{
   // Null when the slot is called directly and not by a signal, as there is then no action to read
   // a path from.
   auto* action = qobject_cast<QAction*>(sender());
   if (action == nullptr) {
      return;
   }
   const QString path = action->data().toString();
   // A file already open is brought to the front and not loaded twice; its place in the recent
   // list does not change.
   if (QMdiSubWindow* existing = findDocumentWindow(path)) {
      m_mdiArea->setActiveSubWindow(existing);
      return;
   }
   QQuelvaneView* view = addDocumentWindow();
   QGraphDoc* document = view->document();
   if (view->openDocumentFile(path)) {
      rememberRecentFile(path);
      statusBar()->showMessage(tr("File loaded"), 2000);
      view->show();
      makeDocumentCurrent(document);
   } else {
      // Closes the sub-window made for this file. The path stays in the recent list, since nothing
      // here removes it.
      view->parentWidget()->close();
   }
}

void MainWindow::makeDocumentCurrent(QGraphDoc* document)
{
   // Clearing the selectors and refilling the tree emit change signals; the guard keeps their
   // handlers from acting on a half-built index.
   IndexUpdateGuard updating;
   updateToolbar();
   xAxisSelector->clear();
   yAxisSelector->clear();
   // The selectors are emptied in either case, but the index is rebuilt only for a different
   // document. The member is set first because rebuildIndex works on the current document.
   if (document != m_currentDocument) {
      m_currentDocument = document;
      rebuildIndex();
   }
   tellColourScale(document, QmyEvent::MAKE_CURRENT);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
   // Returning true ends the handling of the notice here; other events go on to QMainWindow.
   if (watched == this && event->type() == static_cast<QEvent::Type>(QmyEvent::Type)) {
      auto* notice = static_cast<QmyEvent*>(event);
      onDocumentNotice(notice->document, notice->code);
      return true;
   }
   return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onDocumentNotice(QGraphDoc* document, int code)
{
   IndexUpdateGuard updating;
   updateToolbar();
   xAxisSelector->clear();
   yAxisSelector->clear();
   // Taken before the switch, as some cases change m_currentDocument.
   const bool current = document == m_currentDocument;
   switch (code) {
   case QmyEvent::DELETE_DOCUMENT: {
      // Only a document still in the list is deleted, so a repeated notice does not free it twice.
      auto found = std::find(m_documents.begin(), m_documents.end(), document);
      if (found != m_documents.end()) {
         m_documents.erase(found);
         if (current) {
            // The current document is forgotten and its index cleared while the object still
            // exists.
            m_currentDocument = nullptr;
            clearIndex();
         }
         delete document;
         // The colour-scale window is told below and must get null here, not a pointer to the
         // freed document.
         document = nullptr;
      }
      break;
   }
   case QmyEvent::MAKE_CURRENT:
      if (!current) {
         m_currentDocument = document;
         rebuildIndex();
      }
      break;
   // Changes to a document that is not current leave the index alone, because it is rebuilt whole
   // when that document becomes current. For the current one, clearIndex empties the drawing part
   // as well, so both parts are built again.
   case QmyEvent::MAPS_CHANGED:
      if (current) {
         clearIndex();
         buildMapTree();
         buildDrawingTree();
      }
      break;
   case QmyEvent::MAPS_REPLACED:
      if (current) {
         clearIndex();
         rebuildIndex();
         buildMapTree();
      }
      break;
   case QmyEvent::DRAWINGS_CHANGED:
      if (current) {
         buildDrawingTree();
      }
      break;
   case QmyEvent::COLUMNS_CHANGED:
      if (current) {
         fillAttributeList();
      }
      break;
   default:
      break;
   }
   tellColourScale(document, code);
}

void MainWindow::tellColourScale(QGraphDoc* document, int code)
{
   m_colourScale->setCurrentDocument(document, code);
}

void MainWindow::updateActiveWindows()
{
   QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
   int slot = 0;
   QGraphDoc* document = sub != nullptr ? documentOfView(sub->widget(), &slot) : nullptr;
   activeWindowKind = slot;
   // Without a document the widget is passed as null, even if a sub-window is active.
   showToolsOfActiveWindow(document != nullptr ? sub->widget() : nullptr, slot);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
   m_mdiArea->closeAllSubWindows();
   // A sub-window that refused to close is still listed and keeps the main window open. This comes
   // before saveSettings, so a cancelled close writes nothing.
   if (!m_mdiArea->subWindowList().isEmpty()) {
      event->ignore();
      return;
   }
   // The colour-scale window is a window of its own: left open, it would
   // keep the program running after the main window has gone.
   QCoreApplication::postEvent(m_colourScale.get(), new QCloseEvent);
   saveSettings();
   event->accept();
}
