// Saves pictures of the main window with all four tool bars shown, of each
// mode button's drop-down menu open and of the index tree and attribute list
// of a document with every kind of map, taken from the screen of a virtual X
// display, so that people can look them over; with --check, verifies that
// every picture exists and is not blank.
#include <cstdio>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QMdiArea>
#include <QVector>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "document/metagraph.h"
#include "menus_documents.h"
#include "views/mapview.h"
#include "testenv.h"
#include "tests/support/pictureshows.h"

namespace {

const char* const mainPicture = "main-window-toolbars.png";
const char* const indexPicture = "index-tree-and-attributes.png";
const char* const menuPictures[] = {"menu-zoom.png", "menu-fill.png", "menu-line.png", "menu-isovist.png",
                                    "menu-link.png"};

void settle(int ms)
{
   QElapsedTimer clock;
   clock.start();
   while (clock.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
   }
}

bool save(const QImage& image, const QDir& dir, const char* name)
{
   if (!image.save(dir.filePath(name))) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(name)));
      return false;
   }
   return true;
}

int check(const QDir& dir)
{
   int failures = 0;
   QStringList names{mainPicture, indexPicture};
   for (const char* name : menuPictures) {
      names << name;
   }
   for (const QString& name : names) {
      if (!pictureShowsSomething(QImage(dir.filePath(name)))) {
         std::fprintf(stderr, "%s is missing or blank\n", qPrintable(dir.filePath(name)));
         ++failures;
      }
   }
   return failures == 0 ? 0 : 1;
}

// The window at the top left of the screen, at its size, with a new
// document.
void showWithDocument(MainWindow& window, const QSize& size)
{
   window.setWindowState(Qt::WindowNoState);
   window.move(0, 0);
   window.resize(size);
   window.show();
   window.OnFileNew();
}

// The whole window as the screen shows it.
bool saveWindow(const MainWindow& window, const QDir& dir, const char* name)
{
   const QRect frame = window.frameGeometry();
   return save(QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                  .toImage(),
               dir, name);
}

int take(const QDir& dir)
{
   MainWindow window;
   showWithDocument(window, QSize(1100, 640));
   // The document goes again, so that nothing refreshes the tool bars:
   // every picture is shown in full colour, whatever a document allows.
   settle(200);
   window.mdiArea()->closeAllSubWindows();
   settle(200);
   MainWindowCommands& c = window.commands;
   for (QToolBar* bar : {c.fileToolBar, c.editToolBar, c.plotToolBar, c.view3dToolBar}) {
      bar->show();
   }
   for (QToolBar* bar : {c.fileToolBar, c.editToolBar, c.plotToolBar, c.view3dToolBar}) {
      for (QAction* action : bar->actions()) {
         action->setEnabled(true);
      }
      for (QToolButton* button : bar->findChildren<QToolButton*>()) {
         button->setEnabled(true);
      }
   }
   // Two rows, so that no tool bar is cut short in the picture.
   window.insertToolBarBreak(c.plotToolBar);
   settle(400);
   QScreen* screen = QGuiApplication::primaryScreen();
   bool ok = saveWindow(window, dir, mainPicture);

   QToolButton* buttons[] = {c.zoomButton, c.fillButton, c.lineButton, c.isovistButton, c.linkButton};
   for (size_t i = 0; i < std::size(buttons); ++i) {
      QToolButton* button = buttons[i];
      QMenu* menu = button->menu();
      const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
      menu->popup(corner);
      settle(250);
      // The button, its tool bar and the open menu below it.
      QRect shot = menu->geometry().united(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
      shot = shot.adjusted(-120, -40, 160, 20).intersected(screen->geometry());
      ok = save(screen->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height()).toImage(), dir,
                menuPictures[i]) &&
           ok;
      menu->hide();
      settle(50);
   }
   window.close();
   return ok ? 0 : 1;
}

// The docks of a document with a point map, an axial map, a data map of two
// layers (in front, with its second column displayed) and a drawing.
int takeIndex(const QDir& dir)
{
   MainWindow window;
   showWithDocument(window, QSize(1000, 760));
   settle(100);
   QQuelvaneView* view = window.activeMapView();
   if (view == nullptr) {
      return 1;
   }
   QGraphDoc* document = view->document();
   MetaGraph& model = *document->graph();
   fillSampleDocument(model);
   model.setDisplayedAttribute(1);
   // As a job that replaced the maps would announce it.
   document->announceChange(QGraphDoc::CHANGE_MAPS_REPLACED);
   settle(100);
   window.indexTree->expandAll();
   const QList<QDockWidget*> docks = window.findChildren<QDockWidget*>();
   window.resizeDocks(docks, QVector<int>(docks.size(), 330).toList(), Qt::Vertical);
   view->parentWidget()->showMaximized();
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_RECENTRE);
   settle(800);
   const bool ok = saveWindow(window, dir, indexPicture);
   document->setModified(false);
   window.close();
   return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
   const bool checking = argc == 3 && QString(argv[1]) == "--check";
   if (argc != 2 && !checking) {
      std::fprintf(stderr, "usage: menus_gallery [--check] <folder>\n");
      return 2;
   }
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   QApplication application(argc, argv);
   QDir dir(QString::fromLocal8Bit(argv[argc - 1]));
   if (checking) {
      return check(dir);
   }
   if (!dir.mkpath(".")) {
      return 2;
   }
   const int menus = take(dir);
   const int index = takeIndex(dir);
   return menus != 0 ? menus : index;
}
