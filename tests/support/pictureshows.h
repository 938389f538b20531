#pragma once

#include <cstdio>
#include <set>

#include <QImage>
#include <QString>
#include <QStringList>

// A picture shows something when it has text on a background: several
// colours, and more than a sliver of pixels unlike the commonest one.
inline bool pictureShowsSomething(const QImage& image)
{
   if (image.width() < 100 || image.height() < 50) {
      return false;
   }
   const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
   std::set<QRgb> colours;
   const QRgb corner = rgb.pixel(0, 0);
   long different = 0;
   for (int y = 0; y < rgb.height(); y++) {
      for (int x = 0; x < rgb.width(); x++) {
         const QRgb pixel = rgb.pixel(x, y);
         colours.insert(pixel);
         different += pixel != corner;
      }
   }
   return colours.size() >= 8 && different * 100 > static_cast<long>(rgb.width()) * rgb.height();
}

// Checks that each of the files exists, loads and shows something; says on
// stderr which do not. The exit code of a picture-checking run: 0 when all
// passed.
inline int checkPictures(const QStringList& files)
{
   int failures = 0;
   for (const QString& file : files) {
      QImage image;
      if (!image.load(file)) {
         std::fprintf(stderr, "missing or unreadable: %s\n", qPrintable(file));
         failures++;
      } else if (!pictureShowsSomething(image)) {
         std::fprintf(stderr, "blank: %s\n", qPrintable(file));
         failures++;
      }
   }
   std::printf("%d pictures checked, %d failed\n", static_cast<int>(files.size()), failures);
   return failures == 0 ? 0 : 1;
}
