// Draws the small office plan as a visibility graph, an axial map and a
// data map, saves each picture into the output folder and compares it with
// the reference picture of the same name. With --update the pictures drawn
// become the references. Exit status 0 when every picture matches.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "officeplan.h"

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

} // namespace

int main(int argc, char** argv)
{
   QApplication application(argc, argv);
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
   return failures == 0 ? 0 : 1;
}
