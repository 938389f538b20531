/*
 * Checks how documents get to and from disk through the main window: splitting paths, saving,
 * failed saves, overwrite questions, open errors, file properties and a full round trip. Scripted
 * prompts stand in for the dialogs: a test queues its answers before the command that asks, then
 * reads back what was shown. Outcomes are judged by the files in the test's folder as well as by
 * the document's modified flag and path. The last test builds a document with several kinds of map
 * by running jobs one after another, then saves and reopens it.
 */
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/filepath.h"
#include "app/graphdoc.h"
#include "dialogs/filepropertiesdlg.h"
#include "document/metagraph.h"
#include "views/mapview.h"


using DocumentFilesTest = ShellTest;

TEST(FilePathSplit, GivesDirectoryBaseNameAndUpperCaseExtension)
{
   struct Case
   {
      QString path;
      QString directory;
      QString name;
      QString extension;
   };
   // The directory ends at the last backslash if there is one, and otherwise at the last slash. So
   // "C:\\a.b/c" splits after "C:\\", and the rest, "a.b/c", gives name "a" and extension "B/C".
   // The extension starts at the last dot after the directory: "plan.old.graph" keeps "plan.old"
   // as its name, and the dot in "/home/a.b/plan" does not count.
   const std::vector<Case> cases = {
      {"C:\\maps\\plan.old.graph", "C:\\maps\\", "plan.old", "GRAPH"},
      {"/home/a.b/plan", "/home/a.b/", "plan", ""},
      {"plan.Mif", "", "plan", "MIF"},
      {"noext", "", "noext", ""},
      {"/tmp/dir/", "/tmp/dir/", "", ""},
      {"C:\\a.b/c", "C:\\", "a", "B/C"},
   };
   for (const Case& c : cases) {
      const FilePath split(c.path);
      EXPECT_EQ(split.m_path, c.directory) << c.path.toStdString();
      EXPECT_EQ(split.m_name, c.name) << c.path.toStdString();
      EXPECT_EQ(split.m_ext, c.extension) << c.path.toStdString();
   }
}

TEST_F(DocumentFilesTest, SavingANewDocumentAsksForANameAndCancellingWritesNothing)
{
   MainWindow& main = window();
   QQuelvaneView* view = newDocument();
   QGraphDoc* document = view->document();
   document->setModified(true);
   // No file answer is queued yet, so the Save As dialog comes back as cancelled.
   main.OnFileSave();
   ASSERT_EQ(prompts.count(), 1u);
   EXPECT_EQ(prompts.shown[0].kind, ScriptedPrompts::Kind::SaveFile);
   EXPECT_EQ(prompts.shown[0].text, "Save As");
   EXPECT_EQ(prompts.shown[0].filter, "Graph file (*.graph)\nAll files (*.*)");
   EXPECT_TRUE(QDir(tempPath("")).entryList(QDir::Files).isEmpty());
   EXPECT_TRUE(document->filePath().isEmpty());
   EXPECT_TRUE(document->isModified());
   EXPECT_NE(main.statusBar()->currentMessage(), "File saved");
   EXPECT_TRUE(main.recentFiles().isEmpty());

   // A name chosen: written, remembered, and the next save asks nothing.
   const QString path = tempPath("plan.graph");
   // The outer list holds one entry per file dialog, the inner one the paths chosen in it.
   prompts.fileAnswers = {{path}};
   main.OnFileSave();
   EXPECT_TRUE(QFile::exists(path));
   EXPECT_FALSE(document->isModified());
   EXPECT_EQ(main.statusBar()->currentMessage(), "File saved");
   EXPECT_EQ(main.recentFiles(), QStringList{path});
   EXPECT_EQ(view->filePath(), path);
   main.OnFileSave();
   // Three saves but two prompts: the cancelled one, the one that got the name, and none for the
   // last, since the document now has a path.
   EXPECT_EQ(prompts.count(), 2u);
}

TEST_F(DocumentFilesTest, AFailedSaveLeavesTheOldFileByteForByte)
{
   MainWindow& main = window();
   prompts.fileAnswers = {{savedDocument("plan.graph")}};
   main.OnFileOpen();
   QGraphDoc* document = main.activeDocument();
   ASSERT_NE(document, nullptr);
   const QString path = tempPath("plan.graph");
   const QByteArray before = fileBytes(path);
   // With a map added, a successful save would write different bytes, so equal bytes afterwards
   // show that the old file was left alone.
   document->graph()->addDataMap("Another");
   document->setModified(true);
   // A folder stands where the writer makes its temporary copy, so the
   // write fails whoever runs the test.
   ASSERT_TRUE(QDir().mkpath(path + ".saving/blocked"));
   EXPECT_FALSE(document->save());
   EXPECT_EQ(fileBytes(path), before);
   // The change is still not on disk, so the document must go on counting as modified.
   EXPECT_TRUE(document->isModified());
   // Not the disk: the message says what stood in the way.
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Unable to save graph: the temporary file plan.graph.saving cannot "
                                  "be created beside it (Is a directory)"});
}

TEST_F(DocumentFilesTest, OlderAndFaultyFilesAskBeforeTheyAreOverwritten)
{
   window();
   QGraphDoc* document = newDocument()->document();
   MetaGraph& model = *document->graph();
   const QString path = tempPath("old.graph");
   const QString older =
      "This will overwrite the file with the latest graph format, which may not be readable by "
      "previous versions of Quelvanor.\nDo you want to overwrite it?";
   const QString faulty = "This graph file was created by a version of Quelvanor with slight "
                          "errors.  Are you sure you want to save it?";
   struct Case
   {
      int version;
      bool buggy;
      std::deque<QMessageBox::StandardButton> answers;
      std::vector<QString> asked;
      bool written;
   };
   // Version -1 and the current version raise no question, while 300 asks about the older format.
   // The faulty-file question is separate and comes second: in the last row the first Yes answers
   // the older-format box and the next Yes the faulty one. A single No stops the save.
   const std::vector<Case> cases = {
      {-1, false, {}, {}, true},
      {MetaGraph::CURRENT_VERSION, false, {}, {}, true},
      {300, false, {QMessageBox::No}, {older}, false},
      {300, false, {QMessageBox::Yes}, {older}, true},
      {MetaGraph::CURRENT_VERSION, true, {QMessageBox::No}, {faulty}, false},
      {300, true, {QMessageBox::Yes, QMessageBox::Yes}, {older, faulty}, true},
   };
   for (const Case& c : cases) {
      // The previous case may have written this file; left in place, it would make a refused save
      // look like a written one.
      QFile::remove(path);
      prompts.shown.clear();
      prompts.buttonAnswers = c.answers;
      model.m_fileVersion = c.version;
      if (c.buggy) {
         model.setStateBits(MetaGraph::BUGGY);
      } else {
         // All cases share one model, so a flag set by an earlier case has to be cleared again.
         model.clearStateBits(MetaGraph::BUGGY);
      }
      EXPECT_EQ(document->saveToFile(path), c.written) << c.version << " " << c.buggy;
      EXPECT_EQ(QFile::exists(path), c.written) << c.version << " " << c.buggy;
      EXPECT_EQ(prompts.boxTexts(), c.asked) << c.version << " " << c.buggy;
   }
}

TEST_F(DocumentFilesTest, OpenMessagesFollowTheReadResult)
{
   MainWindow& main = window();
   QByteArray saved = fileBytes(savedDocument("good.graph"));
   // More than 40 bytes leaves at least 20 in the half file, which must be reported as damaged and
   // not as unrecognised.
   ASSERT_GT(saved.size(), 40);
   QByteArray truncated = saved.left(saved.size() / 2);
   struct Case
   {
      QString name;
      QByteArray bytes;
      QString message;
      bool opens;
   };
   const std::vector<Case> cases = {
      {"good.graph", saved, "", true},
      {"words.graph", "no graph in here at all, only some words", "Unable to open graph: not recognised as a graph file.", false},
      {"half.graph", truncated, "Unable to open graph: the graph file is damaged.", false},
   };
   for (const Case& c : cases) {
      prompts.shown.clear();
      const QString path = writeFile(c.name, c.bytes);
      prompts.fileAnswers = {{path}};
      // Compared with the count after opening, this shows that a failed open leaves no empty
      // document behind.
      const size_t before = main.documents().size();
      main.OnFileOpen();
      deliverPosted();
      EXPECT_EQ(main.documents().size(), before + (c.opens ? 1 : 0)) << c.name.toStdString();
      EXPECT_EQ(prompts.boxTexts(), c.message.isEmpty() ? std::vector<QString>{}
                                                       : std::vector<QString>{c.message})
         << c.name.toStdString();
   }
   // The good file is opened first, so it must still be the active document after the two
   // failures. Its title is the file name without the extension.
   ASSERT_NE(main.activeDocument(), nullptr);
   EXPECT_EQ(main.activeDocument()->title(), "good");
}

TEST_F(DocumentFilesTest, FilePropertiesShowTheVersionAndKeepOnlyTheEditableTexts)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   QString shownVersion;
   QString shownAuthor;
   // OnFileProperties blocks while its dialog is open, so the timer is set beforehand and fires
   // inside the dialog's own event loop. The values are copied out because they are checked after
   // the dialog has closed.
   QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CFilePropertiesDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shownVersion = dialog->c_file_version->text();
      shownAuthor = dialog->c_author->text();
      dialog->c_title->setText("Office");
      dialog->c_author->setText("Someone else");
      dialog->OnOK();
   });
   main.OnFileProperties();
   EXPECT_EQ(shownVersion, "<Unsaved>");
   EXPECT_EQ(shownAuthor, "Registered");
   MetaGraph& model = *document->graph();
   // Both texts were typed into the dialog, but only the title reaches the model; the author stays
   // "Registered". The edit does not mark the document as modified either.
   EXPECT_EQ(std::string(model.title.c_str()), "Office");
   EXPECT_EQ(std::string(model.author.c_str()), "Registered");
   EXPECT_FALSE(document->isModified());
}

TEST_F(DocumentFilesTest, OpenSaveOpenOfEveryMapKindGivesTheSameFile)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   prompts.fileAnswers = {{copyFixture("office_plan.txt", "office.kvr")}};
   // Each step needs the result of the one before: the drawing gives the grid its extent, the
   // filled grid gives the graph, and the graph is then analysed. Every job is waited for before
   // the next starts.
   document->importFiles();
   ASSERT_TRUE(waitIdle(document));
   ASSERT_TRUE(document->graph()->defineGrid(0.5, Point2f(0, 0)));
   runJob(document, CMSCommunicator::FILLGRID, [](CMSCommunicator& comm) {
      comm.seedPoint = Point2f(1.1, 3.1);
      comm.setOption(0, 0);
   });
   runJob(document, CMSCommunicator::MAKEGRAPH, [](CMSCommunicator&) {});
   main.analysisOptions.outputType = 1;
   runJob(document, CMSCommunicator::ANALYSEGRAPH, [](CMSCommunicator&) {});
   runJob(document, CMSCommunicator::MAKEUSERMAP, [](CMSCommunicator& comm) { comm.name = "Axial"; });
   runJob(document, CMSCommunicator::MAKESEGMENTMAP, [](CMSCommunicator& comm) {
      comm.name = "Segments";
      comm.setOption(1, 0);
      comm.setOption(1, 1);
      comm.setOption(0, 2);
   });
   // The conversion hid the drawing's layer; the data map takes it again.
   document->graph()->setDrawingLayerShown(0, 0, true);
   runJob(document, CMSCommunicator::MAKEGATESMAP, [](CMSCommunicator& comm) {
      comm.name = "Shapes";
      comm.setOption(1, 0);
      comm.setOption(-1, 1);
   });
   EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{});
   MetaGraph& model = *document->graph();
   // The two shape graphs are the axial and the segment map. These counts make sure the saved file
   // holds something of each kind before the round trip relies on it.
   ASSERT_EQ(model.getPointMaps().size(), 1u);
   ASSERT_EQ(model.getShapeGraphs().size(), 2u);
   ASSERT_EQ(model.getDataMaps().size(), 1u);
   ASSERT_EQ(model.getDrawing().size(), 1u);

   const QString first = tempPath("office.graph");
   prompts.fileAnswers = {{first}};
   main.OnFileSave();
   ASSERT_TRUE(QFile::exists(first));
   // With every document closed, the next open has to read from the file and cannot find the model
   // still in memory.
   main.mdiArea()->closeAllSubWindows();
   deliverPosted();
   ASSERT_TRUE(main.documents().empty());

   // Each file opened and saved again gives the same bytes. (The first
   // save differs from the second only where an empty set name reads back
   // as "<unknown>".)
   auto reopenAndSaveAs = [&](const QString& from, const QString& to) {
      main.mdiArea()->closeAllSubWindows();
      deliverPosted();
      ASSERT_TRUE(main.documents().empty());
      prompts.fileAnswers = {{from}};
      main.OnFileOpen();
      QGraphDoc* reopened = main.activeDocument();
      // A failed ASSERT in here ends only the lambda, not the test, so the test checks for the
      // last file itself.
      ASSERT_NE(reopened, nullptr);
      MetaGraph& again = *reopened->graph();
      EXPECT_EQ(again.getPointMaps().size(), 1u);
      EXPECT_EQ(again.getShapeGraphs().size(), 2u);
      EXPECT_EQ(again.getDataMaps().size(), 1u);
      EXPECT_EQ(again.getDrawing().size(), 1u);
      prompts.fileAnswers = {{to}};
      main.OnFileSaveAs();
      EXPECT_EQ(reopened->filePath(), to);
   };
   const QString second = tempPath("again.graph");
   const QString third = tempPath("once-more.graph");
   reopenAndSaveAs(first, second);
   reopenAndSaveAs(second, third);
   // fileBytes gives an empty array for a missing file, so without this check two files that were
   // never written would compare as equal.
   ASSERT_TRUE(QFile::exists(third));
   EXPECT_TRUE(fileBytes(second) == fileBytes(third));
   // The shown prompts are not cleared in this test, so this covers the building, saving and
   // reopening together. File dialogs do not count among the box texts.
   EXPECT_TRUE(prompts.boxTexts().empty());
}
