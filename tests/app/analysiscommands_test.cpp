/*
 * Checks, for each analysis command of the main window and the document, which job it starts and
 * with what title and options, or which message box turns it down. The fixture listens to the
 * document's jobStarting signal and copies each start into `jobs`, while `prompts` keeps the boxes
 * shown and hands out queued answers. Helpers bring a document from an imported drawing to a
 * filled grid to a processed graph. A dialog's answer has to be armed before the command, because
 * the dialog is answered while the command runs. Both logs pile up over a whole test, so they are
 * cleared between steps, and a started job is waited for before the next one.
 */
#include <cmath>
#include <functional>
#include <memory>

#include "apptest.h"
#include "dialoganswer.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "dialogs/agentanalysisdlg.h"
#include "dialogs/griddialog.h"
#include "dialogs/isovistpathdlg.h"
#include "dialogs/makelayerdlg.h"
#include "dialogs/makeoptionsdlg.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/promptreplace.h"
#include "dialogs/topometdlg.h"
#include "document/metagraph.h"
#include "views/mapview.h"

namespace {

// What a started job was given.
struct StartedJob
{
   // The values are copied out while the signal is handled, so a test can read them later without
   // holding on to the communicator.
   int code = CMSCommunicator::NO_JOB;
   QString title;
   // Positional, and read by job code: a grid fill has one entry, while making a segment map from
   // an axial map has three.
   std::vector<int> options;
   QString name;
   Point2f seed;
   double angle = 0.0;
   double fieldOfView = 0.0;
};

}  // namespace

// A test may open several documents, one for each case, but they all record into the same `jobs`
// and `prompts`. Whatever a test counts must therefore be cleared after its setup and before the
// command under test.
class AnalysisCommandsTest : public ShellTest
{
public:
   // A new document in the main window, its jobs recorded as they start.
   QGraphDoc* document()
   {
      window();
      QGraphDoc* doc = newDocument()->document();
      // The document is sender and context at once, so Qt drops the connection when it is
      // destroyed. The recording has to happen during the emit itself: tests count `jobs` right
      // after a command returns, before they wait for the job.
      QObject::connect(doc, &QGraphDoc::jobStarting, doc,
                       [this](const CMSCommunicator& comm, const QString& title) {
                          StartedJob job;
                          job.code = comm.getFunction();
                          job.title = title;
                          for (size_t i = 0; i < comm.optionCount(); i++) {
                             job.options.push_back(comm.option(static_cast<int>(i)));
                          }
                          job.name = comm.name;
                          job.seed = comm.seedPoint;
                          job.angle = comm.angle;
                          job.fieldOfView = comm.fieldOfView;
                          jobs.push_back(job);
                       });
      return doc;
   }

   // Expects a document without drawings and leaves it with exactly one. Like the other helpers it
   // returns void, which the ASSERT macros need; a failed one leaves only the helper, and the
   // calling test goes on.
   void importOffice(QGraphDoc* doc)
   {
      // The path is queued before the import, which takes it as the answer to its file question.
      prompts.fileAnswers.push_back({copyFixture("office_plan.txt", "office.kvr")});
      doc->importFiles();
      ASSERT_TRUE(waitIdle(doc));
      ASSERT_EQ(doc->graph()->getDrawing().size(), 1u);
      // Drops anything the import recorded, so that a test sees only the jobs of its own commands.
      jobs.clear();
   }

   // The office with a grid of 0.25 filled from the corridor.
   void filledOffice(QGraphDoc* doc)
   {
      importOffice(doc);
      // Armed before setGrid and kept in a variable, so that it is still there when the dialog
      // opens inside that call.
      auto answer1 = whenShown<CGridDialog>([](CGridDialog& dialog) {
         dialog.c_spacing_ctrl->setValue(0.25);
         dialog.OnOK();
      });
      doc->setGrid();
      doc->startFillPoints(Point2f(5.1, 3.1), 0);
      ASSERT_TRUE(waitIdle(doc));
      // More than 100 points shows that the fill spread from its seed through the plan, not just
      // that it ran.
      ASSERT_GT(doc->graph()->getPointMaps().getDisplayedPointMap().getPointCount(), 100);
      jobs.clear();
   }

   // Goes one step past filledOffice: the graph is made with the options dialog accepted as it
   // opens. Afterwards the displayed point map is processed, which makes it refuse further points
   // and a second graph.
   void processedOffice(QGraphDoc* doc)
   {
      filledOffice(doc);
      auto answer2 = acceptNext<CMakeOptionsDlg>();
      doc->startMakeGraph();
      ASSERT_TRUE(waitIdle(doc));
      ASSERT_TRUE(doc->graph()->isDisplayedPointMapProcessed());
      jobs.clear();
   }

   // Runs a conversion of the map in front to the kind, as the user would
   // choose it in the dialog, and waits for it.
   void convert(QGraphDoc* doc, bool drawing, int kind)
   {
      auto answer3 = whenShown<CMakeLayerDlg>([kind](CMakeLayerDlg& dialog) {
         // The row is looked up by code because it depends on the origin: a segment map is row 2
         // for an axial map but row 3 for a data map. A kind that is not offered leaves the row as
         // it was, and the dialog is still accepted.
         for (size_t i = 0; i < dialog.kindCodes.size(); i++) {
            if (dialog.kindCodes[i] == kind) {
               dialog.c_layer_type->setCurrentIndex(static_cast<int>(i));
            }
         }
         dialog.OnOK();
      });
      if (drawing) {
         doc->startConvertDrawing();
      } else {
         doc->startConvertMap();
      }
      // The conversion's own job stays in `jobs`, unlike with the setup helpers, so a caller that
      // counts jobs has to clear the list first.
      ASSERT_TRUE(waitIdle(doc));
   }

   // The rectangle runs from -100 to 100 both ways and so encloses the whole office, for which the
   // grid dialog reports a largest dimension of 10. It acts on the map in front, which the caller
   // must have chosen already.
   void selectAll(QGraphDoc* doc)
   {
      MetaGraph& model = *doc->graph();
      ASSERT_TRUE(model.selectRegion(Rect2f(Point2f(-100, -100), Point2f(100, 100)), false));
      ASSERT_TRUE(model.hasSelection());
   }

   // Oldest first, from every document the test has opened; nothing empties it except the helpers
   // and the tests themselves.
   std::vector<StartedJob> jobs;
};

// Each case gets a fresh document, brought to one state, and then the same fill call. The first
// case lacks both drawing and grid and must complain about the drawing, which fixes the order of
// those two checks.
TEST_F(AnalysisCommandsTest, FillRefusesUntilThereAreUnprocessedPointsInFront)
{
   const QString noDrawing = "Sorry, line drawing data must be loaded before points may be filled";
   const QString noGrid = "Please make grid before filling";
   const QString built = "Sorry, once the graph has been constructed, more points may not be added";
   struct Case
   {
      const char* what;
      // The fixture comes in as an argument, so the lambdas capture nothing. They call its helpers
      // through a reference to the base class, which works from a test body only while those
      // helpers are public.
      std::function<void(AnalysisCommandsTest&, QGraphDoc*)> prepare;
      // Empty when the fill must start.
      QString refusal;
   };
   const std::vector<Case> cases = {
      {"no drawing", [](AnalysisCommandsTest&, QGraphDoc*) {}, noDrawing},
      {"no grid", [](AnalysisCommandsTest& t, QGraphDoc* d) { t.importOffice(d); }, noGrid},
      {"an axial map in front",
       [](AnalysisCommandsTest& t, QGraphDoc* d) {
          // The grid below is filled and unprocessed, so the refusal can come only from the map
          // added in front of it. The data map case is built the same way.
          t.filledOffice(d);
          d->graph()->addShapeGraph("Axial Map", MAP_AXIAL);
       },
       built},
      {"a data map in front",
       [](AnalysisCommandsTest& t, QGraphDoc* d) {
          t.filledOffice(d);
          d->graph()->addDataMap("Gates");
       },
       built},
      {"a processed point map", [](AnalysisCommandsTest& t, QGraphDoc* d) { t.processedOffice(d); },
       built},
      {"an unprocessed point map", [](AnalysisCommandsTest& t, QGraphDoc* d) { t.filledOffice(d); },
       QString()},
   };
   for (const Case& c : cases) {
      QGraphDoc* doc = document();
      c.prepare(*this, doc);
      // Cleared after the preparation, which runs imports, fills and dialogs of its own.
      prompts.shown.clear();
      jobs.clear();
      // The seed and the 2 differ from the 5.1, 3.1 and 0 that filledOffice passes, so the job
      // checked below must carry the values of this very call.
      doc->startFillPoints(Point2f(1.0, 1.0), 2);
      if (c.refusal.isEmpty()) {
         ASSERT_EQ(jobs.size(), 1u) << c.what;
         EXPECT_EQ(jobs[0].code, CMSCommunicator::FILLGRID);
         EXPECT_EQ(jobs[0].title, "Generating grid points...");
         EXPECT_EQ(jobs[0].options, std::vector<int>{2});
         EXPECT_EQ(jobs[0].seed.x, 1.0);
         EXPECT_EQ(jobs[0].seed.y, 1.0);
         // The fill is left to finish before the test moves on.
         EXPECT_TRUE(waitIdle(doc));
      } else {
         EXPECT_TRUE(jobs.empty()) << c.what;
         EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{c.refusal}) << c.what;
         EXPECT_EQ(prompts.lastBox()->title, "Notice");
      }
   }
}

// The document holds neither drawing nor map, so a command that checked its own needs before the
// running job would show another text: fill, for one, would ask for a drawing. This pins the busy
// check as the first one in every command listed.
TEST_F(AnalysisCommandsTest, EveryJobCommandRefusesWhileAJobRunsAndLeavesThatJobAlone)
{
   const QString task = "Please wait, another task is running";
   const QString process = "Please wait, another process is running";
   struct Case
   {
      const char* what;
      // Takes both objects because commands that need a clicked point are called on the document,
      // and the menu commands on the window.
      std::function<void(MainWindow&, QGraphDoc*)> command;
      QString text;
      const char* title;
   };
   const std::vector<Case> cases = {
      {"fill", [](MainWindow&, QGraphDoc* d) { d->startFillPoints(Point2f(1, 1), 0); }, task, "Notice"},
      {"isovist", [](MainWindow&, QGraphDoc* d) { d->startIsovist(Point2f(1, 1), -1.0); }, task, "Notice"},
      {"all-line map", [](MainWindow&, QGraphDoc* d) { d->startAllLineMap(Point2f(1, 1)); }, task, "Notice"},
      {"map conversion", [](MainWindow& w, QGraphDoc*) { w.OnLayerConvert(); }, task, "Notice"},
      {"drawing conversion", [](MainWindow& w, QGraphDoc*) { w.OnLayerConvertDrawing(); }, task, "Notice"},
      {"isovist path", [](MainWindow& w, QGraphDoc*) { w.OnToolsIsovistpath(); }, task, "Notice"},
      {"make graph", [](MainWindow& w, QGraphDoc*) { w.OnToolsMakeGraph(); }, task, "Warning"},
      {"visibility analysis", [](MainWindow& w, QGraphDoc*) { w.OnToolsRun(); }, task, "Warning"},
      {"axial analysis", [](MainWindow& w, QGraphDoc*) { w.OnToolsRunAxa(); }, task, "Warning"},
      {"segment analysis", [](MainWindow& w, QGraphDoc*) { w.OnToolsRunSeg(); }, task, "Warning"},
      {"topological analysis", [](MainWindow& w, QGraphDoc*) { w.OnToolsTopomet(); }, task, "Warning"},
      {"agents", [](MainWindow& w, QGraphDoc*) { w.OnToolsAgentRun(); }, task, "Warning"},
      {"fewest-line map", [](MainWindow& w, QGraphDoc*) { w.OnToolsMakeFewestLineMap(); }, task, "Warning"},
      {"set grid", [](MainWindow& w, QGraphDoc*) { w.OnEditGrid(); }, task, "Warning"},
      {"step depth", [](MainWindow& w, QGraphDoc*) { w.OnToolsPD(); }, process, "Warning"},
      {"step depth button", [](MainWindow& w, QGraphDoc*) { w.StepDepthTriggered(); }, process, "Warning"},
      {"metric depth", [](MainWindow& w, QGraphDoc*) { w.OnToolsMPD(); }, process, "Warning"},
      {"angular depth", [](MainWindow& w, QGraphDoc*) { w.OnToolsAPD(); }, process, "Warning"},
      {"topological depth", [](MainWindow& w, QGraphDoc*) { w.OnToolsTPD(); }, process, "Warning"},
   };
   QGraphDoc* doc = document();
   // Nothing really runs: setting a communicator is enough to make the document count as busy, and
   // a local one can be compared by address afterwards.
   CMSCommunicator running(doc);
   doc->setCommunicator(&running);
   for (const Case& c : cases) {
      prompts.shown.clear();
      c.command(window(), doc);
      EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{c.text}) << c.what;
      ASSERT_NE(prompts.lastBox(), nullptr) << c.what;
      EXPECT_EQ(prompts.lastBox()->title, c.title) << c.what;
      // The same address shows that the command did not put its own communicator in place, and the
      // next check that it did not cancel the running one.
      EXPECT_EQ(doc->communicator(), &running) << c.what;
      EXPECT_FALSE(running.isCancelled()) << c.what;
   }
   EXPECT_TRUE(jobs.empty());
   // Has to come before `running` goes out of scope, or the document would keep a pointer to a
   // destroyed local.
   doc->setCommunicator(nullptr);
}

// Of the combinations listed, an axial map takes only the plain step depth, while a segment map
// takes the metric and topological ones. Angular depth is refused even on a segment map with a
// selection. These refusals are silent, unlike those for a running job.
TEST_F(AnalysisCommandsTest, StepDepthsNeedTheirKindOfMapInFrontAndASelection)
{
   struct Case
   {
      const char* what;
      void (MainWindow::*command)();
      bool segmentInFront;
      bool select;
      // -1 marks a case in which no job may start; its title is then null and never read.
      int code;
      const char* title;
   };
   const Case cases[] = {
      {"step depth, segment map, nothing selected", &MainWindow::OnToolsPD, true, false, -1, nullptr},
      {"metric, segment map, nothing selected", &MainWindow::OnToolsMPD, true, false, -1, nullptr},
      {"step depth, axial map", &MainWindow::OnToolsPD, false, true, CMSCommunicator::POINTDEPTH,
       "Calculating step depth..."},
      {"metric, axial map", &MainWindow::OnToolsMPD, false, true, -1, nullptr},
      {"metric, segment map", &MainWindow::OnToolsMPD, true, true, CMSCommunicator::METRICPOINTDEPTH,
       "Calculating metric depth..."},
      {"angular, segment map", &MainWindow::OnToolsAPD, true, true, -1, nullptr},
      {"topological, axial map", &MainWindow::OnToolsTPD, false, true, -1, nullptr},
      {"topological, segment map", &MainWindow::OnToolsTPD, true, true,
       CMSCommunicator::TOPOLOGICALPOINTDEPTH, "Calculating topological depth..."},
   };
   QGraphDoc* doc = document();
   importOffice(doc);
   // The axial map is made from the drawing and the segment map from that axial map, so the order
   // matters. With the original kept by the dialog's default, the axial map ends at index 0 and
   // the segment map at 1, which the loop relies on.
   convert(doc, true, CMakeLayerDlg::AXIAL);
   convert(doc, false, CMakeLayerDlg::SEGMENT);
   ShapeGraphs& graphs = doc->graph()->getShapeGraphs();
   ASSERT_EQ(graphs.size(), 2u);
   ASSERT_EQ(graphs.at(1).mapType, MAP_SEGMENT);
   for (const Case& c : cases) {
      // The map is switched before the selection is cleared and made anew, so that the selection
      // belongs to the map the command will find in front.
      graphs.setDisplayedMap(c.segmentInFront ? 1 : 0);
      doc->graph()->clearSelection();
      if (c.select) {
         selectAll(doc);
      }
      jobs.clear();
      prompts.shown.clear();
      (window().*c.command)();
      EXPECT_TRUE(prompts.boxTexts().empty()) << c.what << ": a refusal says nothing";
      if (c.code == -1) {
         EXPECT_TRUE(jobs.empty()) << c.what;
      } else {
         ASSERT_EQ(jobs.size(), 1u) << c.what;
         EXPECT_EQ(jobs[0].code, c.code) << c.what;
         EXPECT_EQ(jobs[0].title, c.title) << c.what;
         // The job has to end before the next case switches the displayed map and the selection.
         ASSERT_TRUE(waitIdle(doc));
      }
   }
}

// Reads what the conversion dialog offers and cancels it, so no map is converted. No origin is
// offered its own kind, and of the three shape graphs only the axial one may become a segment map.
TEST_F(AnalysisCommandsTest, ConversionsOfferTheKindsTheirOriginCanBecome)
{
   struct Case
   {
      const char* what;
      int mapType;  // 0 a data map
      // Tells the drawing case from the data map case, since both have a mapType of 0.
      bool drawing;
      int originKind;
      QString origin;
      QStringList kinds;
   };
   const Case cases[] = {
      {"axial map", MAP_AXIAL, false, CMakeLayerDlg::FROM_SHAPE_GRAPH, "Shape Graphs: Lines",
       {"Drawing Map", "Data Map", "Segment Map"}},
      {"convex map", MAP_CONVEX, false, CMakeLayerDlg::FROM_SHAPE_GRAPH, "Shape Graphs: Lines",
       {"Drawing Map", "Data Map"}},
      {"all-line map", MAP_ALLLINE, false, CMakeLayerDlg::FROM_SHAPE_GRAPH, "Shape Graphs: Lines",
       {"Drawing Map", "Data Map"}},
      {"data map", 0, false, CMakeLayerDlg::FROM_DATA_MAP, "Data Maps: Lines",
       {"Drawing Map", "Axial Map", "Convex Map", "Segment Map"}},
      {"drawing", 0, true, CMakeLayerDlg::FROM_DRAWING, "Drawing Layers: All Displayed",
       {"Data Map", "Axial Map", "Convex Map", "Segment Map"}},
   };
   for (const Case& c : cases) {
      QGraphDoc* doc = document();
      // In the drawing case neither branch runs and no drawing is loaded, yet the dialog is still
      // expected to open.
      if (c.mapType != 0) {
         doc->graph()->addShapeGraph("Lines", c.mapType);
      } else if (!c.drawing) {
         doc->graph()->addDataMap("Lines");
      }
      QStringList offered;
      int originKind = 0;
      QString origin;
      // The texts are copied while the dialog is open, because the checks come after the command
      // has returned.
      auto shown = whenShown<CMakeLayerDlg>([&](CMakeLayerDlg& dialog) {
         for (int i = 0; i < dialog.c_layer_type->count(); i++) {
            offered << dialog.c_layer_type->itemText(i);
         }
         originKind = dialog.originKind;
         origin = dialog.c_origin->text();
         dialog.OnCancel();
      });
      if (c.drawing) {
         window().OnLayerConvertDrawing();
      } else {
         window().OnLayerConvert();
      }
      // Proves that the lambda ran; the values compared below are filled only there.
      EXPECT_TRUE(shown->shown()) << c.what;
      EXPECT_EQ(offered, c.kinds) << c.what;
      EXPECT_EQ(originKind, c.originKind) << c.what;
      EXPECT_EQ(origin, c.origin) << c.what;
      EXPECT_TRUE(jobs.empty()) << c.what << ": cancelled";
   }
   // Nothing but a point map in front: nothing to convert.
   QGraphDoc* doc = document();
   filledOffice(doc);
   // Armed only to learn whether the dialog opens. With just a point map in front the command ends
   // without dialog, message or job.
   auto shown = cancelNext<CMakeLayerDlg>();
   window().OnLayerConvert();
   EXPECT_FALSE(shown->shown());
   EXPECT_TRUE(prompts.boxTexts().empty());
}

// The first option is always keep. The second is copy for data, axial, convex and segment maps
// made from a map, but for a drawing it is 1 when made from a shape graph and 0 from a data map.
// From the drawing it is -1. Axial to segment adds a third, so keep off, copy on and stubs clicked
// give 0, 1, 40, and without stubs the third is 0.
TEST_F(AnalysisCommandsTest, EachConversionStartsItsJobWithTheDialogsChoices)
{
   struct Case
   {
      const char* what;
      int mapType;  // 0 a data map, -1 the drawing
      int kind;
      bool keep;
      bool copy;
      bool stubs;
      int code;
      const char* title;
      std::vector<int> options;
   };
   const Case cases[] = {
      {"axial to segment", MAP_AXIAL, CMakeLayerDlg::SEGMENT, false, true, true,
       CMSCommunicator::MAKESEGMENTMAP, "Constructing segment map...", {0, 1, 40}},
      {"axial to segment, stubs kept", MAP_AXIAL, CMakeLayerDlg::SEGMENT, true, false, false,
       CMSCommunicator::MAKESEGMENTMAP, "Constructing segment map...", {1, 0, 0}},
      {"axial to drawing", MAP_AXIAL, CMakeLayerDlg::DRAWING, true, false, false,
       CMSCommunicator::MAKEDRAWING, "Constructing drawing map...", {1, 1}},
      {"axial to data", MAP_AXIAL, CMakeLayerDlg::DATA, true, true, false, CMSCommunicator::MAKEGATESMAP,
       "Constructing data map...", {1, 1}},
      {"data to drawing", 0, CMakeLayerDlg::DRAWING, true, false, false, CMSCommunicator::MAKEDRAWING,
       "Constructing drawing map...", {1, 0}},
      {"data to axial", 0, CMakeLayerDlg::AXIAL, false, true, false, CMSCommunicator::MAKEUSERMAPSHAPE,
       "Constructing axial map...", {0, 1}},
      {"data to convex", 0, CMakeLayerDlg::CONVEX, true, false, false, CMSCommunicator::MAKECONVEXMAP,
       "Constructing convex map...", {1, 0}},
      {"data to segment", 0, CMakeLayerDlg::SEGMENT, true, true, false,
       CMSCommunicator::MAKEUSERSEGMAPSHAPE, "Constructing segment map...", {1, 1}},
      {"drawing to data", -1, CMakeLayerDlg::DATA, true, false, false, CMSCommunicator::MAKEGATESMAP,
       "Constructing data map...", {1, -1}},
      {"drawing to axial", -1, CMakeLayerDlg::AXIAL, true, false, false, CMSCommunicator::MAKEUSERMAP,
       "Constructing axial map...", {1, -1}},
      {"drawing to convex", -1, CMakeLayerDlg::CONVEX, true, false, false, CMSCommunicator::MAKECONVEXMAP,
       "Constructing convex map...", {1, -1}},
      {"drawing to segment", -1, CMakeLayerDlg::SEGMENT, true, false, false,
       CMSCommunicator::MAKEUSERSEGMAP, "Constructing segment map...", {1, -1}},
   };
   for (const Case& c : cases) {
      QGraphDoc* doc = document();
      // The maps are added without any shapes: what counts is how the job is started, not what it
      // makes.
      if (c.mapType > 0) {
         doc->graph()->addShapeGraph("Lines", c.mapType);
      } else if (c.mapType == 0) {
         doc->graph()->addDataMap("Lines");
      }
      auto answer4 = whenShown<CMakeLayerDlg>([&c](CMakeLayerDlg& dialog) {
         for (size_t i = 0; i < dialog.kindCodes.size(); i++) {
            if (dialog.kindCodes[i] == c.kind) {
               dialog.c_layer_type->setCurrentIndex(static_cast<int>(i));
            }
         }
         // Set after the kind, so that no name the dialog might suggest for a kind can replace it.
         // It must arrive in the job unchanged.
         dialog.c_layer_name->setText("New one");
         // With the keep box disabled a user could not choose, so the table's keep and copy are
         // then left unapplied and the dialog's own state goes into the job.
         if (dialog.c_keeporiginal->isEnabled()) {
            dialog.c_keeporiginal->setChecked(c.keep);
            dialog.c_push_values->setChecked(c.copy);
         }
         if (c.stubs) {
            // click() emits clicked() as a real click would; setChecked() does not.
            dialog.c_remove_stubs->click();
         }
         dialog.OnOK();
      });
      if (c.mapType == -1) {
         window().OnLayerConvertDrawing();
      } else {
         window().OnLayerConvert();
      }
      ASSERT_EQ(jobs.size(), 1u) << c.what;
      EXPECT_EQ(jobs[0].code, c.code) << c.what;
      EXPECT_EQ(jobs[0].title, c.title) << c.what;
      EXPECT_EQ(jobs[0].options, c.options) << c.what;
      EXPECT_EQ(jobs[0].name, "New one") << c.what;
      ASSERT_TRUE(waitIdle(doc));
      jobs.clear();
   }
}

// A fewest-line map counts as existing under either spelling, with or without the hyphen. Replace
// starts the job with option 1, Add with 0, and cancelling starts nothing. With none there is no
// question, and the job starts with 0.
TEST_F(AnalysisCommandsTest, TheFewestLineCommandAsksAddOrReplaceWhenOneExists)
{
   struct Case
   {
      const char* existing;  // null: none
      // 0 is neither Replace nor Add, so it cancels when the prompt appears; in the first case no
      // prompt may appear and it goes unused.
      int answer;            // the prompt's button
      bool started;
      int replace;
   };
   const Case cases[] = {
      {nullptr, 0, true, 0},
      {"Fewest Line Map (Minimal)", CPromptReplace::Replace, true, 1},
      {"Fewest-Line Map (Subsets)", CPromptReplace::Add, true, 0},
      {"Fewest Line Map (Subsets)", 0, false, 0},
   };
   for (const Case& c : cases) {
      QGraphDoc* doc = document();
      MetaGraph& model = *doc->graph();
      const int allLine = model.addShapeGraph("All-Line Map", MAP_ALLLINE);
      // Recorded by hand, because the map is added directly here instead of being built by the
      // all-line job.
      model.getShapeGraphs().allLineMapIndex = allLine;
      if (c.existing != nullptr) {
         model.addShapeGraph(c.existing, MAP_AXIAL);
      }
      QString asked;
      auto shown = whenShown<CPromptReplace>([&](CPromptReplace& prompt) {
         asked = prompt.c_message->text();
         if (c.answer == CPromptReplace::Replace) {
            prompt.OnReplace();
         } else if (c.answer == CPromptReplace::Add) {
            prompt.OnAdd();
         } else {
            prompt.OnCancel();
         }
      });
      window().OnToolsMakeFewestLineMap();
      // The prompt must appear exactly when a fewest-line map exists, so asking needlessly fails
      // as well.
      EXPECT_EQ(shown->shown(), c.existing != nullptr);
      if (c.existing != nullptr) {
         EXPECT_EQ(asked,
                   "There is already a fewest line axial map, would you like to add to it or replace it?");
      }
      if (c.started) {
         ASSERT_EQ(jobs.size(), 1u);
         EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEFEWESTLINEMAP);
         EXPECT_EQ(jobs[0].title, "Constructing fewest line axial map...");
         EXPECT_EQ(jobs[0].options, std::vector<int>{c.replace});
         ASSERT_TRUE(waitIdle(doc));
      } else {
         EXPECT_TRUE(jobs.empty());
      }
      jobs.clear();
   }
   // Without an all-line map the command refuses.
   QGraphDoc* doc = document();
   // The fewest-line map alone is not enough: the missing all-line map is reported, and the
   // add-or-replace question is not reached.
   doc->graph()->addShapeGraph("Fewest Line Map (Minimal)", MAP_AXIAL);
   prompts.shown.clear();
   window().OnToolsMakeFewestLineMap();
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Sorry, all line map must exist in order to construct fewest line map"});
   EXPECT_EQ(prompts.lastBox()->title, "Warning");
   EXPECT_TRUE(jobs.empty());
}

// Follows one document through three states: no drawing, where the command is refused; a processed
// map, which is kept while a second map takes the grid; and an unprocessed map with points, which
// takes the new grid itself once the user agrees.
TEST_F(AnalysisCommandsTest, SetGridLaysAGridAndANewMapWhenTheDisplayedOneHasItsGraph)
{
   QGraphDoc* doc = document();
   NoticeLog log(&window());
   // Without a drawing there is no extent to offer a spacing for.
   auto early = acceptNext<CGridDialog>();
   window().OnEditGrid();
   EXPECT_FALSE(early->shown());
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Sorry, the drawing has no extent: a grid cannot be laid over it"});
   EXPECT_EQ(doc->graph()->getPointMaps().size(), 0u);

   processedOffice(doc);
   MetaGraph& model = *doc->graph();
   ASSERT_EQ(model.getPointMaps().size(), 1u);
   EXPECT_EQ(std::string(model.getPointMaps().at(0).getName().c_str()), "VGA Map");
   double offeredExtent = 0.0;
   double opened = 0.0;
   auto answer5 = whenShown<CGridDialog>([&](CGridDialog& dialog) {
      offeredExtent = dialog.maxDimension;
      opened = dialog.c_spacing_ctrl->value();
      dialog.c_spacing_ctrl->setValue(0.5);
      dialog.OnOK();
   });
   prompts.shown.clear();
   // The notices and the modified flag left by the setup are wiped, so the checks below can be met
   // only by this one command.
   log.codes.clear();
   doc->setModified(false);
   window().OnEditGrid();
   EXPECT_TRUE(prompts.boxTexts().empty()) << "a processed map is never cleared: no question";
   EXPECT_DOUBLE_EQ(offeredExtent, 10.0);
   // For an extent of 10 the dialog opens with a spacing of 0.1; the answer then changes it to
   // 0.5.
   EXPECT_DOUBLE_EQ(opened, 0.1);
   ASSERT_EQ(model.getPointMaps().size(), 2u);
   // The name \"VGA Map\" is taken by the first map, so the new one gets a number after it.
   EXPECT_EQ(std::string(model.getPointMaps().getDisplayedPointMap().getName().c_str()), "VGA Map 1");
   EXPECT_TRUE(model.getPointMaps().at(0).isProcessed()) << "the first map keeps its graph";
   EXPECT_FALSE(model.isDisplayedPointMapProcessed());
   EXPECT_EQ(model.getFrontClass(), MetaGraph::VIEWVGA);
   EXPECT_EQ(model.m_showGrid, 1);
   EXPECT_TRUE(doc->isModified());
   // The notices are posted to the window, not sent at once, so they must be delivered before the
   // log is read. Exactly one is expected for the whole command.
   deliverPosted();
   EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::MAPS_CHANGED});

   // Filled, the new map's points are cleared only when the user agrees.
   doc->startFillPoints(Point2f(5.1, 3.1), 0);
   ASSERT_TRUE(waitIdle(doc));
   const int filled = model.getPointMaps().getDisplayedPointMap().getPointCount();
   ASSERT_GT(filled, 0);
   // No comes first because it leaves the points in place. Yes empties the map, and a round after
   // it would have no points to ask about.
   for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
      prompts.shown.clear();
      prompts.buttonAnswers.push_back(answer);
      auto shown = acceptNext<CGridDialog>();
      window().OnEditGrid();
      EXPECT_EQ(prompts.boxTexts(),
                std::vector<QString>{"This will clear existing points.  Do you want to continue?"});
      EXPECT_EQ(prompts.lastBox()->title, "Quelvanor");
      // The spacing dialog opens only after the question is answered with Yes; No ends the command
      // before it.
      EXPECT_EQ(shown->shown(), answer == QMessageBox::Yes);
      EXPECT_EQ(model.getPointMaps().size(), 2u) << "the unprocessed map takes the grid itself";
      EXPECT_EQ(model.getPointMaps().getDisplayedPointMap().getPointCount(),
                answer == QMessageBox::Yes ? 0 : filled);
   }
}

// Without the restriction the distance is stored as -1 whatever the text says, so \"0\" becomes
// -1; with it, \"3.5\" becomes 3.5. The boundary box is stored on the document as 1 or 0.
TEST_F(AnalysisCommandsTest, MakeGraphKeepsTheDialogsOptionsForItsJob)
{
   struct Case
   {
      bool restrict;
      const char* distance;
      bool boundary;
      double stored;
   };
   const Case cases[] = {{false, "0", false, -1.0}, {true, "3.5", true, 3.5}};
   for (const Case& c : cases) {
      QGraphDoc* doc = document();
      filledOffice(doc);
      // Set to 1 so that a dialog opening with the box clear shows that it does not take over the
      // stored value.
      doc->boundaryGraph = 1;
      // Starts as true, so the check for false also fails if the dialog never opened.
      bool openedWithBoundary = true;
      auto answer6 = whenShown<CMakeOptionsDlg>([&](CMakeOptionsDlg& dialog) {
         openedWithBoundary = dialog.c_boundarygraph->isChecked();
         dialog.c_restrict_visibility->setChecked(c.restrict);
         dialog.c_maxdist->setText(c.distance);
         dialog.c_boundarygraph->setChecked(c.boundary);
         dialog.OnOK();
      });
      window().OnToolsMakeGraph();
      EXPECT_FALSE(openedWithBoundary);
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEGRAPH);
      EXPECT_EQ(jobs[0].title, "Constructing graph...");
      EXPECT_EQ(doc->boundaryGraph, c.boundary ? 1 : 0);
      EXPECT_DOUBLE_EQ(doc->maximumDistance, c.stored);
      ASSERT_TRUE(waitIdle(doc));
      EXPECT_TRUE(doc->graph()->isDisplayedPointMapProcessed());
      jobs.clear();

      // Built, the map refuses a second graph.
      prompts.shown.clear();
      window().OnToolsMakeGraph();
      EXPECT_EQ(prompts.boxTexts(),
                std::vector<QString>{"Sorry, you need an unprocessed set of points to make the visibility graph"});
      EXPECT_TRUE(jobs.empty());
   }
   QGraphDoc* doc = document();
   filledOffice(doc);
   // A value that neither the dialog's defaults nor the cases above would store, so any write on
   // cancel shows.
   doc->maximumDistance = 7.0;
   auto answer7 = cancelNext<CMakeOptionsDlg>();
   window().OnToolsMakeGraph();
   EXPECT_TRUE(jobs.empty());
   EXPECT_DOUBLE_EQ(doc->maximumDistance, 7.0) << "cancel changes nothing";
}

TEST_F(AnalysisCommandsTest, TheAnalysisDialogsLeadToTheirJobs)
{
   QGraphDoc* doc = document();
   processedOffice(doc);
   doc->graph()->addDataMap("Gates");
   // Adding the data map brought it to the front; this puts the point map back on top, so that the
   // visibility analysis finds its processed graph there.
   doc->graph()->setViewClass(MetaGraph::SHOWVGATOP);

   std::vector<QString> gateNames;
   // The list offered holds \"<None>\" first and then the data map, which shows that the command
   // hands the document's layers to the dialog.
   auto answer8 = whenShown<COptionsDlg>([&](COptionsDlg& dialog) {
      for (size_t i = 0; i < dialog.layerNames.size(); i++) {
         gateNames.push_back(QString::fromLatin1(dialog.layerNames[i].c_str()));
      }
      dialog.OnOK();
   });
   window().OnToolsRun();
   EXPECT_EQ(gateNames, (std::vector<QString>{"<None>", "Gates"}));
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::ANALYSEGRAPH);
   EXPECT_EQ(jobs[0].title, "Analysing graph...");
   ASSERT_TRUE(waitIdle(doc));
   jobs.clear();

   struct Case
   {
      int type;
      const char* title;
   };
   // Type 0 ticks c_topological and type 1 radioButton, the metric choice. The type picks the
   // job's title and is kept in the window's analysisOptions, together with the radius as a number
   // and the checkBox as selectedOnly.
   for (const Case& c : {Case{0, "Performing topological analysis..."}, Case{1, "Performing metric analysis..."}}) {
      auto answer9 = whenShown<CTopoMetDlg>([&](CTopoMetDlg& dialog) {
         dialog.c_radius->setText("12");
         (c.type == 0 ? dialog.c_topological : dialog.radioButton)->setChecked(true);
         dialog.checkBox->setChecked(true);
         dialog.OnOK();
      });
      // 9 belongs to neither case, so finding 0 or 1 afterwards proves that the command wrote it.
      window().analysisOptions.outputType = 9;
      window().OnToolsTopomet();
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].code, CMSCommunicator::TOPOMETANALYSIS);
      EXPECT_EQ(jobs[0].title, c.title);
      EXPECT_EQ(window().analysisOptions.outputType, c.type);
      EXPECT_DOUBLE_EQ(window().analysisOptions.radius, 12.0);
      EXPECT_EQ(window().analysisOptions.selectedOnly, 1);
      ASSERT_TRUE(waitIdle(doc));
      jobs.clear();
   }
   // Cancelled, the record stays.
   window().analysisOptions.outputType = 9;
   auto answer10 = cancelNext<CTopoMetDlg>();
   window().OnToolsTopomet();
   EXPECT_TRUE(jobs.empty());
   EXPECT_EQ(window().analysisOptions.outputType, 9);
}

// The engine starts without an agent set. The first accepted dialog creates one and writes its
// values there and into the engine; the second run opens with those values and changes the same
// set.
TEST_F(AnalysisCommandsTest, TheAgentCommandFillsTheDialogFromTheEngineAndWritesItBack)
{
   QGraphDoc* doc = document();
   processedOffice(doc);
   AgentEngine& engine = doc->graph()->getAgentEngine();
   ASSERT_EQ(engine.agentSets.size(), 0u);
   QStringList opened;
   auto answer11 = whenShown<CAgentAnalysisDlg>([&](CAgentAnalysisDlg& dialog) {
      // Read before anything is changed, so these are the values the dialog opens with for an
      // engine that has no agent set yet.
      opened << dialog.c_timesteps->text() << dialog.c_fov->text() << dialog.c_steps->text()
             << dialog.c_frames->text() << dialog.c_release_rate->text() << dialog.c_trail_count->text()
             << dialog.c_layer_selector->currentText();
      dialog.c_timesteps->setText("200");
      dialog.c_fov->setText("32");
      dialog.c_frames->setText("50");
      dialog.c_record_trails->setChecked(true);
      dialog.c_trail_count->setText("5");
      dialog.c_occlusion->setCurrentIndex(10);
      dialog.OnOK();
   });
   window().OnToolsAgentRun();
   EXPECT_EQ(opened, QStringList({"5000", "15", "3", "1000", "0.1", "50", "<None>"}));
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::AGENTANALYSIS);
   EXPECT_EQ(jobs[0].title, "Performing agent analysis...");
   ASSERT_TRUE(waitIdle(doc));
   ASSERT_EQ(engine.agentSets.size(), 1u);
   EXPECT_EQ(engine.timesteps, 200);
   // The values are not all stored as typed: a field of view of 32 becomes -1, and row 10 of the
   // occlusion list becomes 0x9008. The 50 frames become the set's lifetime unchanged.
   EXPECT_EQ(engine.agentSets.tail().viewBins, -1);
   EXPECT_EQ(engine.agentSets.tail().lifetime, 50);
   EXPECT_EQ(engine.agentSets.tail().destinationSelection, 0x9008);
   EXPECT_TRUE(engine.recordTrails);
   EXPECT_EQ(engine.trailCount, 5);
   jobs.clear();

   // A second run with trails unchecked turns trail recording off.
   auto answer12 = whenShown<CAgentAnalysisDlg>([&](CAgentAnalysisDlg& dialog) {
      EXPECT_EQ(dialog.c_timesteps->text(), "200");
      EXPECT_TRUE(dialog.c_record_trails->isChecked());
      dialog.c_record_trails->setChecked(false);
      dialog.OnOK();
   });
   window().OnToolsAgentRun();
   ASSERT_TRUE(waitIdle(doc));
   EXPECT_FALSE(engine.recordTrails);
   // Still one set: a later run reuses the existing one instead of adding another.
   EXPECT_EQ(engine.agentSets.size(), 1u);
}

TEST_F(AnalysisCommandsTest, IsovistsAskTheirFieldOfViewAndPathsNeedSelectedLines)
{
   QGraphDoc* doc = document();
   prompts.shown.clear();
   // Nothing is loaded yet. The isovist command says so in a box, while the path command below
   // stays silent in the same state.
   doc->startIsovist(Point2f(1, 1), -1.0);
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Sorry, line drawing data must be loaded before an isovist can be constructed"});
   prompts.shown.clear();
   window().OnToolsIsovistpath();
   EXPECT_TRUE(prompts.boxTexts().empty()) << "without a drawing the path command does nothing";

   importOffice(doc);
   // The field of view is asked for with either direction, and cancelling the question keeps the
   // job from starting.
   for (double direction : {-1.0, 0.5}) {
      auto shown = cancelNext<CIsovistPathDlg>();
      doc->startIsovist(Point2f(5, 3), direction);
      EXPECT_TRUE(shown->shown()) << direction;
      EXPECT_TRUE(jobs.empty()) << "cancelled";
   }
   auto answer13 = whenShown<CIsovistPathDlg>([](CIsovistPathDlg& dialog) {
      // Row 2 is the choice that reaches the job as a field of view of pi; the direction of 0.5
      // travels apart from it, as the angle.
      dialog.c_fov_selection->setCurrentIndex(2);
      dialog.OnOK();
   });
   doc->startIsovist(Point2f(5, 3), 0.5);
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEISOVIST);
   EXPECT_EQ(jobs[0].title, "Constructing BSP tree to calculate isovist...");
   EXPECT_DOUBLE_EQ(jobs[0].angle, 0.5);
   EXPECT_DOUBLE_EQ(jobs[0].fieldOfView, M_PI);
   ASSERT_TRUE(waitIdle(doc));
   jobs.clear();

   // The isovist made a data map in front; with nothing selected the path
   // command explains what it needs.
   ASSERT_EQ(doc->graph()->getFrontClass(), MetaGraph::VIEWDATA);
   prompts.shown.clear();
   window().OnToolsIsovistpath();
   ASSERT_EQ(prompts.boxTexts().size(), 1u);
   // Only the two ends of the long text are compared, so its middle may change without breaking
   // the test.
   EXPECT_TRUE(prompts.boxTexts()[0].startsWith("To get a path you will need some lines for a path.\n"));
   EXPECT_TRUE(prompts.boxTexts()[0].endsWith("There is no need for you to have a grid set.\n"));
   EXPECT_EQ(prompts.lastBox()->title, "Notice");
   EXPECT_TRUE(jobs.empty());

   // The data map made by the isovist is in front, so its contents become the selection, which is
   // what the path command was lacking.
   selectAll(doc);
   auto answer14 = acceptNext<CIsovistPathDlg>();
   window().OnToolsIsovistpath();
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEISOVISTPATH);
   EXPECT_EQ(jobs[0].title, "Constructing BSP tree to calculate isovists...");
   // Accepting the dialog untouched gives pi / 2, so the default is a narrower view than row 2
   // used above.
   EXPECT_DOUBLE_EQ(jobs[0].angle, M_PI / 2) << "the path's field of view travels as its angle";
   ASSERT_TRUE(waitIdle(doc));
}

TEST_F(AnalysisCommandsTest, AnAllLineMapIsReplacedOnlyWhenTheUserAgrees)
{
   QGraphDoc* doc = document();
   doc->startAllLineMap(Point2f(1, 1));
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Sorry, line drawing data must be loaded before an axial map can be constructed"});
   importOffice(doc);
   doc->startAllLineMap(Point2f(7, 5));
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEALLLINEMAP);
   EXPECT_EQ(jobs[0].title, "Constructing all line axial map...");
   ASSERT_TRUE(waitIdle(doc));
   ASSERT_NE(doc->graph()->getShapeGraphs().allLineMapIndex, -1) << (prompts.boxTexts().empty() ? std::string() : prompts.boxTexts().back().toStdString());
   jobs.clear();
   // `jobs` is not cleared inside the loop, so the order counts: No must leave it empty and Yes
   // then brings it to one. The other way round, the Yes job would still be there when No is
   // checked.
   for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
      prompts.shown.clear();
      prompts.buttonAnswers.push_back(answer);
      doc->startAllLineMap(Point2f(7, 5));
      ASSERT_NE(prompts.lastBox(), nullptr);
      EXPECT_EQ(prompts.lastBox()->text,
                "This will overwrite your existing all-line map, do you want to continue?");
      EXPECT_EQ(prompts.lastBox()->title, "My Application");
      // With No as the default button, simply pressing Enter keeps the existing map.
      EXPECT_EQ(prompts.lastBox()->defaultButton, int(QMessageBox::No));
      EXPECT_EQ(jobs.size(), answer == QMessageBox::Yes ? 1u : 0u);
      ASSERT_TRUE(waitIdle(doc));
   }
}

// The view's signals are emitted directly, with no mouse involved. This tests the wiring from the
// active view to the document: the point, the number and the direction must reach the job as they
// were sent.
TEST_F(AnalysisCommandsTest, TheMapViewsGesturesStartTheDocumentsCommands)
{
   QGraphDoc* doc = document();
   filledOffice(doc);
   QQuelvaneView* view = window().activeMapView();
   ASSERT_NE(view, nullptr);
   emit view->fillPointsRequested(Point2f(1.0, 1.0), 1);
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::FILLGRID);
   EXPECT_EQ(jobs[0].options, std::vector<int>{1});
   ASSERT_TRUE(waitIdle(doc));
   jobs.clear();
   {
      // The block ends the armed answer once the isovist dialog has used it, before the all-line
      // request below.
      auto answer = acceptNext<CIsovistPathDlg>();
      emit view->isovistRequested(Point2f(5.0, 3.0), 1.0);
   }
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEISOVIST);
   EXPECT_DOUBLE_EQ(jobs[0].angle, 1.0);
   ASSERT_TRUE(waitIdle(doc));
   jobs.clear();
   // The document has no all-line map yet, so no overwrite question comes up and the job starts at
   // once.
   emit view->allLineMapRequested(Point2f(7.0, 5.0));
   ASSERT_EQ(jobs.size(), 1u);
   EXPECT_EQ(jobs[0].code, CMSCommunicator::MAKEALLLINEMAP);
   ASSERT_TRUE(waitIdle(doc));
}
