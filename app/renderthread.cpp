/*
 * Carries a job from the GUI thread to the worker thread and its outcome back again. startJob
 * fills the communicator with what the job needs from the main window, stores the document and
 * starts the thread; run then passes the communicator and the model to runJob. There the job's
 * code picks an operation and a rule, the operation runs with its exceptions caught, and the rule
 * decides which warning, announcement, notice and redraw follow. These go through small helpers
 * that queue a call on the document, so the GUI thread makes them in the order in which the worker
 * asked. The document must stay the same for a whole run, which is why startJob waits for the last
 * run before storing another.
 */
#include "app/renderthread.h"

#include <cmath>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QMutexLocker>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/qmyevent.h"
#include "dialogs/latin1.h"
#include "document/metagraph.h"
#include "foundation/pexception.h"

namespace {

const double TWO_PI = 2.0 * M_PI;

const char* const NOTHING_VISIBLE = "No objects currently visible in drawing layers";

QString mapInfoWarning(int result)
{
   switch (result) {
   case 1:
      return "Quelvanor had a problem reading the header information in your MIF file.";
   case 2:
      return "Quelvanor had a problem reading the table data in your MID file.";
   case 3:
      return "Quelvanor had a problem reading the shape data in your MIF file.\n" +
             QString(10, '\t') +
             "Please ensure that your shape data contains only points, lines, polylines or regions.";
   case 4:
      return "Quelvanor had a problem reading the shape data in your MIF file.\n" + QString(9, '\t') +
             "It seems as though there are a different number of shapes to rows in the associated "
             "table.\n" +
             QString(9, '\t') +
             "This may be due to the existance of unsupported shape types in the file.";
   // Other results, among them the 0 and 5 that the import counts as success, give an empty
   // string, which runJob takes as having no warning of this kind.
   default:
      return QString();
   }
}

// The options of the step depths: a fresh record with only the depth type.
AnalysisOptions stepDepthOptions(int pointDepthType)
{
   // Starts from the record's own defaults and not from comm.analysisOptions, which startJob
   // leaves unfilled for the step depths.
   AnalysisOptions options;
   options.globalMeasures = 0;
   options.pointDepthType = pointDepthType;
   return options;
}

}

RenderThread::RenderThread() = default;

RenderThread::~RenderThread()
{
   {
      QMutexLocker lock(&m_mutex);
      m_abort = true;
      m_condition.wakeOne();
   }
   // The thread has to return before the members that run() uses are destroyed and before
   // QThread's destructor, which aborts the program when its thread is still running.
   wait();
}

void RenderThread::startJob(QGraphDoc* document)
{
   // Without a communicator or a main window nothing is copied, but the thread is started all the
   // same: run() then does at least its ending.
   CMSCommunicator* comm = document->communicator();
   if (comm != nullptr && document->mainWindow() != nullptr) {
      MainWindow* window = document->mainWindow();
      comm->simpleVersion = window->simpleVersion;
      // These are the four jobs for which runJob passes comm.analysisOptions on. They get a copy,
      // so that the run does not read the window's record while the user changes it.
      switch (comm->getFunction()) {
      case CMSCommunicator::ANALYSEGRAPH:
      case CMSCommunicator::AXIALANALYSIS:
      case CMSCommunicator::SEGMENTANALYSIS:
      case CMSCommunicator::TOPOMETANALYSIS:
         comm->analysisOptions = window->analysisOptions;
         break;
      default:
         break;
      }
   }
   // A previous run may still be returning after its document went idle;
   // the new job waits for it rather than being dropped.
   // The run reads its document until it returns, so the document is
   // stored only once it has.
   if (isRunning()) {
      wait();
   }
   m_document = document;
   start(QThread::NormalPriority);
}

void RenderThread::isovistAngles(double angle, double fieldOfView, double& start, double& end)
{
   // The exact comparison works because -1 is a marker that is set and not computed. Equal angles
   // of 0 stand for the full circle.
   if (angle == -1.0) {
      start = 0.0;
      end = 0.0;
      return;
   }
   // Angles are brought back into 0 to 2π by a single turn, which is enough for an angle within
   // that range and a field of view of at most 2π. Looking along 0.5 with a field of 2.0 gives
   // -0.5 and 1.5, and the start becomes about 5.78. A start above the end therefore means that
   // the view passes through angle 0.
   start = angle - fieldOfView / 2.0;
   if (start < 0.0) {
      start += TWO_PI;
   }
   end = angle + fieldOfView / 2.0;
   if (end > TWO_PI) {
      end -= TWO_PI;
   }
}

void RenderThread::run()
{
   QGraphDoc* document = m_document;
   // The communicator goes back to the GUI thread to be deleted there, after
   // the document has let go of it; a cancel request handled meanwhile
   // finds the document idle and never touches it.
   std::shared_ptr<CMSCommunicator> comm(document->communicator());
   // With no communicator there is no job, yet the steps below still run, so the document's wait
   // is ended and its views are redrawn.
   if (comm) {
      comm->setDocument(document);
      runJob(*comm, document->modelForJob());
   }
   document->finishWait();
   msleep(100);
   document->setCommunicator(nullptr);
   QMetaObject::invokeMethod(
      QCoreApplication::instance(), [comm]() mutable { comm.reset(); }, Qt::QueuedConnection);
   // The menus, tool bars and index follow the idle document again.
   QMetaObject::invokeMethod(
      document,
      [document] {
         // Asked when the GUI thread gets here, not when the call was queued: a job started in
         // between has made the document busy again, and the end of that job brings its own call.
         if (MainWindow* window = document->mainWindow(); window != nullptr && !document->isBusy()) {
            window->jobStateChanged(document);
         }
      },
      Qt::QueuedConnection);
   redraw(QGraphDoc::REDRAW_TOTAL);
}

namespace {

// What a job does to the document after its operation.
enum class Effect { None, Modified, Columns, Maps, MapsChangedOrReplaced };

// The switch in runJob fills this by position, so a new field belongs at the end, where the
// existing lists leave it at its default. The imports also set failureWarning or okButton from
// inside their operation, so the rule is final only once the operation has returned.
struct JobRule
{
   Effect onSuccess = Effect::None;
   // The effect applies whatever the result.
   bool always = false;
   // The warning of a failure that was not a cancellation.
   QString failureWarning;
   // A notice posted whatever the result; -1 none.
   int notice = -1;
   // The redraw level asked before the ending; 0 none.
   int level = 0;
   // The failure warning only reports, with an OK button.
   bool okButton = false;
};

// The text of whatever an operation let escape.
QString escapedText()
{
   // Throws the exception being handled once more to sort it by type, so this may be called only
   // from within a catch block; with no exception at hand the bare throw ends the program.
   try {
      throw;
   } catch (const Communicator::CancelledException&) {
      // An empty text means nothing to report: runJob then goes on to its test for a cancelled
      // job, which keeps this case silent.
      return QString();
   } catch (const std::exception& e) {
      return QString::fromLocal8Bit(e.what());
   } catch (const pexception& e) {
      return QString("internal error %1").arg(e.error_code());
   } catch (const std::string& text) {
      return QString::fromStdString(text);
   } catch (const char* text) {
      // A null pointer would turn into an empty text, and runJob would take that as nothing having
      // escaped.
      return QString::fromLatin1(text != nullptr ? text : "internal error");
   } catch (...) {
      return QString("internal error");
   }
}

}

// Works in three stages: the switch only chooses the rule and the operation, the operation then
// runs in one guarded place, and the outcome is reported from the rule. A new job needs just a
// case that sets both. The order of the reports matters, as a warning holds the worker until its
// box is closed and the announcements are queued only afterwards.
void RenderThread::runJob(CMSCommunicator& comm, MetaGraph& model)
{
   const pstring name = toModelText(comm.name);
   // What an option means depends on the job. These two flags serve the conversions between maps,
   // while the drawing import, the grid filling and the fewest-line maps hand option(0) on as a
   // number.
   const bool keepSource = comm.option(0) == 1;
   const bool copyAttributes = comm.option(1) == 1;
   // Lives outside the operation because the lambdas of the two imports write to it by reference
   // while they run.
   JobRule rule;
   // The operation of the job; true on success.
   std::function<bool()> operation;
   // The type is captured by value: it is a parameter of this lambda, gone by the time the
   // operation is called further down.
   auto stepDepth = [&](int type) {
      rule = {Effect::Columns, false, QString(), -1, QGraphDoc::REDRAW_GRAPH};
      operation = [&model, &comm, type] {
         return model.runPointMapAnalysis(&comm, stepDepthOptions(type), comm.simpleVersion);
      };
   };
   switch (comm.getFunction()) {
   case CMSCommunicator::IMPORT:
      rule = {Effect::Modified, false, QString(), QmyEvent::DRAWINGS_CHANGED,
              QGraphDoc::REDRAW_RECENTRE};
      operation = [&] {
         // Only 1 is success and only -1 sets a warning here. Another result leaves the warning
         // empty, and the general handling after the operation decides whether anything is said.
         const int result = model.importDrawingFiles(comm, comm.option(0));
         if (result == -1 && !model.getLastFailure().empty()) {
            // The file and the reason it could not be read.
            rule.failureWarning = QString::fromStdString(model.getLastFailure());
            rule.okButton = true;
         } else if (result == -1) {
            rule.failureWarning = "An error was found in the import file";
         }
         return result == 1;
      };
      break;
   case CMSCommunicator::IMPORTMIF:
      rule = {Effect::Maps, false, QString(), -1, QGraphDoc::REDRAW_RECENTRE};
      operation = [&] {
         const int result = model.importMif(comm, comm.inputStream(), comm.secondInputStream());
         rule.failureWarning = mapInfoWarning(result);
         // Both values count as success, and mapInfoWarning has no text for either.
         return result == 0 || result == 5;
      };
      break;
   case CMSCommunicator::FILLGRID:
      rule = {Effect::Modified, false, QString(), QmyEvent::MAPS_CHANGED, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.floodFillPoints(comm.seedPoint, comm.option(0), &comm); };
      break;
   case CMSCommunicator::MAKEGRAPH: {
      rule = {Effect::Columns, false, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      // Both values are copied into the operation, since these locals end with the braces of the
      // case, before the operation is called.
      const int boundary = m_document.load()->boundaryGraph;
      const double distance = m_document.load()->maximumDistance;
      operation = [&model, &comm, boundary, distance] {
         return model.makeGraph(&comm, boundary, distance);
      };
      break;
   }
   case CMSCommunicator::ANALYSEGRAPH:
      // With `always` set the columns are announced even after a failed or cancelled analysis.
      rule = {Effect::Columns, true, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         return model.runPointMapAnalysis(&comm, comm.analysisOptions, comm.simpleVersion);
      };
      break;
   case CMSCommunicator::POINTDEPTH:
      stepDepth(1);
      break;
   case CMSCommunicator::METRICPOINTDEPTH:
      stepDepth(2);
      break;
   case CMSCommunicator::ANGULARPOINTDEPTH:
      stepDepth(3);
      break;
   case CMSCommunicator::TOPOLOGICALPOINTDEPTH:
      stepDepth(4);
      break;
   case CMSCommunicator::MAKEISOVIST:
      rule = {Effect::Columns, false, QString(), QmyEvent::MAPS_CHANGED, QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         double start = 0.0;
         double end = 0.0;
         isovistAngles(comm.angle, comm.fieldOfView, start, end);
         return model.addIsovistShape(&comm, comm.seedPoint, start, end, true) != 0;
      };
      break;
   case CMSCommunicator::MAKEISOVISTPATH:
      // The new isovists are an edit of the document like any other.
      rule = {Effect::Modified, false, QString(), QmyEvent::MAPS_CHANGED, QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         return model.addIsovistPathShapes(&comm, comm.angle, comm.simpleVersion) != 0;
      };
      break;
   case CMSCommunicator::MAKEALLLINEMAP:
      rule = {Effect::Columns, false, QString(), QmyEvent::MAPS_CHANGED, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeAllLineMap(&comm, comm.seedPoint); };
      break;
   case CMSCommunicator::MAKEFEWESTLINEMAP:
      rule = {Effect::Maps, false, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeFewestLineMaps(&comm, comm.option(0)); };
      break;
   case CMSCommunicator::MAKEDRAWING:
      rule = {Effect::Modified, false, NOTHING_VISIBLE, QmyEvent::DRAWINGS_CHANGED,
              QGraphDoc::REDRAW_RECENTRE};
      operation = [&] { return model.makeDrawingFromMap(&comm, name, comm.option(1)); };
      break;
   case CMSCommunicator::MAKEUSERMAP:
      rule = {Effect::Maps, false, NOTHING_VISIBLE, -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeAxialMapFromDrawing(&comm, name); };
      break;
   case CMSCommunicator::MAKEUSERMAPSHAPE:
      rule = {Effect::MapsChangedOrReplaced, false,
              "No lines available in current layer to convert to axial lines", -1,
              QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         return model.makeAxialMapFromDataMap(&comm, name, keepSource, copyAttributes);
      };
      break;
   case CMSCommunicator::MAKEUSERSEGMAP:
      rule = {Effect::Maps, false, NOTHING_VISIBLE, -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeSegmentMapFromDrawing(&comm, name); };
      break;
   case CMSCommunicator::MAKEUSERSEGMAPSHAPE:
      rule = {Effect::MapsChangedOrReplaced, false,
              "No lines available in current layer to convert to segments", -1,
              QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         return model.makeSegmentMapFromDataMap(&comm, name, keepSource, copyAttributes);
      };
      break;
   case CMSCommunicator::MAKEGATESMAP:
      rule = {Effect::MapsChangedOrReplaced, false, NOTHING_VISIBLE, -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeDataMap(&comm, name, keepSource, comm.option(1)); };
      break;
   case CMSCommunicator::MAKESEGMENTMAP:
      rule = {Effect::MapsChangedOrReplaced, false, "No lines exist in map to convert to segments",
              -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         // The option is a whole percentage, and dividing by a double keeps the fraction: 25
         // becomes 0.25, where whole numbers would give 0.
         return model.makeSegmentMapFromAxialMap(&comm, name, keepSource, copyAttributes,
                                                 comm.option(2) / 100.0);
      };
      break;
   case CMSCommunicator::MAKECONVEXMAP:
      rule = {Effect::MapsChangedOrReplaced, false,
              "No polygons currently visible in drawing layers", -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.makeConvexMap(&comm, name, keepSource, comm.option(1)); };
      break;
   case CMSCommunicator::AXIALANALYSIS:
      rule = {Effect::Columns, false, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] {
         return model.runAxialAnalysis(&comm, comm.analysisOptions, comm.simpleVersion);
      };
      break;
   case CMSCommunicator::SEGMENTANALYSIS:
      rule = {Effect::Columns, false, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.runSegmentAnalysis(&comm, comm.analysisOptions); };
      break;
   case CMSCommunicator::TOPOMETANALYSIS:
      rule = {Effect::Columns, false, QString(), -1, QGraphDoc::REDRAW_TOTAL};
      operation = [&] { return model.runTopoMetAnalysis(&comm, comm.analysisOptions); };
      break;
   case CMSCommunicator::AGENTANALYSIS:
      rule = {Effect::Columns, true, QString(), -1, QGraphDoc::REDRAW_GRAPH};
      // No result is read from runAgents, so the job fails only by an exception, and the columns
      // are announced even then.
      operation = [&] {
         model.runAgents(&comm);
         return true;
      };
      break;
   default:
      // No operation: straight to the ending.
      return;
   }

   bool success = false;
   QString escaped;
   // An exception that left run() would end the whole program, so whatever the operation throws is
   // turned into a text here. `success` stays false in that case.
   try {
      success = operation();
   } catch (...) {
      escaped = escapedText();
   }
   // Asked after the operation, so that a cancellation during it counts. It silences an ordinary
   // failure but not the text of an escaped exception.
   const bool cancelled = comm.isCancelled();
   if (!escaped.isEmpty()) {
      warn(escaped);
   } else if (!success && !cancelled) {
      if (!rule.failureWarning.isEmpty()) {
         // The job's own warning comes before the model's last failure. The comparison relies on
         // the order of the codes in CMSCommunicator: a code below FILLGRID gets no warning from
         // the second branch.
         warn(rule.failureWarning, rule.okButton);
      } else if (comm.getFunction() >= CMSCommunicator::FILLGRID &&
                 !model.getLastFailure().empty()) {
         // An error the operation caught itself is still the job's
         // failure, not a silent success.
         warn(QString::fromStdString(model.getLastFailure()));
      }
   }
   if (success || rule.always) {
      switch (rule.onSuccess) {
      case Effect::Modified:
         setModified();
         break;
      case Effect::Columns:
         announce(QGraphDoc::CHANGE_COLUMNS);
         break;
      case Effect::Maps:
         announce(QGraphDoc::CHANGE_MAPS);
         break;
      case Effect::MapsChangedOrReplaced:
         // An option(0) of 0 means that the source map was not kept, so the maps are announced as
         // replaced. With 1, or with no options at all, the new map counts as an addition.
         announce(comm.optionCount() >= 1 && comm.option(0) == 0 ? QGraphDoc::CHANGE_MAPS_REPLACED
                                                                 : QGraphDoc::CHANGE_MAPS);
         break;
      case Effect::None:
         break;
      }
   }
   // Notice and redraw do not depend on the result: a failed import still has its drawing folders
   // rebuilt.
   if (rule.notice >= 0) {
      notice(rule.notice);
   }
   if (rule.level > 0) {
      redraw(rule.level);
   }
}

// For the worker thread only: a blocking queued call to an object of the caller's own thread would
// wait for itself for ever.
void RenderThread::warn(const QString& text, bool okButton)
{
   QGraphDoc* document = m_document;
   // The worker waits here until the box is closed; the document stays busy
   // meanwhile, so nothing on the GUI thread waits for the worker.
   QMetaObject::invokeMethod(
      document, [document, text, okButton] { document->showJobWarning(text, okButton); },
      Qt::BlockingQueuedConnection);
}

// The lambda runs after this method has returned, so it holds copies of the pointer and the kind.
// The document is also the receiver of the call, and Qt drops calls still queued for a receiver
// that is destroyed.
void RenderThread::announce(int kind)
{
   QGraphDoc* document = m_document;
   QMetaObject::invokeMethod(
      document, [document, kind] { document->announceChange(kind); }, Qt::QueuedConnection);
}

void RenderThread::setModified()
{
   QGraphDoc* document = m_document;
   QMetaObject::invokeMethod(
      document, [document] { document->setModified(true); }, Qt::QueuedConnection);
}

// Goes through the event queue twice: postNotice runs on the GUI thread, where it can look up the
// main window, and only then posts the event to it.
void RenderThread::notice(int code)
{
   QGraphDoc* document = m_document;
   QMetaObject::invokeMethod(
      document, [document, code] { postNotice(document, code); }, Qt::QueuedConnection);
}

// runJob asks for the level of its rule, and run() asks for a total redraw at its very end.
void RenderThread::redraw(int level)
{
   QGraphDoc* document = m_document;
   QMetaObject::invokeMethod(
      document, [document, level] { document->requestViewRedraw(QGraphDoc::VIEW_ALL, level); },
      Qt::QueuedConnection);
}
