#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

// Renders the pictures the map view writes with the tools people view them
// with: Ghostscript for EPS, xmllint and rsvg-convert for SVG.
namespace picturerender {

// Runs a program with fixed arguments; its exit code (-1 when it could not
// run) and what it wrote on its error stream.
inline int run(const QString& program, const QStringList& arguments, QString* errors = nullptr)
{
   QProcess process;
   process.start(program, arguments);
   if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
      return -1;
   }
   if (errors != nullptr) {
      *errors = QString::fromLocal8Bit(process.readAllStandardError());
   }
   return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Pixels of the picture that are not its background (the colour of the
// top-right corner, away from the scale bar).
inline int drawnPixels(const QImage& image)
{
   const QRgb back = image.pixel(image.width() - 1, 0);
   int n = 0;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         n += image.pixel(x, y) != back;
      }
   }
   return n;
}

// Renders the picture file into a PNG beside it, checking an SVG with
// xmllint first; the rendered image, null when a tool failed.
inline QImage renderFile(const QString& path, bool isSvg)
{
   const QString png = path + ".png";
   QFile::remove(png);
   QString errors;
   if (isSvg) {
      EXPECT_EQ(run("xmllint", {"--noout", path}, &errors), 0) << errors.toStdString();
      EXPECT_EQ(run("rsvg-convert", {"-o", png, path}, &errors), 0) << errors.toStdString();
   } else {
      EXPECT_EQ(run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                           "-r72", "-sOutputFile=" + png, path},
                    &errors),
                0)
          << errors.toStdString();
   }
   QImage image(png);
   EXPECT_FALSE(image.isNull()) << path.toStdString();
   return image;
}

// Writes the picture into the build tree under the name, for people to look
// at, and renders it.
inline QImage rendered(const std::string& picture, bool isSvg, const QString& name)
{
   QDir dir(QV_ARTEFACT_DIR);
   dir.mkpath(".");
   const QString path = dir.filePath("picture_" + name + (isSvg ? ".svg" : ".eps"));
   {
      std::ofstream out(path.toStdString(), std::ios::binary);
      out << picture;
   }
   return renderFile(path, isSvg);
}

} // namespace picturerender
