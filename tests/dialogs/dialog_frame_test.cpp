/*
 * Checks what the program's dialogs have in common: leaving with Escape or the window's close
 * button, filling lists again on a later show, the difference between a show by the program and
 * one by the window system, and the refusal box. The first test runs a table of cases, each a
 * factory, an edit made through the widgets and a text of the result members, twice through
 * exec(). The other tests build their dialogs directly. Several dialogs keep their results in the
 * shared analysis record, so a HostWindow has to be alive wherever that record is read or
 * compared.
 */
#include <functional>
#include <memory>

#include <QApplication>
#include <QShowEvent>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "dialogs/aboutdlg.h"
#include "dialogs/agentanalysisdlg.h"
#include "dialogs/axialanalysisoptionsdlg.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/segmentanalysisdlg.h"
#include "dialogs/topometdlg.h"
#include "dialogs/filepropertiesdlg.h"
#include "dialogs/insertcolumndlg.h"
#include "dialogs/isovistpathdlg.h"
#include "dialogs/layerchooserdlg.h"
#include "dialogs/promptreplace.h"
#include "dialogs/pushdialog.h"
#include "dialogs/quelvaneoptionsdlg.h"
#include "dialogs/renameobjectdlg.h"
#include "dialogtest.h"
#include "dialogs/dialoghost.h"
#include "maps/attributetable.h"

namespace {

pqvector<pstring> names(std::initializer_list<const char*> texts)
{
   pqvector<pstring> list;
   for (const char* text : texts) {
      list.push_back(pstring(text));
   }
   return list;
}

// Tests below rely on there being exactly two destinations: the repeated-show test expects a count
// of 2 and the refusal test picks index 0.
pqmap<IntPair, pstring> destinations()
{
   pqmap<IntPair, pstring> maps;
   maps.insert_sorted(IntPair(2, 0), pstring("Data Maps: gates"), 0);
   maps.insert_sorted(IntPair(32, 1), pstring("Shape Graphs: axial"), 0);
   return maps;
}

// Built on the first call and kept until the program ends, so the pointers given to dialogs stay
// valid. The tests share this one table, so a dialog that changed it would alter what later cases
// see.
AttributeTable& sharedTable()
{
   static AttributeTable table = [] {
      AttributeTable t("lines");
      t.insertColumn("Connectivity");
      t.insertColumn("Integration");
      return t;
   }();
   return table;
}

// What the analysis dialogs may write into the shared record.
QString recordText()
{
   // The record is looked up on every call instead of being passed in, so the text shows its state
   // at that moment. Without a host the fixed text "no record" would compare equal before and
   // after, which is why the test using it creates one.
   const AnalysisOptions* o = findAnalysisOptions();
   if (o == nullptr) {
      return "no record";
   }
   // Each arg() call fills the lowest-numbered marker left, so the order of the calls has to
   // follow the order of the markers. The closing bar separates these single values from the
   // radius list, whose length varies.
   QString text = QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 |")
                      .arg(o->outputType)
                      .arg(o->localMeasures)
                      .arg(o->globalMeasures)
                      .arg(o->choice)
                      .arg(o->fullOutput)
                      .arg(o->radiusType)
                      .arg(o->radius)
                      .arg(o->tulipBins)
                      .arg(o->weightColumn);
   // With 7.0 as the last radius, the finished text ends in " 7 gate " and the gate layer.
   for (size_t i = 0; i < o->radiusList.size(); i++) {
      text += QString(" %1").arg(o->radiusList[i]);
   }
   return text + QString(" gate %1").arg(o->gateLayer);
}

// A dialog, a way to change its widgets as a user would, and a text of
// everything its result members hold.
struct DialogCase
{
   // Printed with a failed expectation, as it is the only sign of which case of the loop failed.
   const char* name;
   // Called once for each way of closing, so a dialog never starts with widgets changed by an
   // earlier run.
   std::function<std::unique_ptr<QDialog>()> make;
   // Runs inside exec(), while the dialog is visible, and has to go through the widgets: setting a
   // member here would make the comparison fail by itself.
   std::function<void(QDialog&)> edit;
   // Reads result members, not widgets, since the widgets are expected to differ after the edit.
   // Dialogs that store their results in the shared record use recordText() for this.
   std::function<QString(QDialog&)> members;
};

template <class D>
D& as(QDialog& dialog)
{
   // The cast is unchecked, so the type named in a case's edit and members must be the one its
   // make creates.
   return static_cast<D&>(dialog);
}

// The lambdas capture nothing, so the table can be copied and outlive this call. Cases with an
// empty edit, such as the about box, mainly test the result of exec().
std::vector<DialogCase> dialogCases()
{
   return {
       {"file properties",
        [] {
           auto d = std::make_unique<CFilePropertiesDlg>();
           d->title = "Plan";
           d->description = "Ground floor";
           d->fileVersion = "440";
           return d;
        },
        [](QDialog& d) {
           typeInto(as<CFilePropertiesDlg>(d).c_title, "Changed");
           // Unlike typeInto, this does not clear the field first.
           QTest::keyClicks(as<CFilePropertiesDlg>(d).c_description, " and more");
        },
        [](QDialog& d) {
           auto& p = as<CFilePropertiesDlg>(d);
           return QStringList{p.title, p.location, p.description, p.author, p.organization,
                              p.createDate, p.createProgram, p.fileVersion}
               .join('|');
        }},
       {"program options", [] { return std::make_unique<CQuelvaneOptionsDlg>(false); },
        [](QDialog& d) { toggle(as<CQuelvaneOptionsDlg>(d).c_show_simple_version); },
        [](QDialog& d) {
           auto& o = as<CQuelvaneOptionsDlg>(d);
           return QString("%1 %2").arg(o.simpleVersion).arg(o.showResearchToolbar);
        }},
       {"about", [] { return std::make_unique<CAboutDlg>(); }, [](QDialog&) {},
        [](QDialog&) { return QString(); }},
       {"isovist", [] { return std::make_unique<CIsovistPathDlg>(); },
        [](QDialog& d) { QTest::keyClick(as<CIsovistPathDlg>(d).c_fov_selection, Qt::Key_Down); },
        [](QDialog& d) {
           auto& i = as<CIsovistPathDlg>(d);
           return QString("%1 %2").arg(i.fovIndex).arg(i.fov);
        }},
       {"formula", [] { return std::make_unique<CInsertColumnDlg>(&sharedTable(), 1); },
        [](QDialog& d) {
           auto& f = as<CInsertColumnDlg>(d);
           QTest::keyClicks(f.c_formula, "value(\"Connectivity\") * 2");
           toggle(f.c_selection_desc);
        },
        [](QDialog& d) {
           auto& f = as<CInsertColumnDlg>(d);
           return QString("%1 %2 %3").arg(f.formula.c_str()).arg(f.selectionOnly).arg(f.columnIndex);
        }},
       {"rename", [] { return std::make_unique<CRenameObjectDlg>("Column", "Depth"); },
        [](QDialog& d) { typeInto(as<CRenameObjectDlg>(d).c_object_name, "Height"); },
        [](QDialog& d) {
           auto& r = as<CRenameObjectDlg>(d);
           return r.objectKind + "|" + r.newName + "|" + r.promptText;
        }},
       {"layer chooser",
        [] {
           auto d = std::make_unique<CLayerChooserDlg>(names({"Data Maps: a", "Data Maps: b"}));
           d->message = "Please select source layer for unlink points";
           return d;
        },
        [](QDialog& d) { QTest::keyClick(as<CLayerChooserDlg>(d).c_layer_selector, Qt::Key_Down); },
        [](QDialog& d) {
           auto& l = as<CLayerChooserDlg>(d);
           return QString("%1 %2").arg(l.layerIndex).arg(l.message);
        }},
       {"push values",
        [] {
           auto d = std::make_unique<CPushDialog>(destinations());
           d->originLayer = "Data Maps: origin";
           d->originAttribute = "Count";
           return d;
        },
        [](QDialog& d) {
           auto& p = as<CPushDialog>(d);
           p.c_layer_selector->setFocus();
           QTest::keyClick(p.c_layer_selector, Qt::Key_Down);
           QTest::keyClick(p.c_function, Qt::Key_Down);
           toggle(p.c_count_intersections);
        },
        [](QDialog& d) {
           auto& p = as<CPushDialog>(d);
           return QString("%1 %2 %3 %4 %5")
               .arg(p.destinationIndex)
               .arg(p.pushFunction)
               .arg(p.countIntersections)
               .arg(p.originLayer, p.originAttribute);
        }},
       {"agent analysis",
        [] {
           auto d = std::make_unique<CAgentAnalysisDlg>();
           d->timesteps = 5000;
           d->releaseRate = 0.1;
           d->steps = 3;
           // Two names, so that the Down key in the edit has a second entry to move to.
           d->layerNames = names({"<None>", "gates"});
           return d;
        },
        [](QDialog& d) {
           auto& a = as<CAgentAnalysisDlg>(d);
           typeInto(a.c_timesteps, "10");
           typeInto(a.c_release_rate, "2");
           QTest::keyClick(a.c_occlusion, Qt::Key_Down);
           QTest::keyClick(a.c_layer_selector, Qt::Key_Down);
        },
        [](QDialog& d) {
           auto& a = as<CAgentAnalysisDlg>(d);
           return QString("%1 %2 %3 %4 %5").arg(a.timesteps).arg(a.releaseRate).arg(a.steps).arg(a.movementRule).arg(a.gateLayer);
        }},
       {"visibility options", [] { return std::make_unique<COptionsDlg>(); },
        [](QDialog& d) {
           // This dialog's results are in two places, so the text compared joins its own
           // radiusText with the shared record.
           auto& o = as<COptionsDlg>(d);
           toggle(o.c_radio1);
           typeInto(o.c_radius, "5");
        },
        [](QDialog& d) { return as<COptionsDlg>(d).radiusText + recordText(); }},
       {"axial options", [] { return std::make_unique<CAxialAnalysisOptionsDlg>(&sharedTable()); },
        [](QDialog& d) {
           // Nothing is read back from the dialog itself: a radius or weighting written too early
           // would show up in the record's text.
           auto& a = as<CAxialAnalysisOptionsDlg>(d);
           typeInto(a.c_radius, "3,4");
           toggle(a.c_weighted);
        },
        [](QDialog&) { return recordText(); }},
       {"topological options", [] { return std::make_unique<CTopoMetDlg>(); },
        [](QDialog& d) {
           auto& t = as<CTopoMetDlg>(d);
           toggle(t.radioButton);
           typeInto(t.c_radius, "250");
        },
        [](QDialog& d) {
           auto& t = as<CTopoMetDlg>(d);
           return QString("%1 %2 %3 %4").arg(t.analysisType).arg(t.radius).arg(t.selectedOnly).arg(t.radiusText);
        }},
       {"segment options", [] { return std::make_unique<CSegmentAnalysisDlg>(&sharedTable()); },
        [](QDialog& d) {
           auto& s = as<CSegmentAnalysisDlg>(d);
           toggle(s.c_radio2);
           typeInto(s.c_radius, "2,3");
        },
        [](QDialog&) { return recordText(); }},
       {"replace prompt",
        [] {
           auto d = std::make_unique<CPromptReplace>();
           d->message = "There is already a fewest line axial map, would you like to add to it or replace it?";
           return d;
        },
        [](QDialog&) {}, [](QDialog& d) { return as<CPromptReplace>(d).message; }},
   };
}

}  // namespace

TEST(DialogFrame, EscapeAndClosingTheWindowReturnZeroAndLeaveTheMembers)
{
   HostWindow host;
   // Gives the record a radius of its own, so that a dialog emptying or replacing the list on
   // cancel is noticed.
   host.analysisOptions.radiusList.push_back(7.0);
   enum Way { Escape, Close };
   for (const DialogCase& c : dialogCases()) {
      for (Way way : {Escape, Close}) {
         // The dialog is new for each way, but the host and its record stay the same through the
         // whole loop.
         auto dialog = c.make();
         QString before;
         const int result = execWith(*dialog, [&] {
            // Taken once the dialog is shown, not right after make, so that anything the show
            // itself writes into the members belongs to the starting state.
            before = c.members(*dialog);
            c.edit(*dialog);
            if (way == Escape) {
               pressEscape(*dialog);
            } else {
               // QDialog answers a close event by rejecting, which should give the same result as
               // Escape.
               dialog->close();
            }
         });
         // Zero is QDialog::Rejected. A dialog that ignored the key or the close would be ended by
         // execWith with -1 and fail here.
         EXPECT_EQ(result, 0) << c.name << (way == Escape ? " escape" : " close");
         EXPECT_EQ(c.members(*dialog), before) << c.name;
      }
   }
}

TEST(DialogFrame, ADialogShownAgainListsEachEntryOnce)
{
   // Declared before the dialogs, so it is there when they are built and destroyed after them.
   HostWindow host;
   CInsertColumnDlg formula(&sharedTable(), -1);
   CLayerChooserDlg chooser(names({"Data Maps: a", "Data Maps: b", "Data Maps: c"}));
   CPushDialog push(destinations());
   CAgentAnalysisDlg agents;
   // Set after construction but before the first show, so the count of 2 also proves that the list
   // is filled from the member by then.
   agents.layerNames = names({"<None>", "gates"});
   COptionsDlg visibility;
   visibility.layerNames = names({"<None>", "gates", "doors", "bus stops"});
   CAxialAnalysisOptionsDlg axial(&sharedTable());
   CSegmentAnalysisDlg segments(&sharedTable());
   struct Case
   {
      const char* name;
      QDialog& dialog;
      // Captures the dialog by reference and counts when called, so each showing gets a fresh
      // number.
      std::function<int()> entries;
      int expected;
   };
   const Case cases[] = {
       {"formula", formula, [&] { return formula.c_column_names->count(); }, 3},
       {"layer chooser", chooser, [&] { return chooser.c_layer_selector->count(); }, 3},
       {"push values", push, [&] { return push.c_layer_selector->count(); }, 2},
       {"agent analysis", agents, [&] { return agents.c_layer_selector->count(); }, 2},
       {"visibility options", visibility, [&] { return visibility.c_layer_selector->count(); }, 4},
       {"axial options", axial, [&] { return axial.c_attribute_chooser->count(); }, 2},
       {"segment options", segments, [&] { return segments.c_attribute->count(); }, 2},
   };
   // Filling without clearing would give the layer chooser 3, then 6, then 9 entries; three
   // showings also catch a list that goes wrong only after the second.
   for (const Case& c : cases) {
      for (int showing = 0; showing < 3; showing++) {
         showNow(c.dialog);
         EXPECT_EQ(c.entries(), c.expected) << c.name << " showing " << showing;
         // Needed for the next round: show() on a dialog that is already visible sends no new show
         // event.
         hideNow(c.dialog);
      }
   }
}

TEST(DialogFrame, AShowByTheWindowSystemKeepsWhatTheUserTyped)
{
   CRenameObjectDlg dialog("Column", "Depth");
   showNow(dialog);
   typeInto(dialog.c_object_name, "Half typed");

   // Delivered straight to the dialog: sending through the application
   // would clear the window-system mark.
   QShowEvent restored;
   // Events made by a program are not spontaneous; this Qt Test helper sets the mark that a real
   // window-system event carries, as when a minimized window is restored.
   QSpontaneKeyEvent::setSpontaneous(&restored);
   // Without the mark the event would count as a show by the program, and the check after it would
   // test the wrong thing.
   ASSERT_TRUE(restored.spontaneous());
   // event() is protected in QWidget but public in QObject, so the call goes through the base
   // class; being virtual, it still reaches the dialog's own handling.
   static_cast<QObject&>(dialog).event(&restored);
   EXPECT_EQ(dialog.c_object_name->text(), "Half typed");

   // The dialog was never accepted, so its member still holds "Depth" while the line edit holds
   // "Half typed".
   hideNow(dialog);
   showNow(dialog);
   EXPECT_EQ(dialog.c_object_name->text(), "Depth") << "a show by the program refills from the members";
}

TEST(DialogFrame, TheAcceptingButtonIsOkAndRefusalsAreWarnings)
{
   // A push without a destination is one of the refusals: it comes as a
   // modal box titled "Warning" with a single button, the dialog stays open.
   CPushDialog dialog(destinations());
   // Has to exist before the first click, because it is what answers the refusal box; otherwise
   // the modal box would wait for a user.
   MessageBoxCatcher boxes;
   // Starts as false, so the test fails if the callback never gets as far as setting it.
   bool openAfterRefusal = false;
   const int result = execWith(dialog, [&] {
      clickButton(dialog.c_ok);
      // The click returns only after the modal box has been accepted, so this sees the dialog as
      // the refusal left it.
      openAfterRefusal = dialog.isVisible();
      // Choosing the first destination removes the reason for the refusal, so the same button now
      // has to accept.
      dialog.c_layer_selector->setCurrentIndex(0);
      clickButton(dialog.c_ok);
   });
   EXPECT_TRUE(openAfterRefusal);
   // One is QDialog::Accepted; had the second click been refused too, execWith would have returned
   // -1.
   EXPECT_EQ(result, 1);
   // A single box for two clicks means the accepted click raised none. The check is an ASSERT
   // because the next lines index the first box.
   ASSERT_EQ(boxes.boxes.size(), 1u);
   EXPECT_EQ(boxes.boxes[0].title, "Warning");
   EXPECT_EQ(boxes.boxes[0].buttons, 1);
   EXPECT_EQ(dialog.c_ok->text(), "OK");
}
