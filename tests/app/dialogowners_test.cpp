#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include "../views/officeplan.h"
#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"

namespace {

// Every modal dialog that comes up while it lives: its class, its owner and
// where it stands, taken once it is shown; it is then closed as Escape
// would close it.
class DialogWatch
{
public:
   struct Seen
   {
      std::string kind;
      QWidget* owner;
      QRect frame;
      bool modal;
   };

   DialogWatch()
   {
      QObject::connect(&m_timer, &QTimer::timeout, [this] {
         auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
         if (dialog == nullptr || !dialog->isVisible()) {
            return;
         }
         seen.push_back({dialog->metaObject()->className(), dialog->parentWidget(),
                         dialog->frameGeometry(), dialog->windowModality() != Qt::NonModal});
         dialog->reject();
      });
      m_timer.start(5);
   }

   std::vector<Seen> seen;

private:
   QTimer m_timer;
};

// Centred over the window, as far as the screen lets it be (a few pixels
// off for a dialog that settles its size once shown).
bool centredOver(const QRect& frame, const QWidget& window)
{
   QRect expected = frame;
   expected.moveCenter(window.frameGeometry().center());
   if (const QScreen* screen = window.screen()) {
      const QRect room = screen->availableGeometry();
      expected.moveBottom(std::min(expected.bottom(), room.bottom()));
      expected.moveTop(std::max(expected.top(), room.top()));
      expected.moveRight(std::min(expected.right(), room.right()));
      expected.moveLeft(std::max(expected.left(), room.left()));
   }
   const QPoint offset = frame.topLeft() - expected.topLeft();
   return std::abs(offset.x()) <= 6 && std::abs(offset.y()) <= 6;
}

}  // namespace

using DialogOwnersTest = ShellTest;

TEST_F(DialogOwnersTest, EveryDialogAndBoxOfTheCommandsBelongsToTheMainWindowAndOpensOverIt)
{
   MainWindow& main = window();
   main.setWindowState(Qt::WindowNoState);
   main.setGeometry(60, 50, 700, 500);
   deliverPosted();
   QQuelvaneView* view = newDocument();
   ASSERT_NE(view, nullptr);
   QGraphDoc* document = view->document();
   MetaGraph& model = document->modelForJob();
   officeplan::addWalls(model);
   officeplan::addVisibilityGraph(model);
   model.setStateBits(MetaGraph::POINTMAPS);
   officeplan::addAxialMap(model);
   officeplan::addRoomMap(model);
   model.setStateBits(MetaGraph::DATAMAPS);
   // Files that the file dialogs give, so that commands go on past them.
   prompts.fileAnswers.clear();

   struct Command
   {
      const char* name;
      int front;  // the view-class command that brings the right map to the front, or 0
      void (MainWindow::*slot)();
   };
   const std::vector<Command> commands = {
      {"program options", 0, &MainWindow::OnToolsOptions},
      {"about", 0, &MainWindow::OnAppAbout},
      {"file properties", 0, &MainWindow::OnFileProperties},
      {"open", 0, &MainWindow::OnFileOpen},
      {"import", 0, &MainWindow::OnFileImport},
      {"background colour", 0, &MainWindow::OnWindowBackground},
      {"set grid", MetaGraph::SHOWVGATOP, &MainWindow::OnEditGrid},
      {"make graph", MetaGraph::SHOWVGATOP, &MainWindow::OnToolsMakeGraph},
      {"visibility analysis", MetaGraph::SHOWVGATOP, &MainWindow::OnToolsRun},
      {"agent analysis", MetaGraph::SHOWVGATOP, &MainWindow::OnToolsAgentRun},
      {"isovist path", MetaGraph::SHOWVGATOP, &MainWindow::OnToolsIsovistpath},
      {"axial analysis", MetaGraph::SHOWAXIALTOP, &MainWindow::OnToolsRunAxa},
      {"segment analysis", MetaGraph::SHOWAXIALTOP, &MainWindow::OnToolsRunSeg},
      {"fewest-line map", MetaGraph::SHOWAXIALTOP, &MainWindow::OnToolsMakeFewestLineMap},
      {"convert map", MetaGraph::SHOWAXIALTOP, &MainWindow::OnLayerConvert},
      {"convert drawing", 0, &MainWindow::OnLayerConvertDrawing},
      {"new map", 0, &MainWindow::OnLayerNew},
      {"add column", MetaGraph::SHOWSHAPETOP, &MainWindow::OnAddColumn},
      {"rename column", MetaGraph::SHOWSHAPETOP, &MainWindow::OnRenameColumn},
      {"update column", MetaGraph::SHOWSHAPETOP, &MainWindow::OnUpdateColumn},
      {"select by query", MetaGraph::SHOWSHAPETOP, &MainWindow::OnEditQuery},
      {"column properties", MetaGraph::SHOWSHAPETOP, &MainWindow::OnColumnProperties},
      {"attribute summary", MetaGraph::SHOWSHAPETOP, &MainWindow::OnViewSummary},
      {"push values", MetaGraph::SHOWSHAPETOP, &MainWindow::OnPushToLayer},
      {"convert map shapes", MetaGraph::SHOWSHAPETOP, &MainWindow::OnConvertMapShapes},
      {"remove column", MetaGraph::SHOWSHAPETOP, &MainWindow::OnRemoveColumn},
   };
   for (const Command& command : commands) {
      SCOPED_TRACE(command.name);
      if (command.front != 0) {
         model.setViewClass(command.front);
      }
      prompts.shown.clear();
      DialogWatch watch;
      (main.*command.slot)();
      deliverPosted();
      ASSERT_TRUE(waitIdle(document));
      EXPECT_GT(watch.seen.size() + prompts.shown.size(), 0u) << "the command showed nothing";
      for (const DialogWatch::Seen& dialog : watch.seen) {
         SCOPED_TRACE(dialog.kind);
         EXPECT_EQ(dialog.owner, &main);
         EXPECT_TRUE(dialog.modal);
         EXPECT_TRUE(centredOver(dialog.frame, main))
            << dialog.frame.x() << "," << dialog.frame.y() << " " << dialog.frame.width() << "x"
            << dialog.frame.height();
      }
      for (const ScriptedPrompts::Shown& box : prompts.shown) {
         SCOPED_TRACE(box.text.toStdString());
         EXPECT_EQ(box.owner, &main);
      }
   }

   // The modeless colour-scale window belongs to the main window too.
   main.OnViewColourRange();
   ASSERT_NE(main.commands.colourScale, nullptr);
   EXPECT_EQ(main.commands.colourScale->parentWidget(), &main);
   EXPECT_TRUE(main.commands.colourScale->isWindow());
   main.OnViewColourRange();
}

TEST_F(DialogOwnersTest, TheProgressDialogIsModalOverTheMainWindowAndItsWarningsOverIt)
{
   MainWindow& main = window();
   main.setWindowState(Qt::WindowNoState);
   main.setGeometry(60, 50, 700, 500);
   deliverPosted();
   QGraphDoc* document = newDocument()->document();
   CMSCommunicator comm(document);
   document->setCommunicator(&comm);
   document->showWaitDialog("Analysing graph...");
   QProgressDialog* dialog = document->progressDialog();
   ASSERT_NE(dialog, nullptr);
   deliverPosted();
   EXPECT_EQ(dialog->parentWidget(), &main);
   EXPECT_TRUE(dialog->isWindow());
   EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
   EXPECT_TRUE(centredOver(dialog->frameGeometry(), main));

   // A job's warning stands over the dialog that opened it.
   prompts.shown.clear();
   document->showJobWarning("No objects currently visible in drawing layers");
   ASSERT_EQ(prompts.shown.size(), 1u);
   EXPECT_EQ(prompts.shown[0].owner, dialog);

   // A refusal while the job runs belongs to the main window, not to the
   // progress dialog, which goes (with what it owns) when the job ends.
   prompts.shown.clear();
   EXPECT_FALSE(document->confirmCloseView(QGraphDoc::VIEW_MAP));
   ASSERT_EQ(prompts.shown.size(), 1u);
   EXPECT_EQ(prompts.shown[0].owner, &main);

   // So do the boxes a document asks while no job runs: the document
   // controller is never shown, so the main window owns them.
   document->setCommunicator(nullptr);
   document->finishWait();
   ASSERT_TRUE(waitIdle(document));
   prompts.shown.clear();
   document->setModified(true);
   prompts.buttonAnswers = {QMessageBox::Cancel};
   EXPECT_FALSE(document->askSaveChanges());
   ASSERT_EQ(prompts.shown.size(), 1u);
   EXPECT_EQ(prompts.shown[0].owner, &main);
   document->setModified(false);
}
