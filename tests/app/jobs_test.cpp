/*
 * Runs the document's background jobs from start to end and checks what they leave behind: warning
 * boxes, notices to the main window, the modified mark, the pending redraw level and the model
 * itself. A test either answers the file dialog through prompts and calls importFiles(), or hands
 * runJob() a job code and a function that fills the communicator. The model is read after the job
 * has ended, because the document withholds it while busy. quietDocument() hides the view so that
 * redraw levels stay readable, and a NoticeLog collects the notice codes sent after it is made.
 */
#include <cmath>
#include <atomic>
#include <stdexcept>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QThread>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "app/qmyevent.h"
#include "app/renderthread.h"
#include "document/metagraph.h"
#include "views/mapview.h"

namespace {

// A communicator whose progress messages throw, as a faulty reader would.
class ThrowingCommunicator : public CMSCommunicator
{
public:
   using CMSCommunicator::CMSCommunicator;
   void postMessage(int, int) override { throw std::runtime_error("the disk went away"); }
};

// Holds the job at its first report of records until the test has pressed
// Cancel, so that the cancel request comes from the GUI thread while the
// job is in the middle of its work. Plain atomics, so that a thread checker
// sees every hand-over.
class HeldCommunicator : public CMSCommunicator
{
public:
   using CMSCommunicator::CMSCommunicator;
   // Set by the worker as it enters the hold; the test waits for it before pressing Cancel.
   std::atomic<bool> reported{false};
   // Set by the test once the cancel request is in, which lets the worker go on.
   std::atomic<bool> released{false};

   void postMessage(int message, int value) override
   {
      CMSCommunicator::postMessage(message, value);
      // exchange() returns the old value, so the hold happens at the first CURRENT_RECORD message
      // and later ones pass straight through.
      if (message == CURRENT_RECORD && !reported.exchange(true)) {
         // The wait is bounded: 30000 / 5 = 6000 sleeps of at least 5 ms, so about 30 s. A test
         // that fails before setting released then delays the worker but does not hang it.
         for (int waited = 0; !released.load() && waited < 30000; waited += 5) {
            QThread::msleep(5);
         }
      }
   }
};

}

class JobsTest : public ShellTest
{
protected:
   // A new document whose map view is hidden, so that the redraw levels
   // asked by a job stay for the test to read.
   QGraphDoc* quietDocument()
   {
      QQuelvaneView* view = newDocument();
      view->parentWidget()->hide();
      // Events from opening the view are delivered first and the level is taken last, so that a
      // job starts from a cleared level and a later reading shows what the job itself asked.
      deliverPosted();
      view->document()->takeRedrawLevel(QGraphDoc::VIEW_MAP);
      return view->document();
   }

   // The office plan imported as a plain-text drawing through the command.
   void importOffice(QGraphDoc* document)
   {
      // The copy is renamed because the import goes by the file's extension; the drawing set is
      // named after the file, here "office".
      prompts.fileAnswers.push_back({copyFixture("office_plan.txt", "office.kvr")});
      document->importFiles();
      // A failed ASSERT in this helper leaves the helper but not the calling test, which then goes
      // on with whatever was imported.
      ASSERT_TRUE(waitIdle(document));
      ASSERT_EQ(document->graph()->getDrawing().size(), 1u);
   }

};

TEST(IsovistAngles, FollowTheDirectionWithinTheFieldOfView)
{
   struct Case
   {
      double angle;
      double fieldOfView;
      double start;
      double end;
   };
   // The field of view is split evenly about the direction and both ends are brought into 0 to 2
   // pi. For 0.1 and pi the start 0.1 - pi/2 = -1.47 becomes 4.81 and the end is 1.67; for 6.0 and
   // 1.0 the end 6.5 becomes 0.22. A start larger than the end therefore means that the arc
   // crosses zero. The negative direction gives 0 for both ends.
   const std::vector<Case> cases = {
      {-1.0, M_PI, 0.0, 0.0},
      {0.1, M_PI, 0.1 - M_PI / 2 + 2 * M_PI, 0.1 + M_PI / 2},
      {M_PI, M_PI, M_PI / 2, 3 * M_PI / 2},
      {6.0, 1.0, 5.5, 6.5 - 2 * M_PI},
   };
   for (const Case& c : cases) {
      // -7 lies outside the expected range, so an output that is left unset shows up even where 0
      // is expected.
      double start = -7;
      double end = -7;
      RenderThread::isovistAngles(c.angle, c.fieldOfView, start, end);
      EXPECT_DOUBLE_EQ(start, c.start) << c.angle;
      EXPECT_DOUBLE_EQ(end, c.end) << c.angle;
   }
}

TEST(CommunicatorOptions, UnsetIndicesReadAsMinusOne)
{
   CMSCommunicator comm;
   EXPECT_EQ(comm.option(0), -1);
   // The value comes first and the index second: 7 goes to index 2. The list grows to three
   // entries, the skipped index 0 reads -1, and so does index 3 beyond the end.
   comm.setOption(7, 2);
   EXPECT_EQ(comm.optionCount(), 3u);
   EXPECT_EQ(comm.option(0), -1);
   EXPECT_EQ(comm.option(2), 7);
   EXPECT_EQ(comm.option(3), -1);
   EXPECT_EQ(comm.getFunction(), CMSCommunicator::NO_JOB);
}

TEST_F(JobsTest, ADrawingImportAddsASetMarksModifiedAndRebuildsTheDrawings)
{
   window();
   QGraphDoc* document = quietDocument();
   NoticeLog log(&window());
   importOffice(document);
   EXPECT_TRUE(document->isModified());
   EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::DRAWINGS_CHANGED});
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_RECENTRE);
   EXPECT_EQ(document->progressDialog(), nullptr) << "the progress dialog closed";
   EXPECT_TRUE(prompts.boxTexts().empty());
}

TEST_F(JobsTest, AnUnreadableDrawingIsNamedWithItsReasonAndLeavesTheDocumentAsItWas)
{
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   document->setModified(false);
   NoticeLog log(&window());
   struct Case
   {
      const char* file;
      QByteArray text;
      QString message;
   };
   // The first text is given its length, 16, because it holds zero bytes, and a conversion from
   // the plain literal would stop at the first of them. The line numbers in the messages count the
   // lines of the texts: the tenth line of cut.dxf is its last, and the eighth line of broken.dxf
   // is the one with not-a-number.
   const std::vector<Case> cases = {
       {"picture.dxf", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        "The file \"picture.dxf\" could not be imported: line 1 holds no group code, so the file is not a DXF "
        "drawing."},
       {"empty.dxf", "", "The file \"empty.dxf\" could not be imported: the file is empty."},
       {"cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n10\n1\n",
        "The file \"cut.dxf\" could not be imported: the file ends at line 10 inside its ENTITIES section."},
       {"noeof.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n11\n1\n0\nENDSEC\n",
        "The file \"noeof.dxf\" could not be imported: the file ends at line 12 before its EOF marker."},
       {"header.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n",
        "The file \"header.dxf\" could not be imported: the file has no ENTITIES section (its EOF marker is at "
        "line 8)."},
       {"broken.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot-a-number\n",
        "The file \"broken.dxf\" could not be imported: line 8 holds no number where the drawing needs one."},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      // The boxes are not cleared between rounds, so each file has to add exactly one to the
      // count.
      const size_t boxesBefore = prompts.boxTexts().size();
      prompts.fileAnswers = {{writeFile(c.file, c.text)}};
      document->importFiles();
      ASSERT_TRUE(waitIdle(document));
      ASSERT_EQ(prompts.boxTexts().size(), boxesBefore + 1);
      EXPECT_EQ(prompts.boxTexts().back(), c.message);
      ASSERT_NE(prompts.lastBox(), nullptr);
      EXPECT_EQ(prompts.lastBox()->title, "Warning");
      EXPECT_EQ(prompts.lastBox()->buttons, int(QMessageBox::Ok));
      EXPECT_FALSE(document->isModified());
      // The office plan imported before is all there is.
      ASSERT_EQ(document->graph()->getDrawing().size(), 1u);
      EXPECT_EQ(document->graph()->getDrawing().tail().m_name, pstring("office"));
   }
   // The log spans the whole loop: a failed import still sends DRAWINGS_CHANGED, so six files give
   // six notices.
   EXPECT_EQ(log.codes, std::vector<int>(cases.size(), QmyEvent::DRAWINGS_CHANGED));
}

TEST_F(JobsTest, ImportRefusalsStartNoJob)
{
   window();
   QGraphDoc* document = quietDocument();
   const QString dxf = copyFixture("dxf/plan_r12.dxf", "a.dxf");
   const QString dxf2 = copyFixture("dxf/plan_r12.dxf", "b.dxf");
   const QString ntf = copyFixture("ntf/landline.ntf", "a.ntf");
   const QString rt1 = copyFixture("tiger/TGR99001.RT1", "a.RT1");
   const QString several =
      "You have selected more than one file.  Unfortunately, this feature is only currently "
      "available with NTF, GML and Tiger line files.\nPlease select a single file to import only.";
   const QString unrecognised = "Unrecognised file format.  Sorry, unable to import this file.";
   struct Case
   {
      QStringList files;
      QString message;
   };
   // By the message, NTF and Tiger line files may be chosen several at a time, but a mixture of
   // the two gets the same refusal as two DXF files. The last case has its .mif file but no .mid
   // beside it, and the message names the .mid path that was looked for.
   const std::vector<Case> cases = {
      {{dxf, dxf2}, several},
      {{ntf, rt1}, several},
      {{writeFile("plan.gml", "<gml/>")}, unrecognised},
      {{writeFile("plan", "0 0\n1 1\n")}, unrecognised},
      {{writeFile("plan.shp", "x")}, unrecognised},
      {{tempPath("missing.dxf")}, "Unable to open the file to import:\n" + tempPath("missing.dxf")},
      {{copyFixture("mapinfo_export.mif", "alone.mif")},
       "Unable to open the file to import:\n" + tempPath("alone.mid")},
   };
   for (const Case& c : cases) {
      prompts.shown.clear();
      prompts.fileAnswers = {c.files};
      document->importFiles();
      // Checked without waiting: a refusal happens inside importFiles(), so the document is not
      // busy when the call returns.
      EXPECT_FALSE(document->isBusy()) << c.files.join(",").toStdString();
      EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{c.message})
         << c.files.join(",").toStdString();
   }
   EXPECT_FALSE(document->isModified());
   EXPECT_EQ(document->graph()->getDrawing().size(), 0u);
}

TEST_F(JobsTest, SeveralNtfFilesImportAsOneJobIntoOneFileSet)
{
   window();
   QGraphDoc* document = quietDocument();
   prompts.fileAnswers = {{copyFixture("ntf/landline.ntf", "a.ntf"),
                           copyFixture("ntf/landline.ntf", "b.ntf"),
                           copyFixture("ntf/landline.ntf", "c.ntf")}};
   document->importFiles();
   // Busy right after the call shows that the files went to a job rather than being read at once.
   EXPECT_TRUE(document->isBusy());
   ASSERT_TRUE(waitIdle(document));
   EXPECT_TRUE(prompts.boxTexts().empty());
   ASSERT_EQ(document->graph()->getDrawing().size(), 1u);
   // The set holding all three files gets this fixed name; the office import, by contrast, is
   // named after its file.
   EXPECT_EQ(std::string(document->graph()->getDrawing().at(0).m_name.c_str()), "File set");
}

TEST_F(JobsTest, AMapInfoTableFindsItsTableInEitherCase)
{
   window();
   QGraphDoc* document = quietDocument();
   // A dot in the folder name and a second one in a.b.MIF check that the table's path is made by
   // changing the last extension and nothing before it.
   const QString folder = tempPath("x.y");
   QDir().mkpath(folder);
   struct Case
   {
      QString mif;
      QString mid;
   };
   const std::vector<Case> cases = {
      {"plan.MIF", "plan.mid"},
      {"x.y/a.b.MIF", "x.y/a.b.mid"},
      {"upper.mif", "upper.MID"},
   };
   size_t maps = 0;
   for (const Case& c : cases) {
      copyFixture("mapinfo_export.mif", c.mif);
      copyFixture("mapinfo_export.mid", c.mid);
      prompts.fileAnswers = {{tempPath(c.mif)}};
      document->importFiles();
      ASSERT_TRUE(waitIdle(document));
      EXPECT_TRUE(prompts.boxTexts().empty()) << c.mif.toStdString();
      EXPECT_EQ(document->graph()->getDataMaps().size(), ++maps) << c.mif.toStdString();
   }
   EXPECT_TRUE(document->isModified());
}

TEST_F(JobsTest, ACancelledMapInfoImportWarnsOfNothingAndStillRedraws)
{
   window();
   QGraphDoc* document = quietDocument();
   NoticeLog log(&window());
   // The communicator is cancelled while it is being filled in, so the job already finds the
   // request when it starts.
   runJob(document, CMSCommunicator::IMPORTMIF, [this](CMSCommunicator& comm) {
      comm.setInputFile(copyFixture("mapinfo_export.mif", "plan.mif").toStdString());
      comm.setSecondInputFile(copyFixture("mapinfo_export.mid", "plan.mid").toStdString());
      comm.cancel();
   });
   EXPECT_TRUE(prompts.boxTexts().empty());
   EXPECT_TRUE(log.codes.empty());
   // The redraw is asked for although nothing was added, and at the level a completed drawing
   // import uses.
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_RECENTRE);
   EXPECT_EQ(document->graph()->getDataMaps().size(), 0u);
}

TEST_F(JobsTest, TextTablesImportAtOnceWithTheirDelimiter)
{
   window();
   QGraphDoc* document = quietDocument();
   NoticeLog log(&window());
   struct Case
   {
      QStringList files;
      bool imported;
   };
   const QString csv = writeFile("rooms.csv", "x,y,area\n1,2,3\n4,5,6\n");
   const QString txt = writeFile("desks.txt", "x\ty\tarea\n1\t2\t3\n");
   const std::vector<Case> cases = {
      {{csv}, true},
      {{txt, csv}, true},  // only the first is read
      {{writeFile("nowhere.txt", "name\tarea\nhall\t3\n")}, false},
   };
   std::vector<std::string> names;
   for (const Case& c : cases) {
      prompts.shown.clear();
      document->setModified(false);
      log.codes.clear();
      prompts.fileAnswers = {c.files};
      document->importFiles();
      EXPECT_FALSE(document->isBusy());
      // The import itself is done when importFiles() returns, but its notice is posted and reaches
      // the log here.
      deliverPosted();
      EXPECT_EQ(document->isModified(), c.imported) << c.files.front().toStdString();
      EXPECT_EQ(log.codes, c.imported ? std::vector<int>{2} : std::vector<int>{});
      EXPECT_EQ(prompts.boxTexts().size(), c.imported ? 0u : 1u);
   }
   ASSERT_EQ(document->graph()->getDataMaps().size(), 2u);
   EXPECT_EQ(std::string(document->graph()->getDataMaps().at(0).getName().c_str()), "rooms");
   EXPECT_EQ(std::string(document->graph()->getDataMaps().at(1).getName().c_str()), "desks");
   EXPECT_TRUE(prompts.boxTexts().front().startsWith("Unable to import text file.\n \t\t\t"));
}

TEST_F(JobsTest, ConvertingADataMapPostsReplacedOnlyWhenTheSourceGoes)
{
   window();
   QGraphDoc* document = quietDocument();
   struct Case
   {
      int retain;
      int notice;
      size_t dataMaps;
   };
   // With 1 the source data map is kept and the notice is MAPS_CHANGED; with 0 it is removed by
   // the conversion and the notice is MAPS_REPLACED.
   const std::vector<Case> cases = {{1, QmyEvent::MAPS_CHANGED, 1}, {0, QmyEvent::MAPS_REPLACED, 0}};
   for (const Case& c : cases) {
      prompts.fileAnswers = {{writeFile("lines.csv", "x1,y1,x2,y2\n0,0,10,0\n5,-5,5,5\n0,3,10,3\n")}};
      document->importFiles();
      // The import's own notice has to be delivered before the log is made, or it would be counted
      // with the conversion's.
      deliverPosted();
      ASSERT_EQ(document->graph()->getDataMaps().size(), 1u);
      NoticeLog log(&window());
      runJob(document, CMSCommunicator::MAKEUSERMAPSHAPE, [&c](CMSCommunicator& comm) {
         comm.name = "Axial";
         comm.setOption(c.retain, 0);
         comm.setOption(0, 1);
      });
      EXPECT_TRUE(prompts.boxTexts().empty());
      EXPECT_EQ(log.codes, std::vector<int>{c.notice}) << c.retain;
      EXPECT_EQ(document->graph()->getDataMaps().size(), c.dataMaps) << c.retain;
      // The next round starts from one data map again.
      while (document->graph()->getDataMaps().size() > 0) {
         document->graph()->getDataMaps().removeMap(0);
      }
   }
}

TEST_F(JobsTest, AConversionWithNothingToConvertWarnsUnlessCancelled)
{
   window();
   QGraphDoc* document = quietDocument();
   runJob(document, CMSCommunicator::MAKEUSERMAP, [](CMSCommunicator& comm) { comm.name = "A"; });
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"No objects currently visible in drawing layers"});
   prompts.shown.clear();
   runJob(document, CMSCommunicator::MAKEUSERMAP, [](CMSCommunicator& comm) {
      comm.name = "A";
      comm.cancel();
   });
   EXPECT_TRUE(prompts.boxTexts().empty());
}

TEST_F(JobsTest, AnAllLineMapThatFindsNoCornerSaysWhatItNeeds)
{
   // The office's walls are single lines with door gaps: from the middle
   // of its corridor the nearest wall ends are ends, not corners.
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   runJob(document, CMSCommunicator::MAKEALLLINEMAP,
          [](CMSCommunicator& comm) { comm.seedPoint = Point2f(4.5, 3.0); });
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"No usable corners could be seen from the point chosen: the all-line map "
                                  "needs wall corners; try a point in a room or a drawing with thick walls"});
   EXPECT_EQ(document->graph()->getShapeGraphs().allLineMapIndex, -1);
}

TEST_F(JobsTest, AJobThatThrowsShowsItsFailureAndEnds)
{
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   document->setModified(false);
   auto comm = std::make_unique<ThrowingCommunicator>(document);
   comm->setFunction(CMSCommunicator::IMPORT);
   comm->setOption(0x11, 0);
   // This names the copy that importOffice() put into the temporary folder, so that import has to
   // come first.
   comm->setInputFile(tempPath("office.kvr").toStdString());
   // The document takes over the communicator here; comm is empty from now on, so its options and
   // files must be set before.
   document->startJob(std::move(comm), "Importing file...");
   ASSERT_TRUE(waitIdle(document));
   ASSERT_EQ(prompts.boxTexts().size(), 1u);
   EXPECT_FALSE(prompts.boxTexts().front().isEmpty());
   EXPECT_FALSE(document->isBusy());
   EXPECT_FALSE(document->isModified());
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_RECENTRE);
}

TEST_F(JobsTest, AnUnassignedJobCodeEndsCleanly)
{
   window();
   QGraphDoc* document = quietDocument();
   for (int code : {int(CMSCommunicator::NO_JOB), 9, 12, 21, 28, 99}) {
      runJob(document, code);
      EXPECT_FALSE(document->isBusy()) << code;
      EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL) << code;
      // A pending level is not lowered by a smaller request, so one left from this code would let
      // the next code pass without having asked for anything.
      document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   }
   EXPECT_TRUE(prompts.boxTexts().empty());
}

TEST_F(JobsTest, CommandsDuringTheEndPauseAreRefusedAndAJobRightAfterStarts)
{
   MainWindow& main = window();
   QGraphDoc* document = quietDocument();
   // No function is set, so the job code is NO_JOB and there is no work before the ending.
   auto comm = std::make_unique<CMSCommunicator>(document);
   document->startJob(std::move(comm), "Working");
   // The unassigned job goes straight to its ending: the document stays busy
   // through the pause.
   ASSERT_TRUE(document->isBusy());
   document->exportDisplayedMap();
   EXPECT_FALSE(document->openDocument(tempPath("none.graph")));
   EXPECT_FALSE(document->writeFile(tempPath("none.graph"), MetaGraph::CURRENT_VERSION));
   prompts.fileAnswers = {{tempPath("x.dxf")}};
   document->importFiles();
   // Four commands are refused but three boxes are expected, so one of the refusals is silent.
   EXPECT_EQ(prompts.boxTexts(),
             (std::vector<QString>{"Sorry, cannot export as another process is running",
                                   "Please wait, another process is running",
                                   "Please wait, another process is running"}));
   EXPECT_EQ(prompts.fileAnswers.size(), 1u) << "the import asked nothing";
   EXPECT_FALSE(QFile::exists(tempPath("none.graph")));
   // Closing a view is refused too.
   EXPECT_FALSE(main.mdiArea()->subWindowList().front()->close());

   // Waits on the busy mark alone instead of calling waitIdle(), so that the next job is started
   // as early as possible.
   ASSERT_TRUE(waitFor([document] { return !document->isBusy(); }));
   // The run may still be returning: the next job waits for it and runs.
   NoticeLog log(&main);
   runJob(document, CMSCommunicator::IMPORT, [this](CMSCommunicator& next) {
      next.setOption(0x11, 0);
      next.setInputFile(copyFixture("office_plan.txt", "office.kvr").toStdString());
   });
   EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::DRAWINGS_CHANGED});
   EXPECT_EQ(document->graph()->getDrawing().size(), 1u);
}

TEST_F(JobsTest, CancellingARunningGraphBuildEndsItWithoutAWarningOrAGraph)
{
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   // At a spacing of 0.07 a point covers 0.0049 square units, so 10000 points need 49 square
   // units; the fine grid is what makes the build long enough to be cancelled midway.
   ASSERT_TRUE(document->graph()->defineGrid(0.07, Point2f(0, 0)));
   runJob(document, CMSCommunicator::FILLGRID, [](CMSCommunicator& comm) {
      comm.seedPoint = Point2f(1.1, 3.1);
      comm.setOption(0, 0);
   });
   // Enough points that the build goes on well past its next cancel check.
   ASSERT_GT(document->graph()->getDisplayedPointMap().getPointCount(), 10000);
   document->setModified(false);
   document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   NoticeLog log(&window());

   auto held = std::make_unique<HeldCommunicator>(document);
   // startJob() takes the ownership, so a plain pointer is kept to reach the communicator while
   // the job runs. It must not be used after the job has ended, and its last use is the release
   // below.
   HeldCommunicator* comm = held.get();
   comm->setFunction(CMSCommunicator::MAKEGRAPH);
   document->startJob(std::move(held), "Constructing graph");
   // From here on the worker is known to be held inside the build, so the cancel cannot come too
   // early or too late.
   ASSERT_TRUE(waitFor([comm] { return comm->reported.load(); }, 20000));
   QProgressDialog* dialog = document->progressDialog();
   ASSERT_NE(dialog, nullptr);
   // Cancel as the dialog's button does, on the GUI thread, while the
   // worker is inside the build.
   emit dialog->canceled();
   EXPECT_EQ(dialog->labelText(), " attempting to cancel");
   EXPECT_TRUE(comm->isCancelled());
   comm->released.store(true);
   ASSERT_TRUE(waitIdle(document));

   EXPECT_TRUE(prompts.boxTexts().empty());
   EXPECT_FALSE(document->graph()->getDisplayedPointMap().isProcessed());
   EXPECT_TRUE(log.codes.empty()) << "no columns were announced";
   EXPECT_FALSE(document->isModified());
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL);
}

TEST_F(JobsTest, EachJobAnnouncesWhatItChangedAndMarksTheDocument)
{
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   ASSERT_TRUE(document->graph()->defineGrid(0.5, Point2f(0, 0)));
   const Point2f inside(1.1, 3.1);
   runJob(document, CMSCommunicator::FILLGRID, [inside](CMSCommunicator& comm) {
      comm.seedPoint = inside;
      comm.setOption(0, 0);
   });
   // The graph is made from the filled points, so the fill comes first; with both done the cases
   // start from a processed point map.
   runJob(document, CMSCommunicator::MAKEGRAPH);
   ASSERT_TRUE(document->graph()->isDisplayedPointMapProcessed());
   document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   // The whole map, as the analysis dialog would leave the shared options;
   // the job takes its own copy.
   window().analysisOptions.radiusList.push_back(-1.0);

   const int columns = QmyEvent::COLUMNS_CHANGED;
   const int maps = QmyEvent::MAPS_CHANGED;
   struct Case
   {
      const char* what;
      int code;
      std::function<void(CMSCommunicator&)> fill;
      std::vector<int> notices;
   };
   // In order: each job works on what the ones before made.
   const std::vector<Case> cases = {
      {"isovist", CMSCommunicator::MAKEISOVIST,
       [inside](CMSCommunicator& comm) {
          comm.seedPoint = inside;
          comm.angle = -1.0;
       },
       {columns, maps}},
      {"half isovist", CMSCommunicator::MAKEISOVIST,
       [inside](CMSCommunicator& comm) {
          comm.seedPoint = inside;
          comm.angle = 0.1;
          comm.fieldOfView = M_PI;
       },
       {columns, maps}},
      {"all-line map", CMSCommunicator::MAKEALLLINEMAP,
       [](CMSCommunicator& comm) { comm.seedPoint = Point2f(7, 5); }, {columns, maps}},
      {"fewest-line maps", CMSCommunicator::MAKEFEWESTLINEMAP,
       [](CMSCommunicator& comm) { comm.setOption(0, 0); }, {maps}},
      {"axial analysis", CMSCommunicator::AXIALANALYSIS, {}, {columns}},
      {"drawing from the axial map", CMSCommunicator::MAKEDRAWING,
       [](CMSCommunicator& comm) {
          comm.name = "Lines";
          comm.setOption(1, 1);
       },
       {QmyEvent::DRAWINGS_CHANGED}},
   };
   for (const Case& c : cases) {
      prompts.shown.clear();
      document->setModified(false);
      NoticeLog log(&window());
      runJob(document, c.code, c.fill);
      EXPECT_TRUE(prompts.boxTexts().empty()) << c.what;
      EXPECT_EQ(log.codes, c.notices) << c.what;
      EXPECT_TRUE(document->isModified()) << c.what;
      EXPECT_EQ(document->takeRedrawLevel(QGraphDoc::VIEW_MAP),
                c.code == CMSCommunicator::MAKEDRAWING ? QGraphDoc::REDRAW_RECENTRE
                                                       : QGraphDoc::REDRAW_TOTAL)
         << c.what;
   }
   EXPECT_EQ(document->graph()->getDrawing().size(), 2u);
}

TEST_F(JobsTest, IsovistsAlongAPathMarkTheDocumentOnlyWhenTheyWereMade)
{
   window();
   QGraphDoc* document = quietDocument();
   importOffice(document);
   // One line from (1.1, 3.1) to (4, 3.1); it becomes shape 0 of the data map, which is the one
   // selected below.
   prompts.fileAnswers = {{writeFile("route.csv", "x1,y1,x2,y2\n1.1,3.1,4,3.1\n")}};
   document->importFiles();
   deliverPosted();
   ASSERT_EQ(document->graph()->getDataMaps().size(), 1u);
   // The reference is not used again after the second round's job has added a data map.
   ShapeMap& route = document->graph()->getDataMaps().at(0);
   struct Case
   {
      bool selected;
      bool modified;
      size_t dataMaps;
      std::vector<QString> boxes;
   };
   // Nothing selected makes no isovists and says why; the route selected
   // makes them.
   const std::vector<Case> cases = {{false, false, 1, {"Nothing is selected"}}, {true, true, 2, {}}};
   for (const Case& c : cases) {
      route.clearSelection();
      if (c.selected) {
         pvector<int> first;
         first.push_back(0);
         ASSERT_TRUE(route.selectShapes(first, false));
      }
      document->setModified(false);
      prompts.shown.clear();
      NoticeLog log(&window());
      runJob(document, CMSCommunicator::MAKEISOVISTPATH,
             [](CMSCommunicator& comm) { comm.angle = 2 * M_PI; });
      EXPECT_EQ(prompts.boxTexts(), c.boxes) << c.selected;
      // The notice is sent in both rounds, so it does not tell whether isovists were made; the
      // modified mark does.
      EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::MAPS_CHANGED}) << c.selected;
      EXPECT_EQ(document->isModified(), c.modified) << c.selected;
      EXPECT_EQ(document->graph()->getDataMaps().size(), c.dataMaps) << c.selected;
      // The route is made the displayed map again, in case the job put the isovists in its place.
      document->graph()->getDataMaps().setDisplayedMap(0);
   }
}
