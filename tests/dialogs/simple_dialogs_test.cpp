/*
 * Drives each small dialog as a user would, with key presses and button clicks, and compares what
 * it shows and what it leaves in its public fields. Most tests fill the input fields first, then
 * give execWith a callback that acts while the dialog is open; the result is 1 after OK and 0
 * after Cancel, and the replace prompt adds 2. Where only the opening state matters, showNow is
 * enough. The insert column tests also share the formula remembered in a HostWindow, which is
 * created before the dialogs that use it.
 */
#include <cmath>

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "dialogs/aboutdlg.h"
#include "dialogs/dialoghost.h"
#include "dialogs/filepropertiesdlg.h"
#include "dialogs/insertcolumndlg.h"
#include "dialogs/isovistpathdlg.h"
#include "dialogs/layerchooserdlg.h"
#include "dialogs/promptreplace.h"
#include "dialogs/pushdialog.h"
#include "dialogs/quelvaneoptionsdlg.h"
#include "dialogs/renameobjectdlg.h"
#include "dialogtest.h"
#include "maps/attributetable.h"

namespace {

// Asks the index first, because an editable combo box can show text in its edit line while no
// entry is chosen. With the index at -1 the answer is an empty text.
QString selectedText(QComboBox* combo)
{
   return combo->currentIndex() < 0 ? QString() : combo->currentText();
}

}  // namespace

// Counts on the box opening at entry 0, so the number of Down presses is also the index expected:
// two presses reach the half isovist, with fovIndex 2 and fov M_PI.
TEST(IsovistPathDlg, EachEntryGivesItsFieldOfView)
{
   struct Case
   {
      int downs;
      const char* entry;
      double fov;
   };
   const Case cases[] = {
       {0, "Quarter isovist (90 degrees)", M_PI / 2},
       {1, "Third isovist (120 degrees)", 2 * M_PI / 3},
       {2, "Half isovist (180 degrees)", M_PI},
       {3, "Full isovist (360 degrees)", 2 * M_PI},
   };
   for (const Case& c : cases) {
      CIsovistPathDlg dialog;
      EXPECT_EQ(dialog.windowTitle(), "Isovist Options");
      const int result = execWith(dialog, [&] {
         for (int i = 0; i < c.downs; i++) {
            QTest::keyClick(dialog.c_fov_selection, Qt::Key_Down);
         }
         EXPECT_EQ(dialog.c_fov_selection->currentText(), c.entry);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.fovIndex, c.downs);
      // Allows a few units in the last place, as 2 * M_PI / 3 may round differently when it is
      // computed in another order.
      EXPECT_DOUBLE_EQ(dialog.fov, c.fov) << c.entry;
   }
}

TEST(IsovistPathDlg, OpensOnTheRememberedEntry)
{
   CIsovistPathDlg dialog;
   // fovIndex is input as well as result: set before the dialog is shown, it picks the entry the
   // box opens on.
   dialog.fovIndex = 2;
   showNow(dialog);
   EXPECT_EQ(dialog.c_fov_selection->currentIndex(), 2);
}

TEST(AboutDlg, ShowsTheProgramsOwnTextsAndOkReturnsOne)
{
   CAboutDlg dialog;
   EXPECT_EQ(dialog.windowTitle(), "About Quelvanor");
   EXPECT_EQ(dialog.label->text(), "Quelvanor");
   EXPECT_EQ(dialog.c_version_info->text(), "Version 0.5b");
   EXPECT_FALSE(dialog.label_2->text().isEmpty());
   EXPECT_TRUE(dialog.c_agreement->isReadOnly());
   // findChild searches by object name and gives null when no push button below the dialog has
   // that name, so this holds the dialog to having no Cancel.
   EXPECT_EQ(dialog.findChild<QPushButton*>("c_cancel"), nullptr);
   EXPECT_EQ(execWith(dialog, [&] { clickButton(dialog.c_ok); }), 1);
}

TEST(QuelvaneOptionsDlg, OpensWithTheFlagAsItIsAndOkWithoutAChangeKeepsIt)
{
   struct Case
   {
      bool flag;
      bool click;
      bool stored;
   };
   // The stored value differs from the starting flag just when the box was clicked: true with a
   // click gives false, true without one stays true. The four rows cover both flags with and
   // without a click.
   const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, true}};
   for (const Case& c : cases) {
      CQuelvaneOptionsDlg dialog(c.flag);
      EXPECT_EQ(dialog.windowTitle(), "Quelvanor Options");
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_show_simple_version->isChecked(), c.flag);
         EXPECT_FALSE(dialog.c_show_research_toolbar->isChecked());
         if (c.click) {
            toggle(dialog.c_show_simple_version);
         }
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.simpleVersion, c.stored) << c.flag << " " << c.click;
   }
}

TEST(FilePropertiesDlg, ANeverSavedDocumentShowsUnsaved)
{
   EXPECT_EQ(CFilePropertiesDlg::fileVersionText(-1), "<Unsaved>");
   EXPECT_EQ(CFilePropertiesDlg::fileVersionText(440), "440");

   CFilePropertiesDlg dialog;
   dialog.fileVersion = CFilePropertiesDlg::fileVersionText(-1);
   showNow(dialog);
   EXPECT_EQ(dialog.c_file_version->text(), "<Unsaved>");
}

TEST(FilePropertiesDlg, TitleLocationAndDescriptionAreEditedTheRestOnlyShown)
{
   CFilePropertiesDlg dialog;
   EXPECT_EQ(dialog.windowTitle(), "Graph File Properties");
   dialog.title = "Old title";
   dialog.author = "A. Surveyor";
   dialog.organization = "Survey office";
   dialog.createDate = "Sat Dec 26 2026";
   dialog.createProgram = "Quelvanor 0.5b";
   dialog.fileVersion = "440";
   const int result = execWith(dialog, [&] {
      for (QLineEdit* fixed : {dialog.c_author, dialog.c_organization, dialog.c_create_date,
                               dialog.c_create_program, dialog.c_file_version}) {
         EXPECT_TRUE(fixed->isReadOnly()) << fixed->objectName().toStdString();
      }
      // The keys go straight to the widget, so the unchanged text shows that the field refuses
      // input, not that the focus was elsewhere.
      QTest::keyClicks(dialog.c_author, "x");
      EXPECT_EQ(dialog.c_author->text(), "A. Surveyor");
      typeInto(dialog.c_title, "New title");
      typeInto(dialog.c_location, "Town hall");
      QTest::keyClicks(dialog.c_description, "First floor");
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(result, 1);
   EXPECT_EQ(dialog.title, "New title");
   EXPECT_EQ(dialog.location, "Town hall");
   EXPECT_EQ(dialog.description, "First floor");
   EXPECT_EQ(dialog.author, "A. Surveyor");
   EXPECT_EQ(dialog.fileVersion, "440");
}

TEST(InsertColumnDlg, AQueryInAnotherDocumentStartsWithTheLastFormulaEntered)
{
   // Nothing hands the host to the dialogs, yet OK writes its formulaText and the next dialog
   // reads it, so it has to outlive both.
   HostWindow host;
   AttributeTable first("first");
   const int depth = first.insertColumn("Depth");
   AttributeTable second("second");
   second.insertColumn("Choice");

   CInsertColumnDlg update(&first, depth);
   EXPECT_EQ(execWith(update,
                      [&] {
                         QTest::keyClicks(update.c_formula, "value(\"Depth\") + 1");
                         clickButton(update.c_ok);
                      }),
             1);
   EXPECT_STREQ(update.formula.c_str(), "value(\"Depth\") + 1");
   EXPECT_EQ(host.formulaText, "value(\"Depth\") + 1");

   // A column of -1 turns the dialog into a query. The formula is already there after
   // construction, before showNow, and it names Depth although no such column was added to this
   // table: the remembered text is carried over as it stands.
   CInsertColumnDlg query(&second, -1);
   EXPECT_STREQ(query.formula.c_str(), "value(\"Depth\") + 1");
   showNow(query);
   EXPECT_EQ(query.c_formula->toPlainText(), "value(\"Depth\") + 1");
   EXPECT_EQ(query.windowTitle(), "Make selection");
   EXPECT_EQ(query.c_formula_desc->text(), "Query");
   EXPECT_EQ(query.c_selection_desc->text(), "Apply query to selected objects only");
}

TEST(InsertColumnDlg, AColumnStartsFromItsOwnStoredFormula)
{
   HostWindow host;
   // Must not show up in either case below: a column with an empty formula opens on empty text,
   // not on the remembered one.
   host.formulaText = "remembered";
   AttributeTable table("map");
   const int area = table.insertColumn("Area");
   const int depth = table.insertColumn("Depth");
   table.getColumn(depth).formula = "value(\"Area\") / 2";

   struct Case
   {
      int column;
      const char* formula;
      const char* title;
   };
   const Case cases[] = {
       {depth, "value(\"Area\") / 2", "Replace values for Depth"},
       {area, "", "Replace values for Area"},
   };
   for (const Case& c : cases) {
      CInsertColumnDlg dialog(&table, c.column);
      showNow(dialog);
      EXPECT_EQ(dialog.c_formula->toPlainText(), c.formula);
      EXPECT_EQ(dialog.windowTitle(), c.title);
      EXPECT_EQ(dialog.c_formula_desc->text(), "Formula");
      EXPECT_EQ(dialog.c_selection_desc->text(), "Apply formula to selected objects only");
      // Three names for two inserted columns, as Ref Number leads the list. The assert stops the
      // test here if the count is wrong, since item(0) of an empty list is null.
      ASSERT_EQ(dialog.c_column_names->count(), 3);
      EXPECT_EQ(dialog.c_column_names->item(0)->text(), "Ref Number");
      EXPECT_EQ(dialog.c_column_names->currentRow(), -1);
   }
}

TEST(InsertColumnDlg, UseAttributeInsertsTheValueCallAtTheCursor)
{
   AttributeTable table("map");
   table.insertColumn("Depth");
   CInsertColumnDlg dialog(&table, -1);
   showNow(dialog);
   clickButton(dialog.c_use_column);
   EXPECT_EQ(dialog.c_formula->toPlainText(), "") << "no row chosen: nothing inserted";

   // Typing leaves the cursor at the end, so the inserted call lands behind "x = ".
   QTest::keyClicks(dialog.c_formula, "x = ");
   dialog.c_column_names->setCurrentRow(0);
   clickButton(dialog.c_use_column);
   EXPECT_EQ(dialog.c_formula->toPlainText(), "x = value(\"Ref Number\")");
   // A widget has focus only in the active window, and the platform may not activate this one; the
   // check then passes without telling anything about the focus.
   EXPECT_TRUE(dialog.c_formula->hasFocus() || !dialog.isActiveWindow());

   // The cursor now stands behind the first call, and the second one is joined to it with no
   // separator; adding an operator is up to the user.
   dialog.c_column_names->setCurrentRow(1);
   clickButton(dialog.c_use_column);
   EXPECT_EQ(dialog.c_formula->toPlainText(), "x = value(\"Ref Number\")value(\"Depth\")");
}

TEST(InsertColumnDlg, CancelLeavesTheRememberedFormula)
{
   HostWindow host;
   host.formulaText = "kept";
   CInsertColumnDlg dialog(nullptr, -1);
   EXPECT_EQ(execWith(dialog,
                      [&] {
                         QTest::keyClicks(dialog.c_formula, " and more");
                         clickButton(dialog.c_cancel);
                      }),
             0);
   EXPECT_EQ(host.formulaText, "kept");
}

TEST(InsertColumnDlg, SelectionOnlyIsReadAtOk)
{
   CInsertColumnDlg dialog(nullptr, -1);
   // Sets the opposite of what is expected at the end, so the false below can only come from the
   // box being read when OK is pressed.
   dialog.selectionOnly = true;
   EXPECT_EQ(execWith(dialog,
                      [&] {
                         EXPECT_TRUE(dialog.c_selection_desc->isChecked());
                         toggle(dialog.c_selection_desc);
                         clickButton(dialog.c_ok);
                      }),
             1);
   EXPECT_FALSE(dialog.selectionOnly);
}

TEST(RenameObjectDlg, TheModeFollowsTheNameAtEveryShowing)
{
   struct Case
   {
      const char* kind;
      const char* name;
      const char* title;
      const char* prompt;
      const char* text;
   };
   // An empty name selects the "new" wording and a given name the "rename" wording; the kind goes
   // into the title, the prompt and the offered text.
   const Case cases[] = {
       {"Column", "", "New Column", "New column name:", "<New Column>"},
       {"Column", "Depth", "Rename Column", "Rename column to:", "Depth"},
       {"Layer", "", "New Layer", "New layer name:", "<New Layer>"},
   };
   for (const Case& c : cases) {
      CRenameObjectDlg dialog(c.kind, c.name);
      const int result = execWith(dialog, [&] { clickButton(dialog.c_ok); });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.windowTitle(), c.title);
      EXPECT_EQ(dialog.c_prompt->text(), c.prompt);
      EXPECT_EQ(dialog.promptText, c.prompt);
      EXPECT_EQ(dialog.newName, c.text) << "accepting the offered text returns it";
   }
}

TEST(RenameObjectDlg, ShownAgainAfterARefusedNameItOffersToRenameThatName)
{
   // The same dialog object is run twice. The first OK leaves newName at "Depth", so the mode
   // cannot be fixed at construction: the second run has to pick the rename wording from the name
   // it now holds.
   CRenameObjectDlg dialog("Column", "");
   EXPECT_EQ(execWith(dialog,
                      [&] {
                         typeInto(dialog.c_object_name, "Depth");
                         clickButton(dialog.c_ok);
                      }),
             1);
   EXPECT_EQ(dialog.newName, "Depth");
   EXPECT_EQ(execWith(dialog,
                      [&] {
                         EXPECT_EQ(dialog.windowTitle(), "Rename Column");
                         EXPECT_EQ(dialog.c_object_name->text(), "Depth");
                         clickButton(dialog.c_cancel);
                      }),
             0);
}

TEST(LayerChooserDlg, OpensOnTheFirstEntryAndReturnsTheChosenOne)
{
   pqvector<pstring> names;
   // The names are not in alphabetical order, so the checks also show that the box keeps the order
   // given: index 2 is bus stops, which sorting would put first.
   for (const char* name : {"Data Maps: gates", "Data Maps: shops", "Data Maps: bus stops"}) {
      names.push_back(pstring(name));
   }
   struct Case
   {
      int downs;
      int chosen;
   };
   for (const Case& c : {Case{0, 0}, Case{2, 2}}) {
      CLayerChooserDlg dialog(names);
      dialog.message = "Please select source layer for unlink points";
      EXPECT_EQ(dialog.windowTitle(), "Choose Layer");
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_text->text(), "Please select source layer for unlink points");
         EXPECT_EQ(dialog.c_layer_selector->currentText(), "Data Maps: gates");
         for (int i = 0; i < c.downs; i++) {
            QTest::keyClick(dialog.c_layer_selector, Qt::Key_Down);
         }
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.layerIndex, c.chosen);
   }
}

TEST(PushDialog, OpensWithNoDestinationAndMaximumAndRemembersNothing)
{
   pqmap<IntPair, pstring> maps;
   // The keys go in out of order. Sorted, they are (2,0), (2,1), (32,0), so gates comes first,
   // shops has index 1 and axial index 2.
   maps.insert_sorted(IntPair(32, 0), pstring("Shape Graphs: axial"), 0);
   maps.insert_sorted(IntPair(2, 1), pstring("Data Maps: shops"), 0);
   maps.insert_sorted(IntPair(2, 0), pstring("Data Maps: gates"), 0);

   // The first round leaves entry 1, function 2 and a ticked box behind; the second dialog has to
   // open with the defaults again all the same.
   for (int round = 0; round < 2; round++) {
      CPushDialog dialog(maps);
      dialog.originLayer = "Visibility Graphs: ground";
      dialog.originAttribute = "Connectivity";
      EXPECT_EQ(dialog.windowTitle(), "Push Values to Map");
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_layer_selector->currentIndex(), -1) << "round " << round;
         EXPECT_EQ(selectedText(dialog.c_function), "Take maximum attribute value");
         EXPECT_FALSE(dialog.c_count_intersections->isChecked());
         EXPECT_EQ(dialog.c_origin_layer->text(), "Visibility Graphs: ground");
         EXPECT_EQ(dialog.c_origin_attribute->text(), "Connectivity");
         EXPECT_TRUE(dialog.c_origin_layer->isReadOnly());
         ASSERT_EQ(dialog.c_layer_selector->count(), 3);
         EXPECT_EQ(dialog.c_layer_selector->itemText(0), "Data Maps: gates") << "names in key order";
         EXPECT_EQ(dialog.c_layer_selector->itemText(2), "Shape Graphs: axial");
         dialog.c_layer_selector->setCurrentIndex(1);
         QTest::keyClick(dialog.c_function, Qt::Key_Down);
         QTest::keyClick(dialog.c_function, Qt::Key_Down);
         toggle(dialog.c_count_intersections);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.destinationIndex, 1);
      EXPECT_EQ(dialog.pushFunction, 2);
      EXPECT_TRUE(dialog.countIntersections);
   }
}

TEST(PushDialog, OkWithoutADestinationAsksForOne)
{
   struct Case
   {
      bool withMaps;
      const char* message;
   };
   const Case cases[] = {
       {true, "Please choose the map to push the values to"},
       {false, "There is no map to push the values to"},
   };
   for (const Case& c : cases) {
      pqmap<IntPair, pstring> maps;
      if (c.withMaps) {
         maps.insert_sorted(IntPair(2, 0), pstring("Data Maps: gates"), 0);
      }
      CPushDialog dialog(maps);
      MessageBoxCatcher boxes;
      bool stillOpen = false;
      const int result = execWith(dialog, [&] {
         clickButton(dialog.c_ok);
         // Read between the two clicks: after Cancel the dialog is closed whether or not OK had
         // kept it open.
         stillOpen = dialog.isVisible();
         clickButton(dialog.c_cancel);
      });
      EXPECT_TRUE(stillOpen) << c.message;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message});
      EXPECT_EQ(dialog.destinationIndex, -1);
   }
}

TEST(PromptReplace, EachAnswerHasItsResult)
{
   struct Case
   {
      const char* answer;
      int result;
   };
   // Only the two real answers have codes of their own; Cancel, Escape and closing the window all
   // give 0, so a caller needs one test for doing nothing.
   const Case cases[] = {{"add", 1}, {"replace", 2}, {"cancel", 0}, {"escape", 0}, {"close", 0}};
   for (const Case& c : cases) {
      CPromptReplace dialog;
      dialog.message = "There is already a fewest line axial map, would you like to add to it or replace it?";
      EXPECT_EQ(dialog.windowTitle(), "Quelvanor");
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_message->text(), dialog.message);
         // Made a QString so that == compares the text; two const char pointers would be compared
         // by address.
         const QString answer = c.answer;
         if (answer == "add") {
            clickButton(dialog.c_add);
         } else if (answer == "replace") {
            clickButton(dialog.c_replace);
         } else if (answer == "cancel") {
            clickButton(dialog.c_cancel);
         } else if (answer == "escape") {
            pressEscape(dialog);
         } else {
            // Takes "close" and also a word the branches above do not know, so a new answer needs
            // its own branch.
            dialog.close();
         }
      });
      EXPECT_EQ(result, c.result) << c.answer;
   }
}
