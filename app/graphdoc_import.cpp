/*
 * Reads outside files into the document and writes the displayed map out in other formats. An
 * import goes one of two ways by extension: a text table is read on the spot into m_meta_graph,
 * while a drawing is only opened and checked here, then handed to a job in a CMSCommunicator. An
 * export first settles what is on screen as one export kind, then lets the extension of the chosen
 * name pick the writer. Neither starts while the document is busy.
 */
#include "app/graphdoc.h"

#include <sstream>

#include <QFile>
#include <QSaveFile>

#include "app/cmscommunicator.h"
#include "app/filepath.h"
#include "app/qmyevent.h"
#include "dialogs/latin1.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "views/mapview.h"

namespace {

std::string utf8(const QString& path)
{
   return path.toUtf8().toStdString();
}

// Null counts as not open, so callers can pass the bare result of get() or inputStream() untested.
// good() also turns away a stream that opened but already carries an error.
bool isStreamOpen(std::ifstream* stream)
{
   return stream != nullptr && stream->is_open() && stream->good();
}

// The load-type bits of a drawing import by extension; 0 when the
// extension is not a drawing kind with a reader.
int drawingLoadType(const QString& ext)
{
   // Each value is 0x01 plus one bit of its own. The tests are against capitals, so the extension
   // must come in upper case: "dxf" would give 0.
   if (ext == "KVR") {
      return 0x11;
   }
   if (ext == "DXF") {
      return 0x21;
   }
   if (ext == "NTF") {
      return 0x41;
   }
   if (ext == "RT1") {
      return 0x81;
   }
   return 0;
}

QString cannotOpenImport(const QString& path)
{
   return QGraphDoc::tr("Unable to open the file to import:\n") + path;
}

// Export kinds.
enum ExportKind {
   EXPORT_AXIAL = 0,
   EXPORT_DATAMAP = 1,
   EXPORT_VGA = 2,
   EXPORT_POINTS = 3,
   EXPORT_MERGE_LINES = 4,
   EXPORT_UNLINKS = 5,
   EXPORT_LINKS = 6,
   EXPORT_NONE = -1
};

// Writes the bytes to the file through a temporary beside it, so that a
// failure leaves an existing file as it was; the message for the user, or
// empty when written.
class ExportFile
{
public:
   explicit ExportFile(const QString& path) : m_file(path) {}
   // The target itself is not touched until commit(); an object destroyed without it drops its
   // temporary file.
   bool open() { return m_file.open(QIODevice::WriteOnly); }
   // A short write gives false before m_file.commit() is reached, so a partial file does not
   // replace the old one.
   bool commit(const std::string& bytes)
   {
      return m_file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                static_cast<qint64>(bytes.size()) &&
             m_file.commit();
   }

private:
   QSaveFile m_file;
};

}

// The first file's extension decides the route for the whole selection. Text returns from inside
// its own branch; a drawing reaches startJob() only after passing the format, count and open
// tests.
void QGraphDoc::importFiles()
{
   if (isBusy()) {
      return;
   }
   const QString filter =
      tr("All formats(*.dxf *.ntf *.gml *.kvr *.rt1 *.mif *.txt *.csv)\n") +
      tr("Drawing files (*.dxf *.ntf *.gml *.kvr *.rt1)\nMapInfo map (*.mif)\nText files (*.txt "
         "*.csv)\n") +
      tr("All files (*.*)");
   const QStringList files =
      prompts().getOpenFileNames(nullptr, tr("Import Files"), QString(), filter, nullptr);
   if (files.isEmpty()) {
      return;
   }
   auto warnYes = [this](const QString& text) {
      promptWarning(this, tr("Warning"), text, QMessageBox::Yes, QMessageBox::Yes);
   };
   const QString ext = FilePath(files.front()).m_ext;
   const int loadType = drawingLoadType(ext);

   if (ext == "TXT" || ext == "CSV") {
      auto stream = openInputFile(utf8(files.front()));
      if (!isStreamOpen(stream.get())) {
         warnYes(tr("Unable to read text file.\nPlease check that another program is not using it."));
         return;
      }
      // A result of -1 is failure, any other is success. The table is named after the file.
      const int result = m_meta_graph->importTextTable(
         *stream, toModelText(FilePath(files.front()).m_name), ext == "CSV");
      if (result != -1) {
         postNotice(this, QmyEvent::MAPS_CHANGED);
         setAllViewsChanged();
         m_modified = true;
         requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
      } else {
         const QString tabs(13, '\t');
         warnYes("Unable to import text file.\n " + tabs + "Unable to import text file.\n" + tabs +
                 "Quelvane can import tab-delimited or comma separated files.\n" + tabs +
                 "There must be some spatial data.\n" + tabs +
                 "The spatial data can either be:\n" + tabs +
                 "Points with X and Y values, or\n" + tabs +
                 "points with Easting and Northing values, or\n" + tabs +
                 "lines with X1,Y1 and X2,Y2 values");
      }
      return;
   }
   // Only formats with a reader go on: GML and files without an extension
   // have none.
   if (loadType == 0 && ext != "MIF") {
      warnYes(tr("Unrecognised file format.  Sorry, unable to import this file."));
      return;
   }
   // Several files pass only if all are NTF or all are RT1: an NTF with an RT1 fails in the loop,
   // and two DXF files fail from the start value of allowed.
   if (files.size() > 1) {
      bool allowed = ext == "NTF" || ext == "RT1";
      for (const QString& file : files) {
         allowed = allowed && FilePath(file).m_ext == ext;
      }
      if (!allowed) {
         warnYes(tr("You have selected more than one file.  Unfortunately, this feature is only "
                    "currently available with NTF, GML and Tiger line files.\nPlease select a "
                    "single file to import only."));
         return;
      }
   }

   // Every input opens before the job starts, so that a missing file is
   // said at once instead of surfacing as a damaged import.
   auto comm = std::make_unique<CMSCommunicator>(this);
   // These kinds travel as a list of paths. The stream opened for each is a temporary that only
   // serves the test and is gone once the condition is evaluated.
   if (ext == "NTF" || ext == "RT1") {
      for (const QString& file : files) {
         if (!isStreamOpen(openInputFile(utf8(file)).get())) {
            warnYes(cannotOpenImport(file));
            return;
         }
         comm->inputFileList().push_back(utf8PathToWide(utf8(file)));
      }
   } else {
      comm->setInputFile(utf8(files.front()));
      if (!isStreamOpen(comm->inputStream())) {
         warnYes(cannotOpenImport(files.front()));
         return;
      }
   }
   if (ext == "MIF") {
      // The dot stays in the stem: for "plan.MIF" lastIndexOf gives 4, left(5) gives "plan." and
      // the partner is "plan.mid". Capitals are tried only when that is missing, which matters
      // where file names are case-sensitive.
      const QString stem = files.front().left(files.front().lastIndexOf('.') + 1);
      QString mid = stem + "mid";
      if (!QFile::exists(mid) && QFile::exists(stem + "MID")) {
         mid = stem + "MID";
      }
      comm->setSecondInputFile(utf8(mid));
      if (!isStreamOpen(comm->secondInputStream())) {
         warnYes(cannotOpenImport(mid));
         return;
      }
      comm->setFunction(CMSCommunicator::IMPORTMIF);
   } else {
      comm->setFunction(CMSCommunicator::IMPORT);
      comm->setOption(loadType, 0);
   }
   startJob(std::move(comm), tr("Importing file..."));
}

void QGraphDoc::exportDisplayedMap()
{
   auto notice = [this](const QString& text) { promptWarning(this, tr("Notice"), text); };
   if (isBusy()) {
      notice(tr("Sorry, cannot export as another process is running"));
      return;
   }
   MetaGraph& model = *m_meta_graph;
   const int viewClass = model.getViewClass();
   if (viewClass == 0) {
      notice(tr("Sorry, cannot export as there is no data to export"));
      return;
   }
   const QQuelvaneView* view = mapView();
   const bool links = view != nullptr && view->showingLinks();
   ShapeGraphs& graphs = model.getShapeGraphs();
   ShapeMaps<ShapeMap>& dataMaps = model.getDataMaps();
   // One lambda serves both lists, decltype giving each its own pointer type. An index of -1 or
   // past the end gives null instead of reaching at().
   auto displayed = [](auto& maps) -> decltype(&maps.at(0)) {
      const int64_t index = maps.getDisplayedMapIndex();
      return index >= 0 && static_cast<size_t>(index) < maps.size()
                ? &maps.at(static_cast<size_t>(index))
                : nullptr;
   };
   ShapeGraph* shapeGraph = displayed(graphs);
   ShapeMap* dataMap = displayed(dataMaps);
   PointMap* pointMap = nullptr;
   PointMaps& points = model.getPointMaps();
   if (points.m_displayedMap >= 0 && static_cast<size_t>(points.m_displayedMap) < points.size()) {
      pointMap = &points.getDisplayedPointMap();
   }

   int kind = EXPORT_NONE;
   QString part;
   // Where several classes are in view, a shape graph goes before a data map and that before a
   // point map; a class without a displayed map passes the turn on.
   if ((viewClass & MetaGraph::VIEWAXIAL) && shapeGraph != nullptr) {
      kind = links ? EXPORT_UNLINKS : EXPORT_AXIAL;
      part = links ? QString("unlinks") : fromModelText(shapeGraph->getName());
   } else if ((viewClass & MetaGraph::VIEWDATA) && dataMap != nullptr) {
      kind = links ? EXPORT_LINKS : EXPORT_DATAMAP;
      part = links ? QString("links") : fromModelText(dataMap->getName());
   } else if ((viewClass & MetaGraph::VIEWVGA) && pointMap != nullptr) {
      if (!model.isDisplayedPointMapProcessed()) {
         kind = EXPORT_POINTS;
         part = "points";
      } else {
         kind = links ? EXPORT_MERGE_LINES : EXPORT_VGA;
         part = links ? QString("merge_lines") : QString("vga");
      }
   }
   if (kind == EXPORT_NONE) {
      notice(tr("Sorry, Quelvanor does not support saving the currently displayed layer"));
      return;
   }
   const FilePath own(m_filePath);
   // A document file named "town" showing a map called "All Lines" proposes "town_All_Lines"; a
   // document without a file uses its title.
   const QString proposal = own.m_path + (m_filePath.isEmpty() ? m_title : own.m_name) + "_" +
                            part.replace(' ', '_');
   const bool mapKind = kind <= EXPORT_VGA;
   QString filter = tr("Tab-delimited text file (*.txt)\n");
   if (mapKind) {
      filter += tr("Comma separated values file (*.csv)\n") + tr("Graph file (*.graph)\n") +
                tr("MapInfo file (*.mif)\n") + tr("Pajek (*.net)\n");
   }
   filter += tr("All files (*.*)");
   const QString chosen =
      prompts().getSaveFileName(nullptr, tr("Save Output As"), proposal, filter, nullptr);
   if (chosen.isEmpty()) {
      return;
   }
   // The name decides, not the filter picked in the dialog. A typed extension can ask for a format
   // the filter did not offer, so the branches below test the kind again.
   const QString ext = FilePath(chosen).m_ext;
   const QString cannotOpen = tr("Sorry, unable to open file for export");
   const QString cannotWrite = tr("Sorry, an error occurred while writing the exported file");

   if (ext == "GRAPH") {
      if (!mapKind) {
         notice(tr("Sorry, Quelvanor only supports exporting VGA, axial and shape data to graph "
                   "files"));
         return;
      }
      // Writing a part of the document is no save of it: its own file
      // version stays what it was read as.
      const int version = model.m_fileVersion;
      const int result = model.write(pstring(utf8(chosen).c_str()), MetaGraph::CURRENT_VERSION, true);
      model.m_fileVersion = version;
      // The version is back in place before the result is tested, so a failed write restores it
      // too.
      if (result != 0) {
         notice(cannotOpen);
      }
      return;
   }
   if (ext == "NET") {
      if (kind != EXPORT_AXIAL && kind != EXPORT_VGA) {
         notice(tr("Sorry, Quelvanor can only export VGA graphs or shape graphs to Pajek .net "
                   "files"));
         return;
      }
      // Opened before the text is made, so a place that cannot be written is reported without the
      // work of the export.
      ExportFile file(chosen);
      if (!file.open()) {
         notice(cannotOpen);
         return;
      }
      std::ostringstream out;
      if (kind == EXPORT_AXIAL) {
         shapeGraph->exportPajek(out);
      } else {
         pointMap->exportPajek(out);
      }
      if (!file.commit(out.str())) {
         notice(cannotWrite);
      }
      return;
   }
   if (ext == "MIF") {
      if (!mapKind) {
         notice(tr("Sorry, Quelvanor currently only supports exporting VGA, axial and shape data "
                   "to MapInfo tables"));
         return;
      }
      ExportFile mif(chosen);
      if (!mif.open()) {
         notice(cannotOpen);
         return;
      }
      // "plan.mif" gives "plan.mid". Both files open before either is written; if this one fails,
      // mif is destroyed uncommitted and the chosen file stays as it was.
      ExportFile mid(chosen.left(chosen.lastIndexOf('.') + 1) + "mid");
      if (!mid.open()) {
         notice(tr("Sorry, unable to open associated .mid file for export"));
         return;
      }
      std::ostringstream mifOut;
      std::ostringstream midOut;
      if (kind == EXPORT_AXIAL) {
         shapeGraph->exportMapInfo(mifOut, midOut);
      } else if (kind == EXPORT_DATAMAP) {
         dataMap->exportMapInfo(mifOut, midOut);
      } else {
         pointMap->exportMapInfo(mifOut, midOut);
      }
      // The table first: a MIF never stands without its MID.
      if (!mid.commit(midOut.str()) || !mif.commit(mifOut.str())) {
         notice(cannotWrite);
      }
      return;
   }
   // The formats above have already refused links, so those of a data map end here, before a file
   // is opened.
   if (kind == EXPORT_LINKS) {
      notice(tr("Sorry, Quelvanor cannot write the links of a data map as text"));
      return;
   }
   ExportFile file(chosen);
   if (!file.open()) {
      notice(cannotOpen);
      return;
   }
   // Only CSV gets commas; any other extension, or none, gives tabs.
   const char delimiter = ext == "CSV" ? ',' : '\t';
   std::ostringstream out;
   switch (kind) {
   case EXPORT_AXIAL:
      shapeGraph->exportAttributeTable(out, delimiter, false);
      break;
   case EXPORT_DATAMAP:
      dataMap->exportAttributeTable(out, delimiter, false);
      break;
   case EXPORT_VGA:
      pointMap->exportAttributeTable(out, delimiter);
      break;
   case EXPORT_POINTS:
      pointMap->exportPointList(out, delimiter);
      break;
   case EXPORT_MERGE_LINES:
      pointMap->exportLinkLines(out, delimiter);
      break;
   case EXPORT_UNLINKS:
      shapeGraph->exportUnlinkPoints(out, delimiter);
      break;
   // Not reached: EXPORT_NONE and EXPORT_LINKS have returned by now.
   default:
      break;
   }
   if (!file.commit(out.str())) {
      notice(cannotWrite);
   }
}
