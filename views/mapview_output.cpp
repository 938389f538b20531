// Picture output of the 2-D map view: "Save Screen As" to EPS or SVG, and
// the clipboard copy.

#include "views/mapview.h"

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include "app/graphdoc.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "views/picturewriter.h"

namespace {

const char* const notInitialised = "Can't save screen as the Quelvane window is not initialised";

} // namespace

// The two writers warn differently when the view was never fitted.
bool QQuelvaneView::writePicture(std::ostream& out, bool svg)
{
   MetaGraph* model = graph();
   if (!m_transform.fitted || model == nullptr) {
      if (svg) {
         promptWarning(nullptr, "Quelvane", notInitialised, QMessageBox::Ok);
      } else {
         promptWarning(nullptr, "Warning", notInitialised, QMessageBox::Yes);
      }
      return false;
   }
   PictureWriter writer(*model, m_transform, width(), height(), m_drawer.foreground,
                        m_drawer.background);
   if (svg) {
      writer.writeSvg(out);
   } else {
      writer.writeEps(out);
   }
   // True only says that a writer ran; whether the bytes arrived has to be read from the state of
   // the stream.
   return true;
}

bool QQuelvaneView::outputEPS(std::ostream& out)
{
   return writePicture(out, false);
}

bool QQuelvaneView::outputSVG(std::ostream& out)
{
   return writePicture(out, true);
}

void QQuelvaneView::OnEditSave()
{
   MetaGraph* model = graph();
   if (model == nullptr) {
      promptWarning(nullptr, "Warning",
                    "Another Quelvane process is running, please wait until it completes",
                    QMessageBox::Ok);
      return;
   }
   const QString name = prompts().getSaveFileName(
       nullptr, "Save Screen As", "*.eps",
       "Encapsulated Postscript (*.eps)\nScalable Vector Graphics (*.svg)\nAll files (*.*)", nullptr);
   // An empty name ends the command before any file or drawing cursor is touched.
   if (name.isEmpty()) {
      return;
   }
   // The format follows the name alone, not the filter chosen in the dialog: "plan.SVG" gives SVG,
   // while "plan" and "plan.txt" give EPS.
   const bool svg = PictureWriter::isSvgName(name.toStdString());
   // Nothing is created or emptied before the picture can be written.
   if (!m_transform.fitted) {
      // With the view not fitted, writePicture returns before it writes, so this throwaway stream
      // stays empty and the call only shows the warning that belongs to the format.
      std::ostringstream none;
      writePicture(none, svg);
      return;
   }
   PictureWriter writer(*model, m_transform, width(), height(), m_drawer.foreground,
                        m_drawer.background);
   if (svg && writer.frontShapeMapIsMonochrome()) {
      promptWarning(nullptr, "Quelvane",
                    "This map is displaying in monochrome, which is not yet supported.  Please note "
                    "your SVG file will be empty.  Sorry for the inconvenience.",
                    QMessageBox::Ok);
   }
   {
      std::ofstream out(QFile::encodeName(name).toStdString(), std::ios::out | std::ios::trunc);
      if (!out) {
         promptWarning(nullptr, "Warning", "Sorry, unable to open " + name + " for writing",
                       QMessageBox::Ok);
         // No writer has run yet, so this path can leave without the redraw at the end.
         return;
      }
      if (svg) {
         writer.writeSvg(out);
      } else {
         writer.writeEps(out);
      }
      // Closing flushes what is still buffered, so a write that fails late, such as on a full
      // disk, shows in the stream state only after this call.
      out.close();
      if (!out) {
         promptWarning(nullptr, "Warning", "Sorry, unable to open " + name + " for writing",
                       QMessageBox::Ok);
      }
   }
   // The writers moved the maps' drawing cursors: the picture on screen is
   // drawn again from the start.
   requestFullRedraw();
   update();
}

void QQuelvaneView::OnEditCopy()
{
   // The pixmap starts as plain background and is copied even when the test below fails, so with
   // nothing to draw the clipboard receives an empty picture of the view's size.
   QPixmap picture(size());
   picture.fill(QColor::fromRgba(m_drawer.background));
   MetaGraph* model = graph();
   constexpr int drawable = MetaGraph::LINEDATA | MetaGraph::DATAMAPS | MetaGraph::SHAPEGRAPHS;
   if (model != nullptr && (model->getState() & drawable) != 0 && m_transform.fitted) {
      // The drawing is restarted over the whole view, so the copy does not carry on from wherever
      // the screen's drawing had got to.
      m_drawer.restartIteration(*model, getWorldRegion(wholeView()));
      QPainter painter(&picture);
      drawStep(painter, false);
   }
   QApplication::clipboard()->setPixmap(picture);
   // The copy went through the same drawer as the screen, whose own drawing must therefore begin
   // again.
   requestFullRedraw();
   update();
}
