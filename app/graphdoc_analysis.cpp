/*
 * Turns map and analysis commands into jobs for the document. A start method first obtains the
 * model through modelWhenIdle, which refuses while another job runs. Where the command depends on
 * which maps exist or lie in front it takes a Front snapshot, and where it needs settings it opens
 * a dialog. What the job needs is put on the communicator, the document, the main window or the
 * model before startJob takes the communicator over, so those steps must keep their order. setGrid
 * is the exception: it changes the model directly and announces the change itself.
 */
#include "app/graphdoc.h"

#include <algorithm>
#include <cmath>

#include "app/cmscommunicator.h"
#include "app/mainwindow.h"
#include "app/qmyevent.h"
#include "dialogs/agentanalysisdlg.h"
#include "dialogs/axialanalysisoptionsdlg.h"
#include "dialogs/griddialog.h"
#include "dialogs/isovistpathdlg.h"
#include "dialogs/latin1.h"
#include "dialogs/makelayerdlg.h"
#include "dialogs/makeoptionsdlg.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/promptreplace.h"
#include "dialogs/prompts.h"
#include "dialogs/segmentanalysisdlg.h"
#include "dialogs/topometdlg.h"
#include "document/metagraph.h"

namespace {

const char* const TASK_RUNNING = "Please wait, another task is running";
const char* const PROCESS_RUNNING = "Please wait, another process is running";
const char* const NOTICE = "Notice";
const char* const WARNING = "Warning";

// What the commands ask of the maps: which kinds exist, which is in front
// and the state of the displayed maps.
struct Front
{
   bool drawing = false;
   bool pointMaps = false;
   bool shapeGraphs = false;
   // The three front flags come from the view class, so a map can exist without its flag being
   // set.
   bool pointInFront = false;
   bool axialInFront = false;
   bool dataInFront = false;
   // The displayed point map has its visibility graph.
   bool processed = false;
   // True only for a shape graph in front whose type is MAP_SEGMENT; axialInFront is true as well
   // in that case.
   bool segmentInFront = false;
   bool selection = false;
   bool allLineMap = false;

   // Reads the model once. The flags do not follow later changes, so a Front is built after
   // modelWhenIdle has returned a model and is used for the checks of that one command.
   explicit Front(MetaGraph& model)
   {
      const int state = model.getState();
      const int viewClass = model.getViewClass();
      drawing = (state & MetaGraph::LINEDATA) != 0;
      pointMaps = (state & MetaGraph::POINTMAPS) != 0;
      shapeGraphs = (state & MetaGraph::SHAPEGRAPHS) != 0;
      pointInFront = (viewClass & MetaGraph::VIEWVGA) != 0;
      axialInFront = (viewClass & MetaGraph::VIEWAXIAL) != 0;
      dataInFront = (viewClass & MetaGraph::VIEWDATA) != 0;
      // Says nothing by itself about which map is in front, so the conditions below pair it with
      // pointInFront.
      processed = model.isDisplayedPointMapProcessed();
      segmentInFront = axialInFront && model.getDisplayedMapType() == MAP_SEGMENT;
      selection = model.hasSelection();
      allLineMap = model.getShapeGraphs().allLineMapIndex != -1;
   }
};

// Yields a pointer to the displayed map of a list, or null when the index is negative or past the
// end. The at(0) in the return type is never evaluated and only supplies the pointer type, so an
// empty list is fine. With three maps, index 2 gives the third and index 3 gives null.
template <class Maps>
auto displayedMap(Maps& maps) -> decltype(&maps.at(0))
{
   const int64_t index = maps.getDisplayedMapIndex();
   return index >= 0 && static_cast<size_t>(index) < maps.size() ? &maps.at(static_cast<size_t>(index))
                                                                  : nullptr;
}

// "<None>", then every data map of the document in its order.
pqvector<pstring> gateLayerNames(MetaGraph& model)
{
   pqvector<pstring> names;
   names.push_back(pstring("<None>"));
   ShapeMaps<ShapeMap>& dataMaps = model.getDataMaps();
   // The extra first entry shifts the maps by one: data map 0 is name 1, so two maps give three
   // names.
   for (size_t i = 0; i < dataMaps.size(); i++) {
      names.push_back(dataMaps.at(i).getName());
   }
   return names;
}

// The document's model for a job command: null, after the refusal, while
// another job runs.
MetaGraph* modelWhenIdle(QGraphDoc& document, const char* title, const char* text)
{
   // The commands here pass this check before anything else; a caller that gets null must return
   // without touching the maps.
   MetaGraph* model = document.graph();
   if (model == nullptr) {
      promptWarning(&document, QGraphDoc::tr(title), QGraphDoc::tr(text));
   }
   return model;
}

// The job carries only its function code at first. The caller fills in points, angles, names and
// options, then moves it into startJob and no longer owns it.
std::unique_ptr<CMSCommunicator> newJob(QGraphDoc& document, int code)
{
   auto comm = std::make_unique<CMSCommunicator>(&document);
   comm->setFunction(code);
   return comm;
}

// A step depth from the selection of the map in front, when the map allows
// it; without a selection nothing at all happens.
void startDepth(QGraphDoc& document, int code, const char* title, bool (*allowed)(const Front&))
{
   MetaGraph* model = modelWhenIdle(document, WARNING, PROCESS_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front front(*model);
   // A map of the wrong kind is passed over as silently as a missing selection; only a busy
   // document brings a prompt.
   if (allowed(front) && front.selection) {
      document.startJob(newJob(document, code), QGraphDoc::tr(title));
   }
}

// The job of a conversion: by what the new map is made from and its kind.
int conversionJob(int origin, int kind)
{
   // kind has to be one single kind, and a value matching no case falls to NO_JOB. For example, a
   // shape graph to SEGMENT gives MAKESEGMENTMAP, while a drawing to SEGMENT gives MAKEUSERSEGMAP.
   switch (kind) {
   case CMakeLayerDlg::DRAWING:
      // Drawing layers are not converted into a drawing again. Shape graphs and data maps share
      // MAKEDRAWING and are told apart by option 1 in startConversion.
      return origin == CMakeLayerDlg::FROM_DRAWING ? CMSCommunicator::NO_JOB
                                                   : CMSCommunicator::MAKEDRAWING;
   case CMakeLayerDlg::DATA:
      return origin == CMakeLayerDlg::FROM_DATA_MAP ? CMSCommunicator::NO_JOB
                                                    : CMSCommunicator::MAKEGATESMAP;
   case CMakeLayerDlg::AXIAL:
      // The two sources have separate jobs. A shape graph has none, which matches startConvertMap
      // not offering AXIAL for it.
      return origin == CMakeLayerDlg::FROM_DRAWING    ? CMSCommunicator::MAKEUSERMAP
             : origin == CMakeLayerDlg::FROM_DATA_MAP ? CMSCommunicator::MAKEUSERMAPSHAPE
                                                      : CMSCommunicator::NO_JOB;
   case CMakeLayerDlg::CONVEX:
      // Drawing layers and data maps share one job; option 1 tells them apart, since
      // startConversion sets it to -1 for a drawing.
      return origin == CMakeLayerDlg::FROM_SHAPE_GRAPH ? CMSCommunicator::NO_JOB
                                                       : CMSCommunicator::MAKECONVEXMAP;
   case CMakeLayerDlg::SEGMENT:
      return origin == CMakeLayerDlg::FROM_DRAWING    ? CMSCommunicator::MAKEUSERSEGMAP
             : origin == CMakeLayerDlg::FROM_DATA_MAP ? CMSCommunicator::MAKEUSERSEGMAPSHAPE
                                                      : CMSCommunicator::MAKESEGMENTMAP;
   default:
      return CMSCommunicator::NO_JOB;
   }
}

// Starts the conversion the accepted dialog describes.
void startConversion(QGraphDoc& document, const CMakeLayerDlg& dialog)
{
   // mapKinds now has to hold the one kind chosen in the dialog, not the set offered before it
   // opened. A pairing without a job ends the command quietly.
   const int code = conversionJob(dialog.originKind, dialog.mapKinds);
   if (code == CMSCommunicator::NO_JOB) {
      return;
   }
   auto comm = newJob(document, code);
   comm->name = dialog.layerName;
   comm->setOption(dialog.keepOriginal ? 1 : 0, 0);
   // The meaning of option 1 depends on the source and the job, so the order of the tests counts:
   // a drawing source gives -1 whatever the job is.
   if (dialog.originKind == CMakeLayerDlg::FROM_DRAWING) {
      // The shown drawing layers are the source.
      comm->setOption(-1, 1);
   } else if (code == CMSCommunicator::MAKEDRAWING) {
      // For a new drawing, option 1 tells which list the source map belongs to: 1 for shape
      // graphs, 0 for data maps.
      comm->setOption(dialog.originKind == CMakeLayerDlg::FROM_SHAPE_GRAPH ? 1 : 0, 1);
   } else {
      comm->setOption(dialog.pushValues ? 1 : 0, 1);
   }
   // Only this job gets option 2. With removeStubs set and a percentage of 40 it is 40; with
   // removeStubs off it is 0, whatever the percentage says.
   if (code == CMSCommunicator::MAKESEGMENTMAP) {
      comm->setOption(dialog.removeStubs ? dialog.percentage : 0, 2);
   }
   QString title;
   switch (dialog.mapKinds) {
   case CMakeLayerDlg::DRAWING:
      title = QGraphDoc::tr("Constructing drawing map...");
      break;
   case CMakeLayerDlg::DATA:
      title = QGraphDoc::tr("Constructing data map...");
      break;
   case CMakeLayerDlg::AXIAL:
      title = QGraphDoc::tr("Constructing axial map...");
      break;
   case CMakeLayerDlg::CONVEX:
      title = QGraphDoc::tr("Constructing convex map...");
      break;
   // Only SEGMENT arrives here, because an unmatched kind has already returned with NO_JOB.
   default:
      title = QGraphDoc::tr("Constructing segment map...");
      break;
   }
   document.startJob(std::move(comm), title);
}

}

void QGraphDoc::startFillPoints(const Point2f& seed, int fillKind)
{
   MetaGraph* model = modelWhenIdle(*this, NOTICE, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   // The checks go from the missing drawing to the missing grid to the finished graph, so the user
   // is told of the first obstacle in working order.
   const Front front(*model);
   auto notice = [this](const char* text) { promptWarning(this, tr(NOTICE), tr(text)); };
   if (!front.drawing) {
      notice("Sorry, line drawing data must be loaded before points may be filled");
      return;
   }
   if (!front.pointMaps) {
      notice("Please make grid before filling");
      return;
   }
   // A point map in front is refused only once its graph exists. A shape graph or data map in
   // front is refused even when an unprocessed point map lies behind it.
   if (front.axialInFront || front.dataInFront || (front.pointInFront && front.processed)) {
      notice("Sorry, once the graph has been constructed, more points may not be added");
      return;
   }
   auto comm = newJob(*this, CMSCommunicator::FILLGRID);
   comm->seedPoint = seed;
   comm->setOption(fillKind, 0);
   startJob(std::move(comm), tr("Generating grid points..."));
}

void QGraphDoc::startIsovist(const Point2f& origin, double direction)
{
   MetaGraph* model = modelWhenIdle(*this, NOTICE, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   // The drawing is the only thing required; no grid or visibility graph is asked for.
   if (!Front(*model).drawing) {
      promptWarning(this, tr(NOTICE),
                    tr("Sorry, line drawing data must be loaded before an isovist can be "
                       "constructed"));
      return;
   }
   CIsovistPathDlg dialog;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   auto comm = newJob(*this, CMSCommunicator::MAKEISOVIST);
   // The caller's direction becomes the angle, while the width of view comes from the dialog. Both
   // are set before the job is moved away.
   comm->seedPoint = origin;
   comm->angle = direction;
   comm->fieldOfView = dialog.fov;
   startJob(std::move(comm), tr("Constructing BSP tree to calculate isovist..."));
}

void QGraphDoc::startAllLineMap(const Point2f& seed)
{
   MetaGraph* model = modelWhenIdle(*this, NOTICE, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front front(*model);
   if (!front.drawing) {
      promptWarning(this, tr(NOTICE),
                    tr("Sorry, line drawing data must be loaded before an axial map can be "
                       "constructed"));
      return;
   }
   // The question is asked only when an all-line map exists. No is the default, and an answer
   // other than Yes leaves the old map alone.
   if (front.allLineMap &&
       promptWarning(this, tr("My Application"),
                     tr("This will overwrite your existing all-line map, do you want to continue?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      return;
   }
   auto comm = newJob(*this, CMSCommunicator::MAKEALLLINEMAP);
   comm->seedPoint = seed;
   startJob(std::move(comm), tr("Constructing all line axial map..."));
}

void QGraphDoc::startConvertMap()
{
   MetaGraph* model = modelWhenIdle(*this, NOTICE, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front front(*model);
   CMakeLayerDlg dialog;
   // A shape graph in front is considered before a data map. The origin kind set here later
   // selects the job in conversionJob, so it must agree with the map whose name is shown.
   if (front.axialInFront) {
      ShapeGraph* map = displayedMap(model->getShapeGraphs());
      // The view class alone does not prove a valid index, so the lookup can still yield null, and
      // the command then ends.
      if (map == nullptr) {
         return;
      }
      dialog.originKind = CMakeLayerDlg::FROM_SHAPE_GRAPH;
      dialog.origin = tr("Shape Graphs: ") + fromModelText(map->getName());
      // Before the dialog runs, mapKinds is the set of kinds it may offer. Axial and convex are
      // left out because conversionJob has no job for them from a shape graph.
      dialog.mapKinds = CMakeLayerDlg::DRAWING | CMakeLayerDlg::DATA;
      // A shape graph of another type, such as MAP_SEGMENT, keeps only the two kinds above.
      if (map->mapType == MAP_AXIAL) {
         dialog.mapKinds |= CMakeLayerDlg::SEGMENT;
      }
   } else if (front.dataInFront) {
      ShapeMap* map = displayedMap(model->getDataMaps());
      if (map == nullptr) {
         return;
      }
      dialog.originKind = CMakeLayerDlg::FROM_DATA_MAP;
      dialog.origin = tr("Data Maps: ") + fromModelText(map->getName());
      // DATA is left out, being the one kind conversionJob turns down for a data map.
      dialog.mapKinds = CMakeLayerDlg::DRAWING | CMakeLayerDlg::AXIAL | CMakeLayerDlg::CONVEX |
                        CMakeLayerDlg::SEGMENT;
   } else {
      return;
   }
   if (dialog.exec() == QDialog::Accepted) {
      startConversion(*this, dialog);
   }
}

void QGraphDoc::startConvertDrawing()
{
   // The model itself is not used here, only the proof that no other job runs.
   if (modelWhenIdle(*this, NOTICE, TASK_RUNNING) == nullptr) {
      return;
   }
   CMakeLayerDlg dialog;
   dialog.originKind = CMakeLayerDlg::FROM_DRAWING;
   dialog.origin = tr("Drawing Layers: All Displayed");
   // DRAWING is missing, as it is the one target without a job for this source.
   dialog.mapKinds =
      CMakeLayerDlg::DATA | CMakeLayerDlg::AXIAL | CMakeLayerDlg::CONVEX | CMakeLayerDlg::SEGMENT;
   if (dialog.exec() == QDialog::Accepted) {
      startConversion(*this, dialog);
   }
}

void QGraphDoc::startMakeGraph()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front front(*model);
   // A graph is built once for a point map: the map has to be in front and not yet processed, so a
   // second run on the same map is refused.
   if (!front.pointInFront || front.processed) {
      promptWarning(this, tr(WARNING),
                    tr("Sorry, you need an unprocessed set of points to make the visibility "
                       "graph"));
      return;
   }
   CMakeOptionsDlg dialog;
   dialog.makeBoundaryGraph = false;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   // These two settings live on the document rather than on the communicator, so they are written
   // before startJob. A maximum distance of -1.0 stands for no limit: a restriction to 500 stores
   // 500, while without restrictVisibility the dialog's distance is dropped.
   boundaryGraph = dialog.makeBoundaryGraph ? 1 : 0;
   maximumDistance = dialog.restrictVisibility ? dialog.maxDistance : -1.0;
   startJob(newJob(*this, CMSCommunicator::MAKEGRAPH), tr("Constructing graph..."));
}

void QGraphDoc::startVgaAnalysis()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   COptionsDlg dialog;
   // The list has to be in place before exec shows the dialog.
   dialog.layerNames = gateLayerNames(*model);
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   startJob(newJob(*this, CMSCommunicator::ANALYSEGRAPH), tr("Analysing graph..."));
}

void QGraphDoc::startStepDepth()
{
   // A data map or shape graph will do as it is, but a point map needs its visibility graph first.
   // The condition must stay free of captures, because startDepth takes a plain function pointer.
   startDepth(*this, CMSCommunicator::POINTDEPTH, "Calculating step depth...", [](const Front& f) {
      return f.axialInFront || f.dataInFront || (f.pointInFront && f.processed);
   });
}

void QGraphDoc::startMetricDepth()
{
   // Narrower than step depth: of the shape graphs only a segment map passes, and data maps do
   // not.
   startDepth(*this, CMSCommunicator::METRICPOINTDEPTH, "Calculating metric depth...",
              [](const Front& f) { return (f.pointInFront && f.processed) || f.segmentInFront; });
}

void QGraphDoc::startAngularDepth()
{
   // A segment map, accepted for metric depth, is passed over here.
   startDepth(*this, CMSCommunicator::ANGULARPOINTDEPTH, "Calculating angular depth...",
              [](const Front& f) { return f.pointInFront && f.processed; });
}

void QGraphDoc::startTopologicalDepth()
{
   // Point maps do not qualify, processed or not, and neither do axial maps that are not segment
   // maps.
   startDepth(*this, CMSCommunicator::TOPOLOGICALPOINTDEPTH, "Calculating topological depth...",
              [](const Front& f) { return f.segmentInFront; });
}

void QGraphDoc::startIsovistPath()
{
   MetaGraph* model = modelWhenIdle(*this, NOTICE, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front f(*model);
   if (!f.drawing) {
      return;
   }
   // The path comes from selected shapes, so a selection counts only with a shape graph or data
   // map in front; selected grid points do not qualify.
   if (!((f.axialInFront || f.dataInFront) && f.selection)) {
      promptWarning(this, tr(NOTICE),
                    tr("To get a path you will need some lines for a path.\nTo do so, have an "
                       "active map which is either a data map or line map of some sort.\nNext, "
                       "select lines or polylines that you wish to turn into isovist paths.\nThere "
                       "is no need for you to have a grid set.\n"));
      return;
   }
   CIsovistPathDlg dialog;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   auto comm = newJob(*this, CMSCommunicator::MAKEISOVISTPATH);
   comm->angle = dialog.fov;
   startJob(std::move(comm), tr("Constructing BSP tree to calculate isovists..."));
}

void QGraphDoc::startAxialAnalysis()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   // The displayed shape graph is looked up whether or not it is in front. Without one the dialog
   // is built with null instead of an attribute table.
   ShapeGraph* map = displayedMap(model->getShapeGraphs());
   CAxialAnalysisOptionsDlg dialog(map != nullptr ? &map->attributes : nullptr);
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   startJob(newJob(*this, CMSCommunicator::AXIALANALYSIS), tr("Performing axial line analysis..."));
}

void QGraphDoc::startSegmentAnalysis()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   // The same lookup as for the axial analysis; the null test keeps attributes from being taken
   // from a missing map.
   ShapeGraph* map = displayedMap(model->getShapeGraphs());
   CSegmentAnalysisDlg dialog(map != nullptr ? &map->attributes : nullptr);
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   startJob(newJob(*this, CMSCommunicator::SEGMENTANALYSIS),
            tr("Performing segment line analysis..."));
}

void QGraphDoc::startTopoMetAnalysis()
{
   if (modelWhenIdle(*this, WARNING, TASK_RUNNING) == nullptr) {
      return;
   }
   CTopoMetDlg dialog;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   // The choices go into the main window's options before the job starts, because the communicator
   // carries only the function code.
   if (m_mainWindow != nullptr) {
      AnalysisOptions& options = m_mainWindow->analysisOptions;
      options.outputType = dialog.analysisType;
      options.radius = dialog.radius;
      options.selectedOnly = dialog.selectedOnly ? 1 : 0;
   }
   // Type 0 is the topological analysis and another value the metric one. Both use the same
   // function code, so the difference lies in the stored outputType and the title.
   startJob(newJob(*this, CMSCommunicator::TOPOMETANALYSIS),
            dialog.analysisType != 0 ? tr("Performing metric analysis...")
                                     : tr("Performing topological analysis..."));
}

void QGraphDoc::startFewestLineMap()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   const Front front(*model);
   // The fewest-line map is made from the all-line map, so that map has to exist first.
   if (!front.shapeGraphs || !front.allLineMap) {
      promptWarning(this, tr(WARNING),
                    tr("Sorry, all line map must exist in order to construct fewest line map"));
      return;
   }
   bool exists = false;
   // Spellings with and without the hyphen are both looked for, and finding one of the names is
   // enough to ask.
   for (const char* name : {"Fewest-Line Map (Subsets)", "Fewest Line Map (Subsets)",
                            "Fewest-Line Map (Minimal)", "Fewest Line Map (Minimal)"}) {
      if (model->getShapeGraphs().findMapIndex(pstring(name)) != -1) {
         exists = true;
         break;
      }
   }
   // 0 adds to what exists and also serves when there is nothing to replace; 1 replaces.
   int replace = 0;
   if (exists) {
      CPromptReplace prompt;
      prompt.message = tr("There is already a fewest line axial map, would you like to add to "
                          "it or replace it?");
      const int answer = prompt.exec();
      // Only the two named answers go on; dismissing the prompt another way abandons the command
      // before a job is made.
      if (answer != CPromptReplace::Add && answer != CPromptReplace::Replace) {
         return;
      }
      replace = answer == CPromptReplace::Replace ? 1 : 0;
   }
   auto comm = newJob(*this, CMSCommunicator::MAKEFEWESTLINEMAP);
   comm->setOption(replace, 0);
   startJob(std::move(comm), tr("Constructing fewest line axial map..."));
}

void QGraphDoc::startAgentAnalysis()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   AgentEngine& engine = model->getAgentEngine();
   // The dialog edits the last agent set, so an empty list gets a default one first; tail() would
   // otherwise have nothing to refer to. The added set stays even if the dialog is cancelled.
   if (engine.agentSets.size() == 0) {
      engine.agentSets.push_back(AgentSet());
   }
   // This is a reference into the list: values written through it change the stored set, so
   // nothing may be appended to the list while it is in use.
   AgentSet& set = engine.agentSets.tail();
   CAgentAnalysisDlg dialog;
   // The dialog starts from stored settings, some held by the engine and some by the set. The view
   // bins become a field of view here and are turned back into bins after acceptance.
   dialog.timesteps = engine.timesteps;
   dialog.releaseRate = set.releaseRate;
   // No separate flag is read: existing release points are what marks a release from a selection.
   dialog.releaseFromSelected = set.releasePoints.size() > 0;
   dialog.frames = set.lifetime;
   dialog.fieldOfView = CAgentAnalysisDlg::fieldOfViewFromBins(set.viewBins);
   dialog.steps = set.steps;
   dialog.recordTrails = engine.recordTrails;
   dialog.trailCount = engine.trailCount;
   dialog.gateLayer = engine.gateMapIndex;
   dialog.layerNames = gateLayerNames(*model);
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   // The settings are written only after acceptance, so cancelling keeps the earlier ones, and
   // before startJob, so the job finds the new ones.
   engine.timesteps = dialog.timesteps;
   set.releaseRate = dialog.releaseRate;
   set.lifetime = dialog.frames;
   set.viewBins = CAgentAnalysisDlg::binsFromFieldOfView(dialog.fieldOfView);
   set.steps = dialog.steps;
   set.destinationSelection = CAgentAnalysisDlg::selectionCode(dialog.movementRule);
   // The release points are replaced by the current selection or emptied, which also decides how
   // the dialog opens next time.
   if (dialog.releaseFromSelected) {
      set.releasePoints = model->getSelectionSet();
   } else {
      set.releasePoints.clear();
   }
   engine.gateMapIndex = dialog.gateLayer;
   engine.recordTrails = dialog.recordTrails;
   // The count is taken over only when trails are recorded, so an earlier number survives a run
   // without them.
   if (dialog.recordTrails) {
      engine.trailCount = dialog.trailCount;
   }
   startJob(newJob(*this, CMSCommunicator::AGENTANALYSIS), tr("Performing agent analysis..."));
}

void QGraphDoc::setGrid()
{
   MetaGraph* model = modelWhenIdle(*this, WARNING, TASK_RUNNING);
   if (model == nullptr) {
      return;
   }
   PointMaps& points = model->getPointMaps();
   // The state flag and both bounds are tested before getDisplayedPointMap is called below. The
   // sign test precedes the cast, which would turn -1 into a huge number.
   const bool haveDisplayed = (model->getState() & MetaGraph::POINTMAPS) && points.m_displayedMap >= 0 &&
                              static_cast<size_t>(points.m_displayedMap) < points.size();
   // A displayed map is reused only while it has no graph. Without a valid displayed map, the ||
   // stops before looking it up.
   const bool newMap = !haveDisplayed || points.getDisplayedPointMap().isProcessed();
   // Only an unprocessed map that already holds points would lose them, so only then is the
   // question asked, with No as the default.
   if (!newMap && points.getDisplayedPointMap().getPointCount() > 0 &&
       promptQuestion(this, tr("Quelvanor"),
                      tr("This will clear existing points.  Do you want to continue?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      return;
   }
   // The plan is checked before the dialog opens, so that the user is not asked for a spacing that
   // could not be used.
   const Rect2f region = model->getDrawing().m_region;
   if (!isGriddableRegion(region)) {
      promptWarning(this, tr(WARNING), tr(MetaGraph::UNGRIDDABLE_DRAWING));
      return;
   }
   const double extent = std::max(std::fabs(region.width()), region.height());
   CGridDialog::Scale scale;
   // A plan without extent (nothing drawn, or a single point) has no scale
   // to offer a spacing at.
   if (!CGridDialog::scaleFor(extent, scale)) {
      promptWarning(this, tr(WARNING),
                    tr("Sorry, the drawing has no extent: a grid cannot be laid over it"));
      return;
   }
   CGridDialog dialog;
   dialog.maxDimension = extent;
   if (dialog.exec() != QDialog::Accepted) {
      return;
   }
   // A new point map, when needed, is made by the model as it lays the
   // grid, under the next free "VGA Map" name.
   if (!model->defineGrid(dialog.spacing, Point2f(0.0, 0.0))) {
      promptWarning(this, tr(WARNING),
                    tr("Sorry, a grid of this spacing cannot be laid over this plan: it would "
                       "have too many points"));
      return;
   }
   // The grid is laid within this call and no job follows, so the change is announced here, and
   // only after defineGrid has succeeded.
   announceChange(CHANGE_MAPS);
   requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
}
