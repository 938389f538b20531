/*
 * Drives a real table window over a small document with the columns X and Y and checks how it
 * fills, sorts, selects, edits and refuses changes. Most tests build a TableFixture, act on the
 * window's items, header or scroll bar, and then read the model back through the fixture's
 * document. Item column 0 holds the key, so attribute column n sits at item column n + 1. An edit
 * or tick reaches the model before the call returns, but a rebuild after a redraw request comes
 * through the event loop, so those checks poll with waitFor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "dialogs/prompts.h"
#include "plottable_document.h"
#include "views/tableview.h"

namespace {

// n rows with x = i and y = 100 - i.
std::vector<std::pair<float, float>> rows(int n)
{
   std::vector<std::pair<float, float>> values;
   for (int i = 0; i < n; i++) {
      values.emplace_back(static_cast<float>(i), static_cast<float>(100 - i));
   }
   return values;
}

// Owns a document and a table window on it, already shown. Row i has the values x = i and y = 100
// - i, from which the expected texts in the tests are worked out.
struct TableFixture
{
   explicit TableFixture(int n) : data(rows(n))
   {
      window = std::make_unique<tableView>(&data.doc);
      // The unique_ptr owns the window. With this attribute set, a close would delete the window
      // and leave the pointer to delete it a second time.
      window->setAttribute(Qt::WA_DeleteOnClose, false);
      window->resize(400, 300);
      window->show();
      // Delivers the show and layout events, so that the window has its real size and its first
      // rows when a test looks at it.
      QApplication::processEvents();
   }

   // The listed positions that hold a row's items.
   std::vector<int> filledPositions() const
   {
      std::vector<int> filled;
      for (int r = 0; r < window->rowCount(); r++) {
         if (window->item(r, 0)) {
            filled.push_back(r);
         }
      }
      return filled;
   }

   // Gives an empty string for a position that has no items yet, so a polling check can call it in
   // the middle of a rebuild.
   QString cell(int position, const char* column)
   {
      QTableWidgetItem* item = window->item(position, data.column(column) + 1);
      return item ? item->text() : QString();
   }

   // The scroll bar counts rows, not pixels: a value of 50 makes row 50 the first one shown.
   void scrollTo(int position) { window->verticalScrollBar()->setValue(position); }

   // Declared before the window so that it is destroyed after it; the window holds a pointer to
   // this document.
   PlotTableDocument data;
   std::unique_ptr<tableView> window;
};

// The numbers from from up to, but not including, to.
std::vector<int> range(int from, int to)
{
   std::vector<int> v;
   for (int i = from; i < to; i++) {
      v.push_back(i);
   }
   return v;
}

TEST(TableWindow, RowsAreFilledABlockOfFortyAtATime)
{
   TableFixture small(10);
   EXPECT_EQ(small.window->rowCount(), 10);
   EXPECT_EQ(small.filledPositions(), range(0, 10));

   TableFixture large(100);
   // The row count covers the whole table at once, so the scroll bar has its full range while only
   // the first 40 rows hold items.
   EXPECT_EQ(large.window->rowCount(), 100);
   EXPECT_EQ(large.filledPositions(), range(0, 40));
   large.scrollTo(50);
   auto expected = range(0, 40);
   // Filling starts at the first visible row, not at a multiple of 40. A jump to row 50 therefore
   // fills 50 to 89, leaves 40 to 49 empty and keeps the rows filled before.
   for (int r : range(50, 90)) {
      expected.push_back(r);
   }
   EXPECT_EQ(large.filledPositions(), expected);
   EXPECT_EQ(large.window->firstRow(), 50);
   // The last block stops at the last row.
   large.scrollTo(large.window->verticalScrollBar()->maximum());
   EXPECT_NE(large.window->item(99, 0), nullptr);
   EXPECT_EQ(large.window->item(99, 0)->text(), "99");
}

TEST(TableWindow, ShowsTheKeyAndEveryColumnInDisplayOrder)
{
   TableFixture f(5);
   ASSERT_EQ(f.window->columnCount(), 3);
   EXPECT_EQ(f.window->horizontalHeaderItem(0)->text(), "Ref Number");
   EXPECT_EQ(f.window->horizontalHeaderItem(1)->text(), "X");
   EXPECT_EQ(f.window->horizontalHeaderItem(2)->text(), "Y");
   EXPECT_FALSE(f.window->verticalHeader()->isVisible());
   EXPECT_TRUE(f.window->windowTitle().endsWith(":Table View"));
   // "X" is displayed: ascending x is ascending key.
   EXPECT_EQ(f.window->item(0, 0)->text(), "0");
   // Position 4 is key 4, whose y is 100 - 4 = 96.
   EXPECT_EQ(f.cell(4, "Y"), "96");
}

TEST(TableWindow, HeaderClicksSortByTheirColumn)
{
   TableFixture f(5);
   auto keysInOrder = [&] {
      std::vector<QString> keys;
      for (int r = 0; r < f.window->rowCount(); r++) {
         keys.push_back(f.window->item(r, 0) ? f.window->item(r, 0)->text() : QString());
      }
      return keys;
   };
   // Clicks the middle of a header section. The event goes to the header's viewport, which is the
   // widget that receives the mouse in a Qt scroll area.
   auto clickHeader = [&](int section) {
      QHeaderView* header = f.window->horizontalHeader();
      const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
   };
   // y falls as the key rises, so ascending y lists the keys backwards.
   clickHeader(2);
   EXPECT_EQ(f.data.model().getDisplayedAttribute(), f.data.column("Y"));
   EXPECT_EQ(keysInOrder(), (std::vector<QString>{"4", "3", "2", "1", "0"}));
   // The column already displayed: nothing changes.
   f.data.map().attributes.setValue(0, f.data.column("Y"), 0.0f);
   // Row 0 now has y = 0 and would move from last to first if the table were sorted again. The old
   // order shows that the second click did no work.
   clickHeader(2);
   EXPECT_EQ(keysInOrder(), (std::vector<QString>{"4", "3", "2", "1", "0"}));
   // "Ref Number" sorts by the key.
   clickHeader(0);
   EXPECT_EQ(f.data.model().getDisplayedAttribute(), -1);
   EXPECT_EQ(keysInOrder(), (std::vector<QString>{"0", "1", "2", "3", "4"}));
}

TEST(TableWindow, CheckBoxesFollowTheSelection)
{
   TableFixture f(6);
   // Returns the keys of the ticked rows, not their positions. It reads each item without a null
   // check, which holds because six rows fit in the first filled block.
   auto checked = [&] {
      std::vector<int> ticks;
      for (int r = 0; r < f.window->rowCount(); r++) {
         if (f.window->item(r, 0)->checkState() == Qt::Checked) {
            ticks.push_back(f.window->item(r, 0)->text().toInt());
         }
      }
      return ticks;
   };
   EXPECT_TRUE(checked().empty());

   // Ticking a box selects that row alone, replacing the selection.
   f.data.map().selectShapesByKey([] {
      pvector<int> keys;
      keys.push_back(1);
      keys.push_back(2);
      return keys;
   }(), false);
   // The selection was made on the map itself, so the window learns of it only through this
   // request, and the boxes change some time later.
   f.data.doc.requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_GRAPH);
   ASSERT_TRUE(waitFor([&] { return checked() == std::vector<int>{1, 2}; }));
   // Changing the item from code emits the same itemChanged signal as a click on the box. The
   // result is compared without waiting, so the selection must be made inside this call.
   f.window->item(4, 0)->setCheckState(Qt::Checked);
   EXPECT_EQ(f.data.selectedKeys(), std::vector<int>{4});
   EXPECT_EQ(checked(), std::vector<int>{4});

   // Unticking does not deselect: the box is ticked again.
   f.window->item(4, 0)->setCheckState(Qt::Unchecked);
   EXPECT_EQ(f.data.selectedKeys(), std::vector<int>{4});
   EXPECT_EQ(checked(), std::vector<int>{4});
}

TEST(TableWindow, EditsKeepSmallRelativeChangesAndReplaceZero)
{
   struct Case
   {
      float stored;
      const char* typed;
      float expected;
   };
   // The limit is relative. 100.0005 differs from 100 by 5e-6 of its value and is dropped, as is
   // -2.00001 against -2; a stored 0 has no relative change and takes even a tiny number.
   const Case cases[] = {
       {100.0f, "100.0005", 100.0f},
       {100.0f, "150", 150.0f},
       {100.0f, "12abc", 12.0f},
       {0.0f, "0.0000001", 0.0000001f},
       {-2.0f, "-2.00001", -2.0f},
   };
   for (const Case& c : cases) {
      TableFixture f(3);
      ScriptedPrompts answers;
      f.data.table().setValue(1, f.data.column("Y"), c.stored);
      // The value was put straight into the table, so the cells are made again before one of them
      // is edited.
      f.window->loadTable();
      // Takes any redraw already pending for the table, so that the waits below concern the edit.
      f.data.doc.takeRedrawLevel(QGraphDoc::VIEW_TABLE);
      f.window->item(1, f.data.column("Y") + 1)->setText(c.typed);
      EXPECT_FLOAT_EQ(f.data.table().getValue(1, f.data.column("Y")), c.expected) << c.typed;
      // The window is built again and the views redraw either way.
      EXPECT_TRUE(waitFor([&] { return f.cell(1, "Y") == QString("%1").arg(double(c.expected), 0, 'g', -1); }))
          << c.typed << " shows " << f.cell(1, "Y").toStdString();
      EXPECT_TRUE(waitFor([&] { return f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_TABLE) == 0; }));
      EXPECT_TRUE(answers.boxTexts().empty());
   }
   TableFixture f(3);
   // The stored x of row 0 is 0, so the typed 7 is a real change and marks the document as
   // modified.
   f.window->item(0, f.data.column("X") + 1)->setText("7");
   EXPECT_TRUE(f.data.doc.isModified());
}

TEST(TableWindow, LockedCellsAndTextThatIsNotANumberAreRefused)
{
   TableFixture f(3);
   ScriptedPrompts answers;
   f.data.table().getColumn(f.data.column("X")).locked = true;
   // Whether an item is editable is decided when it is made, so the lock shows only after the
   // table is loaded again.
   f.window->loadTable();
   QTableWidgetItem* locked = f.window->item(1, f.data.column("X") + 1);
   QTableWidgetItem* open = f.window->item(1, f.data.column("Y") + 1);
   EXPECT_FALSE(locked->flags() & Qt::ItemIsEditable);
   EXPECT_TRUE(open->flags() & Qt::ItemIsEditable);
   EXPECT_FALSE(f.window->item(1, 0)->flags() & Qt::ItemIsEditable);

   // No trigger opens an editor on a locked cell.
   f.window->setCurrentItem(locked);
   f.window->editItem(locked);
   QTest::keyClick(f.window->viewport(), Qt::Key_F2);
   // Qt places cell editors as children of the viewport, so an opened one would be found here.
   for (QLineEdit* editor : f.window->viewport()->findChildren<QLineEdit*>()) {
      EXPECT_FALSE(editor->isVisible());
   }
   // A double click says why.
   const QPoint centre = f.window->visualItemRect(locked).center();
   // A real double click starts with a single click, so both are sent in that order.
   QTest::mouseClick(f.window->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
   QTest::mouseDClick(f.window->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
   ASSERT_FALSE(answers.boxTexts().empty());
   EXPECT_EQ(answers.boxTexts().back(), "This column is locked and cannot be edited");
   // A change that reaches a locked cell anyway is refused.
   locked->setText("5");
   EXPECT_EQ(answers.boxTexts().back(), "This column is locked and cannot be edited");
   EXPECT_EQ(f.data.table().getValue(1, f.data.column("X")), 1.0f);

   for (const char* text : {"nan", "NaN", "inf", "-inf", "abc", "1e40"}) {
      // Fetched again on each turn, since an item pointer does not survive a rebuild of the cells.
      open = f.window->item(1, f.data.column("Y") + 1);
      ASSERT_NE(open, nullptr);
      open->setText(text);
      EXPECT_EQ(answers.boxTexts().back(), "Cannot convert text to number") << text;
      EXPECT_EQ(f.data.table().getValue(1, f.data.column("Y")), 99.0f) << text;
      EXPECT_FALSE(f.data.doc.isModified()) << text;
   }
   EXPECT_EQ(answers.shown.back().title, "Warning");
}

TEST(TableWindow, ChangesNothingWhileTheDocumentIsBusy)
{
   TableFixture f(5);
   ScriptedPrompts answers;
   {
      // The document counts as busy until the end of this block. Each of the three actions inside
      // must be refused with a message of its own.
      BusyDocument busy(f.data.doc);
      f.window->item(2, 0)->setCheckState(Qt::Checked);
      f.window->item(2, f.data.column("Y") + 1)->setText("5");
      f.window->colum_Sort(2);
      QApplication::processEvents();
   }
   EXPECT_TRUE(f.data.selectedKeys().empty());
   EXPECT_EQ(f.data.table().getValue(2, f.data.column("Y")), 98.0f);
   EXPECT_EQ(f.data.model().getDisplayedAttribute(), f.data.column("X"));
   ASSERT_EQ(answers.boxTexts().size(), 3u);
   for (const QString& text : answers.boxTexts()) {
      EXPECT_EQ(text, "Please wait, another process is running");
   }
   // Once the job is over the cells are made again from the model.
   f.data.doc.requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
   // The refused cell may still show the typed 5, so the wait is for the model's 98 to come back.
   ASSERT_TRUE(waitFor([&] { return f.cell(2, "Y") == "98"; }));
   EXPECT_EQ(f.window->item(2, 0)->checkState(), Qt::Unchecked);
}

TEST(TableWindow, ClosingWhileAJobRunsIsRefused)
{
   TableFixture f(3);
   ScriptedPrompts answers;
   {
      BusyDocument busy(f.data.doc);
      EXPECT_FALSE(f.window->close());
   }
   // The refused close must also leave the window registered as the document's table view.
   EXPECT_EQ(f.data.doc.view(QGraphDoc::VIEW_TABLE), f.window.get());
   ASSERT_EQ(answers.boxTexts().size(), 1u);
   EXPECT_EQ(answers.boxTexts()[0], "Quelvanor is processing, please kill the process to continue");
}

TEST(TableWindow, IsBuiltAgainWhenAJobChangedTheTable)
{
   TableFixture f(4);
   {
      // The job's own redraw request comes while it still runs; nothing
      // is read until it is over, and nothing more is asked then.
      BusyDocument busy(f.data.doc);
      f.data.table().insertColumn("Area");
      for (int row = 0; row < 4; row++) {
         f.data.table().setValue(row, f.data.column("Area"), 2.5f * static_cast<float>(row));
      }
      f.data.doc.setAllViewsChanged();
      f.data.doc.requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
      QApplication::processEvents();
      EXPECT_EQ(f.window->columnCount(), 3);
   }
   ASSERT_TRUE(waitFor([&] { return f.window->columnCount() == 4; }));
   // The new column was added last but is listed first, ahead of X and Y, so its section is 1.
   EXPECT_EQ(f.window->horizontalHeaderItem(1)->text(), "Area");
   EXPECT_EQ(f.cell(3, "Area"), "7.5");
}

} // namespace

TEST(TableWindow, HeadersShowWholeColumnNamesWithTheNameAsToolTip)
{
   // Names alike up to their last word, as the visibility measures are.
   const std::vector<QString> names = {"Visual Integration [HH]", "Visual Integration [P-value]",
                                       "Visual Integration [Tekl]", "Through Vision"};
   PlotTableDocument data(rows(5));
   for (const QString& name : names) {
      data.table().insertColumn(pstring(name.toLatin1().constData()));
   }
   // Declared after the data and so destroyed before it. It lives on the stack, where a delete on
   // close would be an error.
   tableView window(&data.doc);
   window.setAttribute(Qt::WA_DeleteOnClose, false);
   window.resize(900, 300);
   window.show();
   QApplication::processEvents();

   QHeaderView* header = window.horizontalHeader();
   const QFontMetrics metrics(header->font());
   ASSERT_EQ(window.columnCount(), data.table().getColumnCount() + 1);
   for (int section = 0; section < window.columnCount(); section++) {
      const QString name = window.horizontalHeaderItem(section)->text();
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(window.horizontalHeaderItem(section)->toolTip(), name);
      // Strictly wider than the text, so that some room is left around the name.
      EXPECT_GT(header->sectionSize(section), metrics.horizontalAdvance(name));
   }
   for (const QString& name : names) {
      // Looked up by name because the order of insertion is not the order of the columns.
      const int section = data.table().getColumnIndex(pstring(name.toLatin1().constData())) + 1;
      EXPECT_EQ(window.horizontalHeaderItem(section)->text(), name);
   }
   QDir().mkpath(QV_ARTEFACT_DIR);
   window.grab().save(QString(QV_ARTEFACT_DIR) + "/table_headers.png");
}
