/*
 * Drives the agent setup dialog and the analysis options dialog through their widgets and checks
 * what they show on opening and what they store on OK. The agent tests set the dialog's public
 * members, work the form inside execWith and read the members back. The options dialog instead
 * opens on the analysisOptions record of a HostWindow and writes its answer there, so the host is
 * built and filled before the dialog. In these tests execWith gives 1 for an accepted form, 0 for
 * a cancelled one and -1 when OK was refused and the form stayed open.
 */
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "dialogs/agentanalysisdlg.h"
#include "dialogs/optionsdlg.h"
#include "dialogtest.h"

namespace {

// Builds the entries of a gate list: "<None>" first, then the names in the order given. The
// leading entry shifts each name by one, so list entry 2 is data map index 1 and entry 0 stands
// for index -1. Without names the list still holds "<None>".
pqvector<pstring> dataMaps(std::initializer_list<const char*> names)
{
   pqvector<pstring> list;
   list.push_back(pstring("<None>"));
   for (const char* name : names) {
      list.push_back(pstring(name));
   }
   return list;
}

// The members as the agent command fills them from a fresh engine: 5000
// steps, a set releasing 0.1 agents a step living 1000 steps, a program
// looking over 7 bins each side and deciding every 3 steps, no trails.
void fillFromFreshEngine(CAgentAnalysisDlg& dialog)
{
   dialog.timesteps = 5000;
   dialog.releaseRate = 0.1;
   dialog.releaseFromSelected = false;
   dialog.frames = 1000;
   // The member holds the field of view, not the bins: 7 bins each side and the middle one make 2
   // * 7 + 1 = 15, which is the number the field must show.
   dialog.fieldOfView = CAgentAnalysisDlg::fieldOfViewFromBins(7);
   dialog.steps = 3;
   dialog.recordTrails = false;
   dialog.trailCount = 50;
   // -1 is the index for no gate layer; data map indexes start at 0.
   dialog.gateLayer = -1;
   dialog.layerNames = dataMaps({});
}

}  // namespace

// The members are set before showNow and the widgets read after it, so this covers the way from
// members to widgets. Numbers must come out in their short form, 0.1 as "0.1" and not padded with
// zeros.
TEST(AgentAnalysisDlg, OpensOnTheValuesOfAFreshEngine)
{
   CAgentAnalysisDlg dialog;
   fillFromFreshEngine(dialog);
   EXPECT_EQ(dialog.windowTitle(), "Agent Analysis Setup");
   showNow(dialog);
   EXPECT_EQ(dialog.c_timesteps->text(), "5000");
   EXPECT_EQ(dialog.c_fov->text(), "15");
   EXPECT_EQ(dialog.c_steps->text(), "3");
   EXPECT_EQ(dialog.c_frames->text(), "1000");
   EXPECT_EQ(dialog.c_release_rate->text(), "0.1");
   EXPECT_FALSE(dialog.c_record_trails->isChecked());
   EXPECT_EQ(dialog.c_trail_count->text(), "50");
   EXPECT_EQ(dialog.c_layer_selector->currentText(), "<None>");
   EXPECT_EQ(dialog.c_occlusion->currentText(), "Standard");
   // The two release buttons are alternatives: with releaseFromSelected false the second one must
   // be checked, not both left off.
   EXPECT_FALSE(dialog.c_release_location->isChecked());
   EXPECT_TRUE(dialog.c_no_release_location->isChecked());
}

// A field of view of 32 stands for -1 bins, and the pair converts back without loss. Other values
// halve downwards, so 15 and 16 both give 7 bins, while 7 bins always give 15: an even field of
// view does not survive the round trip.
TEST(AgentAnalysisDlg, FieldOfViewAndBinsConvertBothWays)
{
   struct Case
   {
      int fieldOfView;
      int bins;
   };
   for (const Case& c : {Case{32, -1}, Case{15, 7}, Case{16, 7}, Case{1, 0}, Case{3, 1}}) {
      EXPECT_EQ(CAgentAnalysisDlg::binsFromFieldOfView(c.fieldOfView), c.bins) << c.fieldOfView;
   }
   EXPECT_EQ(CAgentAnalysisDlg::fieldOfViewFromBins(-1), 32);
   EXPECT_EQ(CAgentAnalysisDlg::fieldOfViewFromBins(7), 15);
}

// Ties three things together for a movement rule: its place in the list, its text and the code
// that selectionCode returns for it. Inserting or reordering entries without changing
// selectionCode breaks this test.
TEST(AgentAnalysisDlg, EachMovementRuleHasItsSelectionCode)
{
   struct Case
   {
      int downs;
      const char* entry;
      int code;
   };
   // The codes do not follow the entry number throughout. Entries 1 and 2 are their own codes,
   // entry 0 has 0x1001, and the listed entries from 3 on count up from 0x9001: entry 9 is six
   // further on and gives 0x9007. Entries 5 to 8 are not checked.
   const Case cases[] = {
       {0, "Standard", 0x1001},
       {1, "Line of Sight Length", 1},
       {2, "Occluded Length", 2},
       {3, "Any occlusions", 0x9001},
       {4, "Occlusions Group bins (45 degrees)", 0x9002},
       {9, "Per bin far distance and angle weighted", 0x9007},
       {10, "Per bin memory", 0x9008},
   };
   for (const Case& c : cases) {
      // A new dialog for each case puts the list back on "Standard", so the number of Down keys
      // equals the entry reached.
      CAgentAnalysisDlg dialog;
      fillFromFreshEngine(dialog);
      const int result = execWith(dialog, [&] {
         for (int i = 0; i < c.downs; i++) {
            QTest::keyClick(dialog.c_occlusion, Qt::Key_Down);
         }
         EXPECT_EQ(dialog.c_occlusion->currentText(), c.entry);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.movementRule, c.downs);
      EXPECT_EQ(CAgentAnalysisDlg::selectionCode(dialog.movementRule), c.code) << c.entry;
   }
}

// Each value entered differs from the one the dialog opened with, so a field that OK fails to read
// shows up as an old value.
TEST(AgentAnalysisDlg, OkReadsEveryField)
{
   CAgentAnalysisDlg dialog;
   fillFromFreshEngine(dialog);
   // Starts as true so that the single toggle below clears the box; from false it would only show
   // that ticking works.
   dialog.recordTrails = true;
   dialog.layerNames = dataMaps({"gates", "doors"});
   const int result = execWith(dialog, [&] {
      typeInto(dialog.c_timesteps, "200");
      typeInto(dialog.c_release_rate, "2.5");
      typeInto(dialog.c_fov, "32");
      typeInto(dialog.c_steps, "5");
      typeInto(dialog.c_frames, "300");
      toggle(dialog.c_record_trails);
      toggle(dialog.c_release_location);
      // Two steps down from "<None>" reach "doors", the second data map, which is stored as index
      // 1.
      QTest::keyClick(dialog.c_layer_selector, Qt::Key_Down);
      QTest::keyClick(dialog.c_layer_selector, Qt::Key_Down);
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(result, 1);
   EXPECT_EQ(dialog.timesteps, 200);
   EXPECT_DOUBLE_EQ(dialog.releaseRate, 2.5);
   // Compared in bins, since it is the special value -1 that a field of view of 32 has to lead to.
   EXPECT_EQ(CAgentAnalysisDlg::binsFromFieldOfView(dialog.fieldOfView), -1);
   EXPECT_EQ(dialog.steps, 5);
   EXPECT_EQ(dialog.frames, 300);
   EXPECT_FALSE(dialog.recordTrails) << "unchecking turns trail recording off";
   EXPECT_TRUE(dialog.releaseFromSelected);
   EXPECT_EQ(dialog.gateLayer, 1);
}

// OK checks the release rate and the step count before it writes anything. A refused form shows
// one message, stays open and leaves the members with the values from fillFromFreshEngine. An
// empty message in the table marks a pair that must be accepted.
TEST(AgentAnalysisDlg, ARateOrStepCountThatWouldStallTheAgentsIsRefused)
{
   const QString rateMessage = "The release rate must be a number above 0 and at most 100";
   const QString stepsMessage = "The steps before turn decision must be a whole number of at least 1";
   struct Case
   {
      const char* rate;
      const char* steps;
      QString message;
   };
   // The rate range is open at 0 and closed at 100: "0" is refused, "0.001" and "100" pass, "101"
   // is refused. "nan" has its own case because comparisons with NaN are false, so a test for
   // values outside the range would not catch it. For the steps 1 is the lowest accepted value.
   const Case cases[] = {
       {"0", "3", rateMessage},  {"101", "3", rateMessage}, {"-1", "3", rateMessage},
       {"abc", "3", rateMessage}, {"nan", "3", rateMessage}, {"0.1", "0", stepsMessage},
       {"0.1", "-2", stepsMessage}, {"0.1", "x", stepsMessage}, {"100", "1", QString()},
       {"0.001", "3", QString()},
   };
   for (const Case& c : cases) {
      CAgentAnalysisDlg dialog;
      fillFromFreshEngine(dialog);
      // Must exist before the form runs, as it collects the boxes raised inside execWith. One per
      // case keeps the messages of different cases apart.
      MessageBoxCatcher boxes;
      const int result = execWith(dialog, [&] {
         typeInto(dialog.c_release_rate, c.rate);
         typeInto(dialog.c_steps, c.steps);
         clickButton(dialog.c_ok);
      });
      if (c.message.isEmpty()) {
         EXPECT_EQ(result, 1) << c.rate << " " << c.steps;
         EXPECT_TRUE(boxes.boxes.empty());
      } else {
         EXPECT_EQ(result, -1) << c.rate << " " << c.steps << ": the dialog stays open";
         EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message}) << c.rate << " " << c.steps;
         EXPECT_DOUBLE_EQ(dialog.releaseRate, 0.1);
         EXPECT_EQ(dialog.steps, 3);
      }
   }
}

// With two data maps the valid indexes are 0 and 1. Index 2, just past the end, and negative ones
// other than -1 open on "<None>", and OK then replaces the stale number with -1 instead of storing
// it again.
TEST(AgentAnalysisDlg, AGateLayerThatNoLongerExistsShowsNoneAndStoresNone)
{
   struct Case
   {
      int gateLayer;
      const char* shown;
      int stored;
   };
   for (const Case& c : {Case{1, "doors", 1}, Case{-1, "<None>", -1}, Case{2, "<None>", -1}, Case{-7, "<None>", -1}}) {
      CAgentAnalysisDlg dialog;
      fillFromFreshEngine(dialog);
      dialog.layerNames = dataMaps({"gates", "doors"});
      dialog.gateLayer = c.gateLayer;
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_layer_selector->currentText(), c.shown) << c.gateLayer;
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.gateLayer, c.stored) << c.gateLayer;
   }
}

// The host's record is left at its defaults here. With the first type chosen, neither the global
// and local boxes nor the two radius fields can be edited, yet they already show their state and
// "n".
TEST(OptionsDlg, OpensOnTheProgramsStartingRecord)
{
   HostWindow host;
   COptionsDlg dialog;
   dialog.layerNames = dataMaps({"gates"});
   EXPECT_EQ(dialog.windowTitle(), "Analysis Options");
   showNow(dialog);
   EXPECT_TRUE(dialog.c_output_type->isChecked());
   EXPECT_EQ(dialog.c_output_type->text(), "Calculate isovist properties");
   EXPECT_TRUE(dialog.c_global->isChecked());
   EXPECT_FALSE(dialog.c_global->isEnabled());
   EXPECT_FALSE(dialog.c_local->isChecked());
   EXPECT_FALSE(dialog.c_local->isEnabled());
   EXPECT_EQ(dialog.c_radius->text(), "n");
   EXPECT_FALSE(dialog.c_radius->isEnabled());
   EXPECT_EQ(dialog.c_radius2->text(), "n");
   EXPECT_FALSE(dialog.c_radius2->isEnabled());
   EXPECT_EQ(dialog.c_layer_selector->currentText(), "<None>");
}

// Walks one dialog through the types in turn, since what matters is the change from one to the
// next: the fields of the type being left are disabled and its radius goes back to "n".
TEST(OptionsDlg, TheTypeChosenEnablesItsOwnFields)
{
   HostWindow host;
   COptionsDlg dialog;
   dialog.layerNames = dataMaps({});
   showNow(dialog);
   toggle(dialog.c_radio1);
   EXPECT_TRUE(dialog.c_global->isEnabled());
   EXPECT_TRUE(dialog.c_local->isEnabled());
   EXPECT_TRUE(dialog.c_radius->isEnabled());
   EXPECT_FALSE(dialog.c_radius2->isEnabled());
   // A value other than "n" is needed here, or the reset on the next change of type could not be
   // seen.
   typeInto(dialog.c_radius, "3");

   toggle(dialog.c_radio2);
   EXPECT_EQ(dialog.c_radius->text(), "n") << "leaving visibility resets its radius";
   EXPECT_FALSE(dialog.c_radius->isEnabled());
   EXPECT_TRUE(dialog.c_radius2->isEnabled());
   EXPECT_TRUE(dialog.c_global->isChecked()) << "a disabled box keeps its state";
   typeInto(dialog.c_radius2, "12.5");

   toggle(dialog.c_radio3);
   EXPECT_EQ(dialog.c_radius2->text(), "n");
   EXPECT_FALSE(dialog.c_radius2->isEnabled());
}

// OK reads the radius field that belongs to the chosen type and writes type and radius together.
// "n" is stored as -1, and so is the radius of the types that have no radius field. On a refusal
// neither value reaches the record.
TEST(OptionsDlg, OkStoresTheRadiusOfTheChosenTypeOrRefusesIt)
{
   const QString stepsMessage = "The radius must either be n or a number in the range 1-99";
   const QString metricMessage = "The radius must either be n or a positive number";
   struct Case
   {
      // A pointer to member, because each case makes its own dialog and the table can only name
      // which button to press, not hold it.
      QRadioButton* COptionsDlg::*type;
      int outputType;
      const char* text;
      double radius;
      QString message;
   };
   // Type 1 takes "99" but not "100"; type 2 has no such upper limit listed but refuses negative
   // and infinite values. A null text marks the types without a radius field.
   const Case cases[] = {
       {&COptionsDlg::c_radio1, 1, "3", 3.0, {}},
       {&COptionsDlg::c_radio1, 1, "n", -1.0, {}},
       {&COptionsDlg::c_radio1, 1, "99", 99.0, {}},
       {&COptionsDlg::c_radio1, 1, "100", 0, stepsMessage},
       {&COptionsDlg::c_radio1, 1, "-4", 0, stepsMessage},
       {&COptionsDlg::c_radio2, 2, "12.5", 12.5, {}},
       {&COptionsDlg::c_radio2, 2, "n", -1.0, {}},
       {&COptionsDlg::c_radio2, 2, "-3", 0, metricMessage},
       {&COptionsDlg::c_radio2, 2, "inf", 0, metricMessage},
       {&COptionsDlg::c_output_type, 0, nullptr, -1.0, {}},
       {&COptionsDlg::c_radio3, 3, nullptr, -1.0, {}},
       {&COptionsDlg::c_radio4, 4, nullptr, -1.0, {}},
   };
   for (const Case& c : cases) {
      HostWindow host;
      // 7 is neither the default nor a result of any case, so the record shows whether OK wrote to
      // it: accepted cases replace it, even with -1, and refused ones leave it.
      host.analysisOptions.radius = 7.0;
      COptionsDlg dialog;
      dialog.layerNames = dataMaps({});
      MessageBoxCatcher boxes;
      const int result = execWith(dialog, [&] {
         toggle(dialog.*c.type);
         if (c.text != nullptr) {
            // Pasted whole, so that the checks made while typing do not interfere.
            (c.outputType == 1 ? dialog.c_radius : dialog.c_radius2)->setText(c.text);
         }
         clickButton(dialog.c_ok);
      });
      // A null text becomes an empty QString, so the label of type 3 is just its number and a
      // space.
      const QString label = QString("%1 %2").arg(c.outputType).arg(c.text);
      if (c.message.isEmpty()) {
         EXPECT_EQ(result, 1) << label.toStdString();
         EXPECT_EQ(host.analysisOptions.outputType, c.outputType);
         EXPECT_DOUBLE_EQ(host.analysisOptions.radius, c.radius) << label.toStdString();
      } else {
         EXPECT_EQ(result, -1) << label.toStdString();
         EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message}) << label.toStdString();
         EXPECT_EQ(host.analysisOptions.outputType, 0) << "a refused form writes nothing";
         EXPECT_DOUBLE_EQ(host.analysisOptions.radius, 7.0);
      }
   }
}

// Each character typed is checked against the whole text so far. Text that is not allowed raises a
// warning and the field is set back to "n", so the next character is added to that "n" and not to
// what was typed before.
TEST(OptionsDlg, TheRadiusFieldsAreCheckedAtEveryKeystroke)
{
   // Kept apart from the message OK gives for the same field, as the two are not worded alike.
   const QString stepsWarning = "The radius must either be n or number in range 1-99";
   const QString metricWarning = "The radius must either be n or a positive number";
   struct Case
   {
      bool metric;
      const char* typed;
      std::vector<QString> seenAtWarnings;
      const char* left;
   };
   // Typing "2.5" in the first field: "2" passes, "2." is warned about and becomes "n", then "5"
   // makes "n5", which is warned about too. In the metric field "12." passes on the way to "12.5",
   // but "0" alone is refused, so "0.5" gives three warnings. Only a small "n" is accepted.
   const Case cases[] = {
       {false, "0", {"0"}, "n"},
       {false, "x", {"x"}, "n"},
       {false, "N", {"N"}, "n"},
       {false, "2.5", {"2.", "n5"}, "n"},
       {false, "12", {}, "12"},
       {true, "0", {"0"}, "n"},
       {true, "N", {"N"}, "n"},
       {true, "0.5", {"0", "n.", "n5"}, "n"},
       {true, "12.5", {}, "12.5"},
   };
   for (const Case& c : cases) {
      HostWindow host;
      COptionsDlg dialog;
      dialog.layerNames = dataMaps({});
      showNow(dialog);
      toggle(c.metric ? dialog.c_radio2 : dialog.c_radio1);
      QLineEdit* field = c.metric ? dialog.c_radius2 : dialog.c_radius;
      // The field opens on "n", and the typed characters would otherwise be added to it.
      field->clear();
      MessageBoxCatcher boxes;
      // Read for each box as it comes up, which gives the text before the reset; after the
      // keystrokes only the final "n" would be left.
      boxes.watch = [field] { return field->text(); };
      QTest::keyClicks(field, c.typed);
      // An assertion that stops the test, because the loop below uses the same index in both
      // lists.
      ASSERT_EQ(boxes.boxes.size(), c.seenAtWarnings.size()) << c.typed;
      for (size_t i = 0; i < boxes.boxes.size(); i++) {
         EXPECT_EQ(boxes.boxes[i].text, c.metric ? metricWarning : stepsWarning);
         EXPECT_EQ(boxes.boxes[i].noted, c.seenAtWarnings[i]) << c.typed;
      }
      EXPECT_EQ(field->text(), c.left) << c.typed;
   }
}

// The same shift by one as in the agent dialog, but read from and written to the host's record:
// two steps down from "<None>" reach entry 2 and store index 1. Opening on a recorded index and
// pressing OK without a change must store it again.
TEST(OptionsDlg, TheGateListStoresTheDataMapIndex)
{
   struct Case
   {
      int recorded;
      const char* shown;
      int downs;
      int stored;
   };
   // A gate index past the list (its data map was removed) opens on "<None>".
   for (const Case& c : {Case{-1, "<None>", 2, 1}, Case{1, "doors", 0, 1}, Case{-1, "<None>", 0, -1},
                         Case{5, "<None>", 0, -1}, Case{-3, "<None>", 0, -1}}) {
      HostWindow host;
      host.analysisOptions.gateLayer = c.recorded;
      COptionsDlg dialog;
      dialog.layerNames = dataMaps({"gates", "doors"});
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_layer_selector->currentText(), c.shown) << c.recorded;
         for (int i = 0; i < c.downs; i++) {
            QTest::keyClick(dialog.c_layer_selector, Qt::Key_Down);
         }
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(host.analysisOptions.gateLayer, c.stored) << c.recorded << " " << c.downs;
   }
}

// The recorded radius goes only into the field of the recorded type; the other one shows "n". A
// radius of -1 is shown as "n" as well.
TEST(OptionsDlg, OpensOnTheTypeAndRadiusOfTheRecord)
{
   struct Case
   {
      int outputType;
      double radius;
      QRadioButton* COptionsDlg::*checked;
      const char* visibility;
      const char* metric;
   };
   // 250 is above the 99 that OK accepts for this type, yet it is shown as recorded: opening does
   // not check the range.
   const Case cases[] = {
       {1, 250.0, &COptionsDlg::c_radio1, "250", "n"},
       {1, -1.0, &COptionsDlg::c_radio1, "n", "n"},
       {2, 12.5, &COptionsDlg::c_radio2, "n", "12.5"},
   };
   for (const Case& c : cases) {
      HostWindow host;
      host.analysisOptions.outputType = c.outputType;
      host.analysisOptions.radius = c.radius;
      COptionsDlg dialog;
      dialog.layerNames = dataMaps({});
      showNow(dialog);
      // The parentheses are required, because -> binds tighter than .* does.
      EXPECT_TRUE((dialog.*c.checked)->isChecked()) << c.outputType;
      EXPECT_EQ(dialog.c_radius->text(), c.visibility);
      EXPECT_EQ(dialog.c_radius2->text(), c.metric);
   }
}

// No HostWindow exists here, so there is no record to open on: outputType stays -1, and OK must
// still close the form normally.
TEST(OptionsDlg, WithoutAMainWindowOkAcceptsAndWritesNothing)
{
   COptionsDlg dialog;
   EXPECT_EQ(dialog.outputType, -1);
   EXPECT_EQ(execWith(dialog, [&] { clickButton(dialog.c_ok); }), 1);
}

// Type, radius and gate are all changed first, so the unchanged record shows that nothing is
// written before OK.
TEST(OptionsDlg, CancelLeavesTheRecord)
{
   HostWindow host;
   COptionsDlg dialog;
   dialog.layerNames = dataMaps({"gates"});
   const int result = execWith(dialog, [&] {
      toggle(dialog.c_radio1);
      typeInto(dialog.c_radius, "5");
      QTest::keyClick(dialog.c_layer_selector, Qt::Key_Down);
      pressEscape(dialog);
   });
   EXPECT_EQ(result, 0);
   EXPECT_EQ(host.analysisOptions.outputType, 0);
   EXPECT_DOUBLE_EQ(host.analysisOptions.radius, -1.0);
   EXPECT_EQ(host.analysisOptions.gateLayer, -1);
}
