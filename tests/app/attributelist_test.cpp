/*
 * Checks that the main window's attribute list highlights the column that the map displays,
 * whichever way that column was changed. One document with a data map serves a table of steps:
 * clicks in the table header, a row chosen in the list, and a removed column. The steps run in
 * order on the same model, and after each one the posted notices are delivered before model and
 * list are compared.
 */
#include <functional>
#include <vector>

#include <QHeaderView>
#include <QListWidget>
#include <QTest>

#include "apptest.h"
#include "app/graphdoc.h"
#include "app/qmyevent.h"
#include "document/metagraph.h"
#include "menus_documents.h"
#include "views/mapview.h"
#include "views/tableview.h"

using AttributeListTest = ShellTest;

TEST_F(AttributeListTest, TheHighlightFollowsTheDisplayedColumnWhereverItChanges)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   MetaGraph& model = document->modelForJob();
   addLayeredDataMap(model, "Rooms");
   postNotice(document, QmyEvent::MAPS_CHANGED);
   deliverPosted();
   main.OnViewTable();
   deliverPosted();
   auto* table = qobject_cast<tableView*>(document->view(QGraphDoc::VIEW_TABLE));
   ASSERT_NE(table, nullptr);
   QListWidget* list = main.attributeList;
   // "Ref Number", then "Area", "Depth" and "Gate".
   ASSERT_EQ(list->count(), 4);

   // Clicks the middle of a header section. The position is in viewport coordinates, so the event
   // goes to the header's viewport and not to the header itself.
   auto clickHeader = [table](int section) {
      QHeaderView* header = table->horizontalHeader();
      const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
   };
   struct Step
   {
      const char* how;
      std::function<void()> change;
      int displayedColumn;
   };
   const std::vector<Step> steps = {
      {"table header of Gate", [&] { clickHeader(3); }, 2},
      {"table header of Area", [&] { clickHeader(1); }, 0},
      {"the list's own row of Depth", [&] { list->setCurrentRow(2); }, 1},
      {"table header of Ref Number", [&] { clickHeader(0); }, -1},
      {"the displayed column removed", [&] {
          // Depth is displayed first, so the removal takes it and the display must fall back to
          // Area, column 0.
          clickHeader(2);
          deliverPosted();
          prompts.buttonAnswers = {QMessageBox::Yes};
          main.OnRemoveColumn();
       }, 0},
   };
   for (const Step& step : steps) {
      SCOPED_TRACE(step.how);
      step.change();
      deliverPosted();
      EXPECT_EQ(model.getDisplayedAttribute(), step.displayedColumn);
      ASSERT_GE(list->currentRow(), 0);
      // "Ref Number" fills row 0 but counts as column -1, so rows run one ahead: Gate is column 2
      // and row 3.
      EXPECT_EQ(list->currentRow(), step.displayedColumn + 1);
      EXPECT_TRUE(list->currentItem()->isSelected());
   }
}
