/*
 * Asks a document to export the map in front and checks what the user would meet: the filter and
 * proposed name of the file dialog, the message boxes, and the file left on disk or not. The
 * fixture scripts the dialog's answer, runs the export and hands back the box texts, where an
 * empty list means that nothing was refused. What may be written depends on the state of the map,
 * so the tests first import, lay a grid, fill it or make the graph. Imports and exports share one
 * record of prompts, which is cleared after an import so that only the export is judged.
 */
#include <QDir>
#include <QFile>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"


class ExportTest : public ShellTest
{
protected:
   // A new document holding the data map "meeting rooms" read from a table.
   QGraphDoc* documentWithDataMap()
   {
      QGraphDoc* document = newDocument()->document();
      prompts.fileAnswers = {{writeFile("meeting rooms.csv", "x,y,area\n1,2,3\n4,5,6\n")}};
      document->importFiles();
      deliverPosted();
      EXPECT_EQ(document->graph()->getDataMaps().size(), 1u);
      // Forgets the import's own prompts and its change to the document, so that a test sees only
      // what the export does to either.
      prompts.shown.clear();
      document->setModified(false);
      return document;
   }

   // The export asked for `chosen`; the boxes it showed.
   std::vector<QString> exportAs(QGraphDoc* document, const QString& chosen)
   {
      prompts.shown.clear();
      // Assigned and not appended, so an answer left over from an earlier step cannot be taken for
      // this one. The file dialog adds to prompts.count() but not to the box texts returned.
      prompts.fileAnswers = {{chosen}};
      document->exportDisplayedMap();
      return prompts.boxTexts();
   }
};

TEST_F(ExportTest, NothingToExportIsSaidBeforeAnyDialog)
{
   window();
   QGraphDoc* document = newDocument()->document();
   document->exportDisplayedMap();
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Sorry, cannot export as there is no data to export"});
   EXPECT_EQ(prompts.lastBox()->title, "Notice");
   // The box is the only prompt, which shows that no file dialog was opened.
   EXPECT_EQ(prompts.count(), 1u);
}

TEST_F(ExportTest, ADataMapProposesItsNameAndOffersEveryFormat)
{
   window();
   QGraphDoc* document = documentWithDataMap();
   // The only answer scripted so far was the import's, so this dialog gets no file name.
   document->exportDisplayedMap();
   ASSERT_EQ(prompts.count(), 1u);
   EXPECT_EQ(prompts.shown[0].text, "Save Output As");
   EXPECT_EQ(prompts.shown[0].filter,
             "Tab-delimited text file (*.txt)\nComma separated values file (*.csv)\nGraph file "
             "(*.graph)\nMapInfo file (*.mif)\nPajek (*.net)\nAll files (*.*)");
   // Proposed names join their parts with an underscore, so this would find a file written under
   // the proposal. The imported "meeting rooms.csv" has none and does not match.
   EXPECT_TRUE(QDir(tempPath("")).entryList({"*_*"}, QDir::Files).isEmpty());
}

TEST_F(ExportTest, EachExtensionWritesItsFormOrRefusesLeavingTheDiskAlone)
{
   window();
   QGraphDoc* document = documentWithDataMap();
   const QString pajek = "Sorry, Quelvanor can only export VGA graphs or shape graphs to Pajek .net files";
   struct Case
   {
      QString name;
      std::vector<QString> boxes;
      bool written;
      QByteArray starts;
   };
   // One document goes through all the cases in turn, so a refusal must not spoil the next export.
   // A name without an extension gets the tab-delimited form, and the empty start of the refused
   // case is never compared.
   const std::vector<Case> cases = {
      {"rooms.txt", {}, true, "Ref\t"},
      {"rooms.csv", {}, true, "Ref,"},
      {"rooms", {}, true, "Ref\t"},
      {"rooms.net", {pajek}, false, ""},
      {"rooms.graph", {}, true, "grf"},
   };
   for (const Case& c : cases) {
      const QString path = tempPath(c.name);
      EXPECT_EQ(exportAs(document, path), c.boxes) << c.name.toStdString();
      EXPECT_EQ(QFile::exists(path), c.written) << c.name.toStdString();
      if (c.written) {
         EXPECT_TRUE(fileBytes(path).startsWith(c.starts)) << c.name.toStdString();
      }
   }
   // The .graph case matters most here, since it writes the same kind of file as saving does.
   EXPECT_FALSE(document->isModified()) << "an export does not change the document";
   EXPECT_EQ(document->graph()->m_fileVersion, -1) << "nor its file version";
}

TEST_F(ExportTest, AMapInfoExportChecksItsTableFileFirst)
{
   window();
   QGraphDoc* document = documentWithDataMap();
   // A folder where the table file would go: it cannot be written.
   ASSERT_TRUE(QDir().mkpath(tempPath("blocked.mid")));
   EXPECT_EQ(exportAs(document, tempPath("blocked.mif")),
             std::vector<QString>{"Sorry, unable to open associated .mid file for export"});
   // The refusal has to come before the .mif file is created, or half of the pair would be left
   // behind.
   EXPECT_FALSE(QFile::exists(tempPath("blocked.mif")));

   // The same document then exports under a free name, which shows that the refusal came from the
   // blocked file and not from the map.
   EXPECT_TRUE(exportAs(document, tempPath("rooms.mif")).empty());
   EXPECT_TRUE(fileBytes(tempPath("rooms.mif")).startsWith("Version"));
   EXPECT_FALSE(fileBytes(tempPath("rooms.mid")).isEmpty());
}

TEST_F(ExportTest, AnExistingFileIsKeptWhenTheExportIsRefused)
{
   window();
   QGraphDoc* document = documentWithDataMap();
   const QString path = writeFile("keep.net", "*Vertices 1\n1 \"a\"\n");
   EXPECT_EQ(exportAs(document, path).size(), 1u);
   // The whole content is compared, because a file opened for writing and then abandoned would
   // still exist, but empty.
   EXPECT_EQ(fileBytes(path), QByteArray("*Vertices 1\n1 \"a\"\n"));
}

TEST_F(ExportTest, AnUnprocessedPointMapOffersOnlyTextAsPoints)
{
   window();
   QGraphDoc* document = newDocument()->document();
   prompts.fileAnswers = {{copyFixture("office_plan.txt", "office.kvr")}};
   document->importFiles();
   ASSERT_TRUE(waitIdle(document));
   // The grid is laid but neither filled nor made into a graph, which is what leaves the point map
   // unprocessed.
   ASSERT_TRUE(document->graph()->defineGrid(0.5, Point2f(0, 0)));
   prompts.shown.clear();
   document->exportDisplayedMap();
   ASSERT_EQ(prompts.count(), 1u);
   EXPECT_EQ(prompts.shown[0].filter, "Tab-delimited text file (*.txt)\nAll files (*.*)");
   // The filter offers only text, but a typed name can carry any extension, so the refusal must
   // also work after the dialog.
   EXPECT_EQ(exportAs(document, tempPath("grid.net")),
             std::vector<QString>{
                "Sorry, Quelvanor can only export VGA graphs or shape graphs to Pajek .net files"});
   EXPECT_EQ(exportAs(document, tempPath("grid.mif")),
             std::vector<QString>{"Sorry, Quelvanor currently only supports exporting VGA, axial "
                                  "and shape data to MapInfo tables"});
   EXPECT_EQ(exportAs(document, tempPath("grid.graph")),
             std::vector<QString>{"Sorry, Quelvanor only supports exporting VGA, axial and shape "
                                  "data to graph files"});
   // Must stand before the text export, which writes a file that this pattern would find.
   EXPECT_TRUE(QDir(tempPath("")).entryList({"grid*"}, QDir::Files).isEmpty());
   EXPECT_TRUE(exportAs(document, tempPath("grid.txt")).empty());
   EXPECT_TRUE(QFile::exists(tempPath("grid.txt")));
}

TEST_F(ExportTest, TheProposedNameFollowsTheMapInFrontAndTheLinkMode)
{
   window();
   QQuelvaneView* view = newDocument();
   QGraphDoc* document = view->document();
   const QString title = document->title();
   prompts.fileAnswers = {{copyFixture("office_plan.txt", "office.kvr")}};
   document->importFiles();
   ASSERT_TRUE(waitIdle(document));
   ASSERT_TRUE(document->graph()->defineGrid(0.5, Point2f(0, 0)));
   // Runs an export without scripting a file name and returns the name the dialog proposed, or a
   // marker when there was not exactly one prompt. The record is kept, so the filter checks that
   // follow read this same dialog.
   auto proposed = [&] {
      prompts.shown.clear();
      document->exportDisplayedMap();
      return prompts.count() == 1 ? prompts.shown[0].proposal : QString("(no dialog)");
   };
   const QString textOnly = "Tab-delimited text file (*.txt)\nAll files (*.*)";

   // A document never saved proposes its title, without a directory.
   EXPECT_EQ(proposed(), title + "_points");
   EXPECT_EQ(prompts.shown[0].filter, textOnly);

   // The order is fixed: the graph is made from the filled cells, and only a processed map changes
   // the proposal from "_points" to "_vga".
   runJob(document, CMSCommunicator::FILLGRID, [](CMSCommunicator& comm) {
      comm.seedPoint = Point2f(1.1, 3.1);
      comm.setOption(0, 0);
   });
   runJob(document, CMSCommunicator::MAKEGRAPH);
   ASSERT_TRUE(document->graph()->isDisplayedPointMapProcessed());
   EXPECT_EQ(proposed(), title + "_vga");
   EXPECT_NE(prompts.shown[0].filter, textOnly);
   EXPECT_TRUE(exportAs(document, tempPath("graph.net")).empty());
   EXPECT_TRUE(fileBytes(tempPath("graph.net")).startsWith("*Vertices "));

   // Showing links: the merge lines, as text only.
   view->OnModeJoin();
   ASSERT_TRUE(view->showingLinks());
   EXPECT_EQ(proposed(), title + "_merge_lines");
   EXPECT_EQ(prompts.shown[0].filter, textOnly);
   const QString pajek =
      "Sorry, Quelvanor can only export VGA graphs or shape graphs to Pajek .net files";
   // The same graph went to graph.net without complaint above, so it is the link mode that causes
   // the refusal, not the map.
   EXPECT_EQ(exportAs(document, tempPath("links.net")), std::vector<QString>{pajek});
   EXPECT_FALSE(QFile::exists(tempPath("links.net")));
   EXPECT_TRUE(exportAs(document, tempPath("links.txt")).empty());
   EXPECT_TRUE(fileBytes(tempPath("links.txt")).startsWith("x1\ty1\tx2\ty2\n"));

   // Saved under a name, the proposal starts with its folder and base name.
   prompts.fileAnswers = {{tempPath("office.graph")}};
   // After the save the proposal is built from the path: "office.graph" loses its extension and
   // gains "_merge_lines", as links are still showing.
   ASSERT_TRUE(document->save());
   EXPECT_EQ(proposed(), tempPath("office_merge_lines"));
}
