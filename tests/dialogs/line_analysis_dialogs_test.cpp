/*
 * Drives the line analysis option dialogs through their widgets and checks what they leave behind.
 * A test builds a dialog and gives execWith a lambda that types, toggles and clicks while the
 * dialog runs; the returned code is 1 when accepted, 0 when cancelled and -1 when the dialog
 * stayed open. The axial and segment dialogs read and write the analysisOptions of a HostWindow
 * they are never handed, so the host is declared before them. CTopoMetDlg leaves its answer in its
 * own fields instead. A MessageBoxCatcher has to exist before the step that raises a warning.
 */
#include <vector>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "dialogs/axialanalysisoptionsdlg.h"
#include "dialogs/segmentanalysisdlg.h"
#include "dialogs/topometdlg.h"
#include "dialogtest.h"
#include "maps/attributetable.h"

namespace {

// Differs from the segment text by one space after the line break. The tests compare whole
// strings, so the two constants cannot be merged.
const QString axialListWarning =
    "The radius must either be numeric or 'n'\n Alternatively, for multiple radii, type a list of comma "
    "separated numeric radii (you can include 'n')";
const QString segmentListWarning =
    "The radius must either be numeric or 'n'\nAlternatively, for multiple radii, type a list of comma "
    "separated numeric radii (you can include 'n')";
// Expected when a list counted in steps holds a bad entry; the axial dialog and the segment
// dialog's step radius share it.
const QString stepsMessage = "Each radius in the list must either be 'n' or a number in the range 1-99";
// Expected from the segment dialog for its other two radius types, where 99 is not the limit
// named.
const QString positiveMessage = "Each radius in the list must either be 'n' or a number in the range 0.0 to infinity";

// Column order matters to the callers: Connectivity is column 0 and Line Length column 1, and
// those are the numbers expected in weightColumn.
AttributeTable lineTable()
{
   AttributeTable table("lines");
   table.insertColumn("Connectivity");
   table.insertColumn("Line Length");
   return table;
}

// Copies element by element so that a stored list can be compared with a std::vector and gtest can
// print both when they differ.
std::vector<double> listOf(const pvector<double>& list)
{
   std::vector<double> values;
   for (size_t i = 0; i < list.size(); i++) {
      values.push_back(list[i]);
   }
   return values;
}

// No text typed in these tests yields 42, so finding it afterwards proves that the dialog did not
// write the list.
pvector<double> sentinelList()
{
   pvector<double> list;
   list.push_back(42.0);
   return list;
}

}  // namespace

// The stored list is sorted and free of duplicates, with n held as -1 and placed last although it
// is the smallest number: "n,3,2,3" becomes 2, 3, -1.
TEST(AxialAnalysisOptionsDlg, RadiusTextsGiveTheirLists)
{
   struct Case
   {
      const char* text;
      std::vector<double> radii;
   };
   // Empty entries are skipped, so "3,,4," gives 3 and 4. The row with 99 sits on the upper limit,
   // and a capital N counts as n.
   const Case cases[] = {
       {"2,3,n", {2, 3, -1}}, {"n,3,2,3", {2, 3, -1}}, {"5", {5}},
       {"3,,4,", {3, 4}},     {",n", {-1}},            {"N", {-1}},
       {"99,1", {1, 99}},
   };
   const AttributeTable table = lineTable();
   for (const Case& c : cases) {
      // A new host for each row keeps the list stored by one row from passing as the result of the
      // next.
      HostWindow host;
      CAxialAnalysisOptionsDlg dialog(&table);
      const int result = execWith(dialog, [&] {
         // setText puts the whole text in at once. Typed key by key into an empty field, the
         // leading comma of ",n" would be answered with a warning and replaced.
         dialog.c_radius->setText(c.text);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1) << c.text;
      EXPECT_EQ(listOf(host.analysisOptions.radiusList), c.radii) << c.text;
   }
}

// One bad entry spoils the whole list: "3,-2" is refused although 3 alone would pass, and nothing
// of the form reaches the record.
TEST(AxialAnalysisOptionsDlg, ARadiusThatIsNotAWholeStepCountIsRefusedAtOk)
{
   const AttributeTable table = lineTable();
   // These fail in different ways: a fraction, a negative entry, trailing letters, a number above
   // 99, infinity and a zero. "0,5" is read as the two entries 0 and 5, not as a decimal comma.
   for (const char* text : {"2.5", "3,-2", "1x", "100", "2,inf", "0,5"}) {
      HostWindow host;
      host.analysisOptions.radiusList = sentinelList();
      // Starts at 0 and is toggled below, so a 0 afterwards shows that the other options are held
      // back along with the radius list.
      host.analysisOptions.choice = 0;
      CAxialAnalysisOptionsDlg dialog(&table);
      MessageBoxCatcher boxes;
      const int result = execWith(dialog, [&] {
         dialog.c_radius->setText(text);
         toggle(dialog.c_choice);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, -1) << text << ": the dialog stays open";
      EXPECT_EQ(boxes.texts(), std::vector<QString>{stepsMessage}) << text;
      EXPECT_EQ(listOf(host.analysisOptions.radiusList), std::vector<double>{42.0}) << text;
      EXPECT_EQ(host.analysisOptions.choice, 0) << "a refused form writes nothing";
   }
}

// This warning comes while typing, before OK is pressed, and the field is put back to n. It is a
// different check from the one at OK, with its own message.
TEST(AxialAnalysisOptionsDlg, ATextThatCannotNameARadiusIsReplacedAsItIsTyped)
{
   const AttributeTable table = lineTable();
   for (const char* first : {"0", "-", "x", ","}) {
      HostWindow host;
      CAxialAnalysisOptionsDlg dialog(&table);
      showNow(dialog);
      // The field opens on n, so it is emptied first to make the typed character the whole text.
      dialog.c_radius->clear();
      MessageBoxCatcher boxes;
      QTest::keyClicks(dialog.c_radius, first);
      EXPECT_EQ(boxes.texts(), std::vector<QString>{axialListWarning}) << first;
      EXPECT_EQ(dialog.c_radius->text(), "n") << first;
   }
}

// Emptying the field must stay silent, or a user could not clear it to type a new radius. The
// first OK warns and resets the text to n, and the second OK accepts that.
TEST(AxialAnalysisOptionsDlg, AClearedFieldPassesUntilOk)
{
   HostWindow host;
   host.analysisOptions.radiusList = sentinelList();
   const AttributeTable table = lineTable();
   CAxialAnalysisOptionsDlg dialog(&table);
   MessageBoxCatcher boxes;
   // Both values are taken inside the lambda, because after execWith returns the box count
   // includes the warning from OK and the dialog has closed.
   size_t whileTyping = 0;
   bool open = false;
   const int result = execWith(dialog, [&] {
      typeInto(dialog.c_radius, "");
      whileTyping = boxes.boxes.size();
      clickButton(dialog.c_ok);
      open = dialog.isVisible();
      EXPECT_EQ(dialog.c_radius->text(), "n");
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(whileTyping, 0u);
   EXPECT_TRUE(open);
   EXPECT_EQ(boxes.texts(), std::vector<QString>{axialListWarning});
   EXPECT_EQ(result, 1) << "the reset text is then accepted";
   EXPECT_EQ(listOf(host.analysisOptions.radiusList), std::vector<double>{-1});
}

// Without weighting the record holds -1; otherwise it holds the index of the column chosen.
TEST(AxialAnalysisOptionsDlg, WeightingStoresTheChosenColumnOrNone)
{
   const AttributeTable table = lineTable();
   struct Case
   {
      bool check;
      // Presses of the Down key after weighting is checked. Checking selects column 0, so one
      // press leads to column 1.
      int downs;
      int stored;
   };
   for (const Case& c : {Case{false, 0, -1}, Case{true, 0, 0}, Case{true, 1, 1}}) {
      HostWindow host;
      CAxialAnalysisOptionsDlg dialog(&table);
      const int result = execWith(dialog, [&] {
         EXPECT_FALSE(dialog.c_attribute_chooser->isEnabled());
         // While weighting is off no column is selected at all, which is why checking the box has
         // to pick one.
         EXPECT_EQ(dialog.c_attribute_chooser->currentIndex(), -1);
         if (c.check) {
            toggle(dialog.c_weighted);
            EXPECT_TRUE(dialog.c_attribute_chooser->isEnabled());
            EXPECT_EQ(dialog.c_attribute_chooser->currentText(), "Connectivity");
         }
         for (int i = 0; i < c.downs; i++) {
            QTest::keyClick(dialog.c_attribute_chooser, Qt::Key_Down);
         }
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(host.analysisOptions.weightColumn, c.stored) << c.check << " " << c.downs;
   }
}

// The check boxes come back from the record, but the radius and the column do not: "2,3" was
// accepted and n is shown, column 1 was stored and column 0 is shown.
TEST(AxialAnalysisOptionsDlg, ReopeningShowsNAndTheLastAcceptedChoices)
{
   HostWindow host;
   const AttributeTable table = lineTable();
   {
      CAxialAnalysisOptionsDlg dialog(&table);
      // An assertion, since the checks on the reopened dialog mean nothing unless this one was
      // accepted and stored its choices.
      ASSERT_EQ(execWith(dialog,
                         [&] {
                            dialog.c_radius->setText("2,3");
                            toggle(dialog.c_choice);
                            toggle(dialog.c_rra);
                            toggle(dialog.c_weighted);
                            QTest::keyClick(dialog.c_attribute_chooser, Qt::Key_Down);
                            clickButton(dialog.c_ok);
                         }),
                1);
   }
   EXPECT_EQ(host.analysisOptions.weightColumn, 1);
   EXPECT_EQ(host.analysisOptions.fullOutput, 1);
   // Built only after the first dialog is gone, on the same host, so the record is the only thing
   // that can carry the choices over.
   CAxialAnalysisOptionsDlg again(&table);
   showNow(again);
   EXPECT_EQ(again.c_radius->text(), "n");
   EXPECT_TRUE(again.c_choice->isChecked());
   EXPECT_FALSE(again.c_local->isChecked());
   EXPECT_TRUE(again.c_rra->isChecked());
   EXPECT_TRUE(again.c_weighted->isChecked());
   EXPECT_EQ(again.c_attribute_chooser->currentIndex(), 0) << "the first column, whichever was stored";
}

// Cancel returns 0, unlike the -1 of a dialog still open. Both a text and a check box are changed
// first, so untouched values show that neither was stored.
TEST(AxialAnalysisOptionsDlg, CancelLeavesTheRecord)
{
   HostWindow host;
   host.analysisOptions.radiusList = sentinelList();
   const AttributeTable table = lineTable();
   CAxialAnalysisOptionsDlg dialog(&table);
   const int result = execWith(dialog, [&] {
      dialog.c_radius->setText("3");
      toggle(dialog.c_local);
      clickButton(dialog.c_cancel);
   });
   EXPECT_EQ(result, 0);
   EXPECT_EQ(listOf(host.analysisOptions.radiusList), std::vector<double>{42.0});
   EXPECT_EQ(host.analysisOptions.localMeasures, 0);
}

// Two checks with separate messages are told apart here. "n5" gets past the first and fails the
// second, and "0" fails the first while "0.5" passes both.
TEST(TopoMetDlg, RadiusTextsGiveTheirRadiusOrTheirWarning)
{
   // After this warning the field is reset to n; after the other one the typed text is left for
   // the user to correct.
   const QString precheck = "The radius must either be numeric or 'n'";
   const QString positive = "The radius must either be 'n' or a number in the range 0.0 to infinity";
   struct Case
   {
      const char* text;
      // Used only for accepted rows, where n is held as -1; a row with a message has a placeholder
      // 0.
      double radius;
      QString message;
   };
   const Case cases[] = {
       {"n", -1.0, {}},      {"N", -1.0, {}},      {"250", 250.0, {}}, {"0.5", 0.5, {}},
       {"0", 0, precheck},   {"abc", 0, precheck}, {"-5", 0, positive}, {"n5", 0, positive},
       {"inf", 0, positive},
   };
   for (const Case& c : cases) {
      // No HostWindow is needed, because the result is read from the dialog itself.
      CTopoMetDlg dialog;
      MessageBoxCatcher boxes;
      QString afterWarning;
      const int result = execWith(dialog, [&] {
         toggle(dialog.radioButton);
         typeInto(dialog.c_radius, c.text);
         clickButton(dialog.c_ok);
         // Read while the dialog is still running, to see what the warning did to the text.
         afterWarning = dialog.c_radius->text();
      });
      if (c.message.isEmpty()) {
         EXPECT_EQ(result, 1) << c.text;
         EXPECT_DOUBLE_EQ(dialog.radius, c.radius) << c.text;
         EXPECT_EQ(dialog.analysisType, 1);
      } else {
         EXPECT_EQ(result, -1) << c.text;
         EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message}) << c.text;
         EXPECT_EQ(afterWarning, c.message == precheck ? QString("n") : QString(c.text)) << c.text;
         // A refused text is not copied into the field, which stays at -1 even for "-5".
         EXPECT_DOUBLE_EQ(dialog.radius, -1.0);
      }
   }
}

// The record is filled with values opposite to the expected opening state, so the test would fail
// if the dialog began to read it.
TEST(TopoMetDlg, OpensOnTopologicalUnlimitedAndAllSegmentsWhateverTheRecord)
{
   HostWindow host;
   host.analysisOptions.outputType = 1;
   host.analysisOptions.radius = 300.0;
   host.analysisOptions.selectedOnly = 1;
   CTopoMetDlg dialog;
   EXPECT_EQ(dialog.windowTitle(), "Analysis Options");
   const int result = execWith(dialog, [&] {
      EXPECT_TRUE(dialog.c_topological->isChecked());
      EXPECT_EQ(dialog.c_radius->text(), "n");
      EXPECT_FALSE(dialog.checkBox->isChecked());
      toggle(dialog.checkBox);
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(result, 1);
   EXPECT_EQ(dialog.analysisType, 0);
   EXPECT_TRUE(dialog.selectedOnly);
   EXPECT_DOUBLE_EQ(host.analysisOptions.radius, 300.0) << "the command, not the dialog, writes the record";
}

// Pressing OK on an untouched form must give back the starting options, with n stored as the
// single radius -1.
TEST(SegmentAnalysisDlg, OpensOnTheStartingRecordAndStoresItBack)
{
   HostWindow host;
   const AttributeTable table = lineTable();
   CSegmentAnalysisDlg dialog(&table);
   EXPECT_EQ(dialog.windowTitle(), "Segment Analysis Options");
   const int result = execWith(dialog, [&] {
      EXPECT_TRUE(dialog.c_analysis_type->isChecked());
      EXPECT_EQ(dialog.c_analysis_type->text(), "Tulip Analysis (Faster)");
      EXPECT_EQ(dialog.c_tulip_bins->text(), "1024");
      EXPECT_TRUE(dialog.c_radius_type->isChecked());
      EXPECT_EQ(dialog.c_radius_type->text(), "Segment Steps");
      EXPECT_EQ(dialog.c_radius->text(), "n");
      EXPECT_FALSE(dialog.c_choice->isChecked());
      EXPECT_FALSE(dialog.c_weighted->isChecked());
      EXPECT_FALSE(dialog.c_attribute->isEnabled());
      // The chooser already lists both columns of the table while it is disabled.
      EXPECT_EQ(dialog.c_attribute->count(), 2);
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(result, 1);
   EXPECT_EQ(listOf(host.analysisOptions.radiusList), std::vector<double>{-1});
   EXPECT_EQ(host.analysisOptions.tulipBins, 1024);
   EXPECT_EQ(host.analysisOptions.weightColumn, -1);
   EXPECT_EQ(host.analysisOptions.radiusType, 0);
}

// Full angular analysis takes no bins, choice or weighting. Selecting it clears those choices,
// moves the radius type to angular and is recorded as a bin count of 0.
TEST(SegmentAnalysisDlg, FullAngularTurnsTheTulipControlsOffAndStoresNoBins)
{
   HostWindow host;
   // Choice and weighting begin switched on so that the test can see them being cleared.
   host.analysisOptions.choice = 1;
   host.analysisOptions.weightColumn = 0;
   const AttributeTable table = lineTable();
   // Gathers the six controls that must go off together. The size of allOff has to match if a
   // control is added here.
   auto tulipControlsEnabled = [](CSegmentAnalysisDlg& d) {
      return std::vector<bool>{d.c_tulip_bins->isEnabled(), d.c_choice->isEnabled(), d.c_radius_type->isEnabled(),
                               d.radioButton->isEnabled(), d.c_weighted->isEnabled(), d.c_attribute->isEnabled()};
   };
   const std::vector<bool> allOff(6, false);
   {
      CSegmentAnalysisDlg dialog(&table);
      const int result = execWith(dialog, [&] {
         EXPECT_TRUE(dialog.c_choice->isChecked());
         EXPECT_TRUE(dialog.c_attribute->isEnabled());
         toggle(dialog.c_radio2);
         EXPECT_FALSE(dialog.c_choice->isChecked());
         EXPECT_FALSE(dialog.c_weighted->isChecked());
         EXPECT_TRUE(dialog.c_radio3->isChecked()) << "Angular";
         // The angular type and the radius text stay usable, since a full angular analysis still
         // takes a radius.
         EXPECT_TRUE(dialog.c_radio3->isEnabled());
         EXPECT_TRUE(dialog.c_radius->isEnabled());
         EXPECT_EQ(tulipControlsEnabled(dialog), allOff);
         // An odd count left in the disabled field does not matter.
         dialog.c_tulip_bins->setText("1023");
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
   }
   EXPECT_EQ(host.analysisOptions.tulipBins, 0);
   EXPECT_EQ(host.analysisOptions.choice, 0);
   EXPECT_EQ(host.analysisOptions.weightColumn, -1);
   EXPECT_EQ(host.analysisOptions.radiusType, 2);

   CSegmentAnalysisDlg again(&table);
   showNow(again);
   EXPECT_TRUE(again.c_radio2->isChecked());
   EXPECT_EQ(tulipControlsEnabled(again), allOff);
   // The stored 0 only marks the analysis type; the field shows 1024, so returning to tulip starts
   // from an acceptable count.
   EXPECT_EQ(again.c_tulip_bins->text(), "1024");
   toggle(again.c_analysis_type);
   EXPECT_TRUE(again.c_tulip_bins->isEnabled());
   EXPECT_TRUE(again.c_weighted->isEnabled());
   // Returning to tulip frees the weighting box, but the column chooser waits until that box is
   // checked.
   EXPECT_FALSE(again.c_attribute->isEnabled());
}

// The same text can pass or fail by radius type: 0.5 is too small as a step count and valid as a
// metric radius.
TEST(SegmentAnalysisDlg, RadiusListsFollowTheRadiusType)
{
   struct Case
   {
      // A pointer to member lets each row name the radio button to press; it is applied to that
      // row's own dialog with the .* operator.
      QRadioButton* CSegmentAnalysisDlg::*type;
      int radiusType;
      const char* text;
      std::vector<double> radii;
      QString message;
   };
   // Step radii here may be fractions, so 2.5 is taken, while the axial dialog refuses it. As
   // there, lists are sorted with n last: "40,12.5,n" becomes 12.5, 40, -1.
   const Case cases[] = {
       {&CSegmentAnalysisDlg::c_radius_type, 0, "2.5,4", {2.5, 4}, {}},
       {&CSegmentAnalysisDlg::c_radius_type, 0, "n,99", {99, -1}, {}},
       {&CSegmentAnalysisDlg::c_radius_type, 0, "4,0.5", {}, stepsMessage},
       {&CSegmentAnalysisDlg::c_radius_type, 0, "120", {}, stepsMessage},
       {&CSegmentAnalysisDlg::c_radius_type, 0, "1x", {}, stepsMessage},
       {&CSegmentAnalysisDlg::radioButton, 1, "40,12.5,n", {12.5, 40, -1}, {}},
       {&CSegmentAnalysisDlg::radioButton, 1, "0.5", {0.5}, {}},
       {&CSegmentAnalysisDlg::radioButton, 1, "5,-3", {}, positiveMessage},
       {&CSegmentAnalysisDlg::c_radio3, 2, "1,,n", {1, -1}, {}},
       {&CSegmentAnalysisDlg::c_radio3, 2, "5,x", {}, positiveMessage},
   };
   const AttributeTable table = lineTable();
   for (const Case& c : cases) {
      HostWindow host;
      host.analysisOptions.radiusList = sentinelList();
      CSegmentAnalysisDlg dialog(&table);
      MessageBoxCatcher boxes;
      const int result = execWith(dialog, [&] {
         toggle(dialog.*c.type);
         dialog.c_radius->setText(c.text);
         clickButton(dialog.c_ok);
      });
      if (c.message.isEmpty()) {
         EXPECT_EQ(result, 1) << c.text;
         EXPECT_EQ(listOf(host.analysisOptions.radiusList), c.radii) << c.text;
         EXPECT_EQ(host.analysisOptions.radiusType, c.radiusType);
      } else {
         EXPECT_EQ(result, -1) << c.text;
         EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message}) << c.text;
         EXPECT_EQ(listOf(host.analysisOptions.radiusList), std::vector<double>{42.0}) << c.text;
         // The type was switched in the form before OK, so a 0 here shows that a refused list
         // holds back the radius type as well.
         EXPECT_EQ(host.analysisOptions.radiusType, 0);
      }
   }
}

// A lone point is turned away here too, and the warning is the segment wording, without the space
// after the line break.
TEST(SegmentAnalysisDlg, ATextThatCannotNameARadiusIsReplacedAsItIsTyped)
{
   const AttributeTable table = lineTable();
   for (const char* first : {"0", ".", "-"}) {
      HostWindow host;
      CSegmentAnalysisDlg dialog(&table);
      showNow(dialog);
      dialog.c_radius->clear();
      MessageBoxCatcher boxes;
      QTest::keyClicks(dialog.c_radius, first);
      EXPECT_EQ(boxes.texts(), std::vector<QString>{segmentListWarning}) << first;
      EXPECT_EQ(dialog.c_radius->text(), "n") << first;
   }
}

// Evenness is judged before range: -3 breaks both rules and gets the message about even numbers,
// while -4 is even and gets the range message. Text that is no number is answered like 0.
TEST(SegmentAnalysisDlg, TulipBinsMustBeEvenFromFourTo1024)
{
   const QString even = "The number of tulip bins must be an even number";
   const QString range = "The number of tulip bins must be from 4 to 1024";
   struct Case
   {
      const char* bins;
      // Compared only in accepted rows; in the others it is a placeholder.
      int stored;
      QString message;
   };
   const Case cases[] = {
       {"4", 4, {}},     {"1024", 1024, {}}, {"8", 8, {}},      {"1023", 0, even}, {"-3", 0, even},
       {"2", 0, range},  {"2048", 0, range}, {"0", 0, range},   {"abc", 0, range}, {"-4", 0, range},
   };
   const AttributeTable table = lineTable();
   for (const Case& c : cases) {
      HostWindow host;
      // None of the rows types 16, so finding it after a refusal shows the old count was kept.
      host.analysisOptions.tulipBins = 16;
      CSegmentAnalysisDlg dialog(&table);
      MessageBoxCatcher boxes;
      const int result = execWith(dialog, [&] {
         typeInto(dialog.c_tulip_bins, c.bins);
         clickButton(dialog.c_ok);
      });
      if (c.message.isEmpty()) {
         EXPECT_EQ(result, 1) << c.bins;
         EXPECT_EQ(host.analysisOptions.tulipBins, c.stored);
      } else {
         EXPECT_EQ(result, -1) << c.bins;
         EXPECT_EQ(boxes.texts(), std::vector<QString>{c.message}) << c.bins;
         EXPECT_EQ(host.analysisOptions.tulipBins, 16);
      }
   }
}

// The text comes from the single radius value in the record, 50.0 shown as "50", together with its
// type. The axial dialog, in contrast, reopens on n.
TEST(SegmentAnalysisDlg, OpensOnTheRadiusOfTheLastAnalysis)
{
   HostWindow host;
   host.analysisOptions.radius = 50.0;
   host.analysisOptions.radiusType = 1;
   const AttributeTable table = lineTable();
   CSegmentAnalysisDlg dialog(&table);
   showNow(dialog);
   EXPECT_EQ(dialog.c_radius->text(), "50");
   EXPECT_TRUE(dialog.radioButton->isChecked());
}

// Checking the box is enough: the first column is selected and stored as 0 without the user
// touching the chooser.
TEST(SegmentAnalysisDlg, CheckingWeightingChoosesTheFirstColumn)
{
   HostWindow host;
   const AttributeTable table = lineTable();
   CSegmentAnalysisDlg dialog(&table);
   const int result = execWith(dialog, [&] {
      toggle(dialog.c_weighted);
      EXPECT_TRUE(dialog.c_attribute->isEnabled());
      EXPECT_EQ(dialog.c_attribute->currentText(), "Connectivity");
      clickButton(dialog.c_ok);
   });
   EXPECT_EQ(result, 1);
   EXPECT_EQ(host.analysisOptions.weightColumn, 0);
}
