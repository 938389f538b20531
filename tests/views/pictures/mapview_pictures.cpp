// Draws the small office plan as a visibility graph, an axial map and a
// data map, saves each picture into the output folder and compares it with
// the reference picture of the same name. With --update the pictures drawn
// become the references. Then shows the office in the running program's main
// window, zoomed with the wheel and with a band selection, and saves a
// picture of the screen at each step. Exit status 0 when every picture
// matches and the window showed the map.

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QWheelEvent>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "officeplan.h"
#include "testenv.h"
#include "views/mapview.h"

namespace {

// Pixels whose channels differ by more than this count as different; a
// picture matches while at most one pixel in 200 differs.
constexpr int channelTolerance = 40;
constexpr double differingShare = 0.005;

int differingPixels(const QImage& a, const QImage& b)
{
   int n = 0;
   for (int y = 0; y < a.height(); y++) {
      for (int x = 0; x < a.width(); x++) {
         const QRgb p = a.pixel(x, y);
         const QRgb q = b.pixel(x, y);
         if (std::abs(qRed(p) - qRed(q)) > channelTolerance ||
             std::abs(qGreen(p) - qGreen(q)) > channelTolerance ||
             std::abs(qBlue(p) - qBlue(q)) > channelTolerance) {
            n++;
         }
      }
   }
   return n;
}

struct Picture
{
   const char* name;
   std::function<void(MetaGraph&)> build;
};

// Lets the window system map and paint what was just shown, the map view's
// chunk timer included.
void settle()
{
   QElapsedTimer clock;
   clock.start();
   while (clock.elapsed() < 400) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
   }
}

int coloursIn(const QImage& image)
{
   QSet<QRgb> colours;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         colours.insert(image.pixel(x, y) | 0xFF000000u);
      }
   }
   return colours.size();
}

int pixelsOf(const QImage& image, QRgb colour)
{
   int n = 0;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         n += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
      }
   }
   return n;
}

void mouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
   const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
   QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
   QApplication::sendEvent(view, &event);
   settle();
}

// The office with its visibility graph in a document of the running
// program: shown whole, zoomed in with the wheel, then with a band of cells
// selected. Each step is saved as a picture of the screen and checked in the
// view's own picture.
int mainWindowPictures(const QDir& output)
{
   MainWindow window;
   window.resize(900, 700);
   window.show();
   settle();
   window.OnFileNew();
   QQuelvaneView* view = window.activeMapView();
   if (view == nullptr) {
      std::fprintf(stderr, "File New made no map view\n");
      return 1;
   }
   if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) {
      sub->showMaximized();
   }
   QGraphDoc* document = view->document();
   MetaGraph& model = document->modelForJob();
   officeplan::addWalls(model);
   officeplan::addVisibilityGraph(model);
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_RECENTRE);
   settle();

   // The screen is photographed and the view's part of it checked: the
   // view's own grab would be a paint of its own, taking the redraw that the
   // screen is waiting for.
   int failures = 0;
   auto snap = [&](const char* name, const char* what, const std::function<bool(const QImage&)>& shown) {
      QScreen* screen = QGuiApplication::primaryScreen();
      const QPixmap picture = screen != nullptr ? screen->grabWindow(0) : window.grab();
      picture.save(output.filePath(name));
      const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
      const bool ok = shown(picture.toImage().copy(area));
      std::printf("%s: %s%s\n", name, what, ok ? "" : ": NOT SHOWN");
      failures += ok ? 0 : 1;
   };

   snap("mainwindow_vga.png", "the coloured visibility graph fills the map view",
        [view](const QImage& shown) { return view->isFitted() && coloursIn(shown) > 8; });

   // two wheel steps in around the middle of the view
   const double fittedUnit = view->transform().unit;
   for (int i = 0; i < 2; i++) {
      const QPoint middle = view->rect().center();
      QWheelEvent wheel(QPointF(middle), QPointF(view->mapToGlobal(middle)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
      settle();
   }
   snap("mainwindow_vga_zoomed.png", "zoomed in four times", [&](const QImage& shown) {
      return std::abs(view->transform().unit * 4 - fittedUnit) < 1e-9 * fittedUnit && coloursIn(shown) > 4;
   });

   // a band over part of the corridor selects its cells
   const Point2f middle = view->logicalPoint(view->rect().center());
   const QPoint from = view->physicalPixel(middle + Point2f(-3, -1));
   const QPoint to = view->physicalPixel(middle + Point2f(3, 1));
   mouse(view, QEvent::MouseButtonPress, QPoint(from.x(), to.y()), Qt::LeftButton);
   mouse(view, QEvent::MouseMove, QPoint(to.x(), from.y()), Qt::LeftButton);
   mouse(view, QEvent::MouseButtonRelease, QPoint(to.x(), from.y()), Qt::NoButton);
   snap("mainwindow_vga_selection.png", "a band of corridor cells in the selection colour",
        [&](const QImage& shown) {
           return model.getSelectionCount() > 0 && pixelsOf(shown, 0xFFFFFF77u) > 1000;
        });

   document->setModified(false);
   window.close();
   settle();
   return failures;
}

} // namespace

int main(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   const auto application = startApplication(argc, argv);
   bool update = false;
   QStringList folders;
   for (int i = 1; i < argc; i++) {
      if (std::string(argv[i]) == "--update") {
         update = true;
      } else {
         folders << QString::fromLocal8Bit(argv[i]);
      }
   }
   if (folders.size() != 2) {
      std::fprintf(stderr, "usage: mapview_pictures [--update] REFERENCE-DIR OUTPUT-DIR\n");
      return 2;
   }
   const QDir references(folders[0]);
   QDir output(folders[1]);
   output.mkpath(".");

   const Picture pictures[] = {
       {"mapview_vga.png",
        [](MetaGraph& doc) {
           officeplan::addWalls(doc);
           officeplan::addVisibilityGraph(doc);
        }},
       {"mapview_axial.png",
        [](MetaGraph& doc) {
           officeplan::addWalls(doc);
           officeplan::addAxialMap(doc);
        }},
       {"mapview_data.png",
        [](MetaGraph& doc) {
           officeplan::addWalls(doc);
           officeplan::addRoomMap(doc);
        }},
   };

   int failures = 0;
   for (const Picture& picture : pictures) {
      MetaGraph doc;
      picture.build(doc);
      const QImage drawn = officeplan::drawWhole(doc, QSize(480, 288)).convertToFormat(QImage::Format_RGB32);
      const QString drawnPath = output.filePath(picture.name);
      if (!drawn.save(drawnPath)) {
         std::fprintf(stderr, "%s: cannot be saved\n", qPrintable(drawnPath));
         failures++;
         continue;
      }
      const QString referencePath = references.filePath(picture.name);
      if (update) {
         drawn.save(referencePath);
         std::printf("%s: reference written\n", qPrintable(referencePath));
         continue;
      }
      const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
      if (reference.isNull() || reference.size() != drawn.size()) {
         std::fprintf(stderr, "%s: no reference of size 480 x 288\n", qPrintable(referencePath));
         failures++;
         continue;
      }
      const int differing = differingPixels(drawn, reference);
      const int allowed = static_cast<int>(differingShare * drawn.width() * drawn.height());
      std::printf("%s: %d pixels differ (at most %d allowed)\n", picture.name, differing, allowed);
      if (differing > allowed) {
         failures++;
      }
   }
   if (!update) {
      failures += mainWindowPictures(output);
   }
   return failures == 0 ? 0 : 1;
}
