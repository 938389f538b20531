/*
 * Checks the dialogs that collect settings for graphs, grids, new maps and shape conversion by
 * working their widgets and reading the public fields they fill. Inputs such as maxDimension or
 * mapKinds are set on the dialog before it is shown, because showing it is what carries them into
 * the widgets. The lambda given to execWith then acts as the user, and the fields are read once it
 * returns 1 for accepted or -1 for still open. Where a box may appear, a ScriptedPrompts is
 * created before the dialog to record it and supply the answer.
 */
#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "dialogs/convertshapesdlg.h"
#include "dialogs/griddialog.h"
#include "dialogs/makelayerdlg.h"
#include "dialogs/makeoptionsdlg.h"
#include "dialogs/newlayerdlg.h"
#include "dialogs/prompts.h"
#include "dialogtest.h"

namespace {

// Keeps the order of the combo box, so comparing the result checks the sequence of the entries as
// well as their texts.
QStringList entries(QComboBox* combo)
{
   QStringList texts;
   for (int i = 0; i < combo->count(); i++) {
      texts << combo->itemText(i);
   }
   return texts;
}

}  // namespace

// The distance field follows the check box in both directions, hence the second click.
TEST(MakeOptionsDlg, OpensUncheckedWithZeroInTheDisabledDistanceField)
{
   CMakeOptionsDlg dialog;
   showNow(dialog);
   EXPECT_EQ(dialog.windowTitle(), "Make Graph Options");
   EXPECT_EQ(dialog.c_restrict_visibility->text(), "Restrict visibile distance to ");
   EXPECT_FALSE(dialog.c_restrict_visibility->isChecked());
   EXPECT_FALSE(dialog.c_boundarygraph->isChecked());
   EXPECT_EQ(dialog.c_maxdist->text(), "0");
   EXPECT_FALSE(dialog.c_maxdist->isEnabled());
   clickButton(dialog.c_restrict_visibility);
   EXPECT_TRUE(dialog.c_maxdist->isEnabled());
   clickButton(dialog.c_restrict_visibility);
   EXPECT_FALSE(dialog.c_maxdist->isEnabled());
}

// The distance is judged only while the restriction is on. Switched off, even "abc" or -5 goes
// through.
TEST(MakeOptionsDlg, ARestrictedDistanceMustBeAPositiveNumber)
{
   struct Case
   {
      bool restrict;
      const char* distance;
      bool accepted;
      // What maxDistance holds after OK, in refused rows too: text that is no number is read as 0.
      double stored;
   };
   const Case cases[] = {
      {true, "0", false, 0.0},     {true, "-5", false, -5.0},  {true, "abc", false, 0.0},
      {true, "12.5", true, 12.5},  {true, "0.001", true, 0.001}, {false, "abc", true, 0.0},
      {false, "-5", true, -5.0},
   };
   for (const Case& c : cases) {
      ScriptedPrompts prompts;
      CMakeOptionsDlg dialog;
      const int result = execWith(dialog, [&] {
         // Clicked in each row, because the distance field is disabled until the box is checked
         // and could not be typed into.
         clickButton(dialog.c_restrict_visibility);
         typeInto(dialog.c_maxdist, c.distance);
         if (!c.restrict) {
            // Unchecked again: the field keeps what was typed, disabled.
            clickButton(dialog.c_restrict_visibility);
            EXPECT_FALSE(dialog.c_maxdist->isEnabled());
         }
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, c.accepted ? 1 : -1) << c.distance;
      EXPECT_EQ(dialog.restrictVisibility, c.restrict);
      // Unlike the radius of the shape conversion dialog, a refused distance still lands in the
      // field: "-5" leaves -5.0 there. A caller may use it only after a result of 1.
      EXPECT_DOUBLE_EQ(dialog.maxDistance, c.stored) << c.distance;
      if (c.accepted) {
         EXPECT_TRUE(prompts.boxTexts().empty()) << c.distance;
      } else {
         EXPECT_EQ(prompts.boxTexts(),
                   std::vector<QString>{"Maximum distance must be over 0.0 if visibility is restricted"});
         EXPECT_EQ(prompts.lastBox()->title, "Warning");
      }
   }
}

// The boundary graph choice is independent of the restriction, whose distance of 0 is not
// questioned while it is off.
TEST(MakeOptionsDlg, OkKeepsTheBoundaryGraphChoice)
{
   CMakeOptionsDlg dialog;
   EXPECT_EQ(execWith(dialog, [&] {
                toggle(dialog.c_boundarygraph);
                clickButton(dialog.c_ok);
             }),
             1);
   EXPECT_TRUE(dialog.makeBoundaryGraph);
   EXPECT_FALSE(dialog.restrictVisibility);
}

// The opening spacing is a hundredth of the extent cut down, not rounded, to its first digit: 1234
// gives 12.34 and so 10, and 99999 gives 999.99 and so 900. The minimum is a tenth of that spacing
// and the maximum twenty times it.
TEST(GridDialog, OpensAtAHundredthOfTheExtentWithItsRangeAndStep)
{
   struct Case
   {
      double extent;
      double spacing;
      double minimum;
      double maximum;
      double step;
   };
   const Case cases[] = {
      {250.0, 2.0, 0.2, 40.0, 1.0},     {1234.0, 10.0, 1.0, 200.0, 1.0},
      {37.5, 0.3, 0.03, 6.0, 0.1},      {5.0, 0.05, 0.005, 1.0, 0.01},
      {1000.0, 10.0, 1.0, 200.0, 1.0},  {99999.0, 900.0, 90.0, 18000.0, 1.0},
      {1.0, 0.01, 0.001, 0.2, 0.001},
   };
   for (const Case& c : cases) {
      CGridDialog dialog;
      EXPECT_EQ(dialog.windowTitle(), "Set Grid Properties");
      // Has to be set before the dialog is shown, since the range, value and step of the box are
      // derived from it then.
      dialog.maxDimension = c.extent;
      showNow(dialog);
      EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->value(), c.spacing) << c.extent;
      EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->minimum(), c.minimum) << c.extent;
      EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->maximum(), c.maximum) << c.extent;
      EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->singleStep(), c.step) << c.extent;
      EXPECT_EQ(dialog.c_spacing_ctrl->decimals(), 3);
      // The dialog was already shown once above; running it must not shift the spacing.
      EXPECT_EQ(execWith(dialog, [&] { clickButton(dialog.c_ok); }), 1);
      EXPECT_DOUBLE_EQ(dialog.spacing, c.spacing) << c.extent;
   }
   // Half a unit gives 0.005. A tenth of that, 0.0005, is finer than the three decimals of the
   // box, so only the value and the step are compared.
   CGridDialog small;
   small.maxDimension = 0.5;
   showNow(small);
   EXPECT_DOUBLE_EQ(small.c_spacing_ctrl->value(), 0.005);
   EXPECT_DOUBLE_EQ(small.c_spacing_ctrl->singleStep(), 0.001);
}

TEST(GridDialog, TheStepFollowsTheValue)
{
   struct Case
   {
      double value;
      double step;
   };
   const Case cases[] = {{40.0, 1.0}, {2.0, 1.0}, {1.9, 0.1}, {0.2, 0.1}, {0.19, 0.01},
                         {0.02, 0.01}, {0.019, 0.001}, {0.0, 0.001}};
   for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(CGridDialog::stepFor(c.value), c.step) << c.value;
   }
   CGridDialog dialog;
   dialog.maxDimension = 250.0;
   showNow(dialog);
   // An extent of 250 opens at 2.0 with step 1.0, so one press reaches 1.0 and crosses the limit.
   // The step must then be recalculated from the new value.
   QTest::keyClick(dialog.c_spacing_ctrl, Qt::Key_Down);
   EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->value(), 1.0);
   EXPECT_DOUBLE_EQ(dialog.c_spacing_ctrl->singleStep(), 0.1) << "below 2 the step is a tenth";
}

TEST(GridDialog, ASpacingTheBoxRoundsBelowTheMinimumIsQuestionedOrRefused)
{
   // An extent of 0.14 gives the range 0.0001 to 0.02, which the box, at
   // three decimals, holds as 0 to 0.02.
   struct Case
   {
      double extent;
      double value;
      QMessageBox::StandardButton answer;
      int result;
      // A null text marks a row in which no box may appear.
      const char* text;
      const char* title;
   };
   // Zero keeps the dialog open even with Yes waiting as the answer, while 0.02, the top of the
   // range, passes without a box.
   const Case cases[] = {
      {0.14, 0.0, QMessageBox::Yes, -1,
       "Please enter a spacing between 0.00001 (at the absolute minimum) and 0.02", "Notice"},
      {0.14, 0.02, QMessageBox::Yes, 1, nullptr, nullptr},
   };
   for (const Case& c : cases) {
      ScriptedPrompts prompts;
      // Queued before the dialog runs, as the box would be raised inside the OK click, where the
      // test cannot step in.
      prompts.buttonAnswers.push_back(c.answer);
      CGridDialog dialog;
      dialog.maxDimension = c.extent;
      const int result = execWith(dialog, [&] {
         dialog.c_spacing_ctrl->setValue(c.value);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, c.result) << c.value;
      if (c.text == nullptr) {
         EXPECT_TRUE(prompts.boxTexts().empty());
      } else {
         // An assertion, because the next lines dereference the pointer.
         ASSERT_NE(prompts.lastBox(), nullptr);
         EXPECT_EQ(prompts.lastBox()->text, c.text);
         EXPECT_EQ(prompts.lastBox()->title, c.title);
      }
   }
}

// The spacing is built from the leading digit of the extent, which these values do not have.
TEST(GridDialog, APlanWithoutExtentHasNoScale)
{
   CGridDialog::Scale scale;
   // NaN needs its own row: comparisons with it are false, so a plain test for zero or less would
   // let it through.
   for (double extent : {0.0, -3.0, std::nan(""), HUGE_VAL}) {
      EXPECT_FALSE(CGridDialog::scaleFor(extent, scale)) << extent;
   }
   ScriptedPrompts prompts;
   CGridDialog dialog;
   dialog.maxDimension = 0.0;
   // OK reports the missing extent and leaves the dialog open, so no caller receives a spacing for
   // an empty plan.
   EXPECT_EQ(execWith(dialog, [&] { clickButton(dialog.c_ok); }), -1);
   EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{"The plan has no extent to lay a grid over"});
}

TEST(NewLayerDlg, OpensOnADataMapNamedGateMapAndEachKindBringsItsName)
{
   CNewLayerDlg dialog;
   showNow(dialog);
   EXPECT_EQ(dialog.windowTitle(), "New Map");
   EXPECT_EQ(entries(dialog.c_layer_selector),
             QStringList({"Data Map", "Convex Map", "Axial Map", "Murn Map"}));
   EXPECT_EQ(dialog.c_layer_selector->currentText(), "Data Map");
   EXPECT_EQ(dialog.c_name->text(), "Gate Map");
   hideNow(dialog);
   const char* const names[] = {"Gate Map", "Convex Map", "Axial Map", "Murn Map"};
   // A new dialog starts at index 0, and choosing the index already selected is no change, so the
   // typed name survives only in the last row.
   for (int index : {3, 1, 2, 0}) {
      CNewLayerDlg chooser;
      EXPECT_EQ(execWith(chooser, [&] {
                   typeInto(chooser.c_name, "typed");
                   chooser.c_layer_selector->setCurrentIndex(index);
                   EXPECT_EQ(chooser.c_name->text(), index == 0 ? "typed" : names[index])
                      << "choosing a kind overwrites a typed name";
                   clickButton(chooser.c_ok);
                }),
                1);
      EXPECT_EQ(chooser.layerType, index);
   }
}

// An empty name is refused here, whereas CMakeLayerDlg accepts one.
TEST(NewLayerDlg, AnEmptyNameIsRefused)
{
   ScriptedPrompts prompts;
   CNewLayerDlg dialog;
   EXPECT_EQ(execWith(dialog, [&] {
                typeInto(dialog.c_name, "");
                clickButton(dialog.c_ok);
             }),
             -1);
   EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{"Please enter a name for the new map"});
   EXPECT_EQ(prompts.lastBox()->title, "Warning");
}

// A kind and name given before showing both appear; filling the selector must not replace
// "Streets" with the default name of the axial kind.
TEST(NewLayerDlg, OpensOnTheRememberedKindAndName)
{
   CNewLayerDlg dialog;
   dialog.layerType = 2;
   dialog.name = "Streets";
   showNow(dialog);
   EXPECT_EQ(dialog.c_layer_selector->currentText(), "Axial Map");
   EXPECT_EQ(dialog.c_name->text(), "Streets");
}

// The origin decides which rows are visible and mapKinds which kinds are listed. mapKinds is a sum
// of bits: 3 offers drawing and data maps, and 35, which is 3 plus 32, adds the segment map.
TEST(MakeLayerDlg, EachOriginOffersItsKindsAndRows)
{
   struct Case
   {
      int originKind;
      int kinds;
      QStringList entries;
      bool checkBoxes;
      bool stubRow;
      const char* name;
   };
   const Case cases[] = {
      {CMakeLayerDlg::FROM_DRAWING, 46, {"Data Map", "Axial Map", "Convex Map", "Segment Map"}, false, false,
       "Gate Map"},
      {CMakeLayerDlg::FROM_SHAPE_GRAPH, 35, {"Drawing Map", "Data Map", "Segment Map"}, true, true,
       "Drawing Map"},
      {CMakeLayerDlg::FROM_SHAPE_GRAPH, 3, {"Drawing Map", "Data Map"}, true, true, "Drawing Map"},
      {CMakeLayerDlg::FROM_DATA_MAP, 45, {"Drawing Map", "Axial Map", "Convex Map", "Segment Map"}, true,
       false, "Drawing Map"},
   };
   for (const Case& c : cases) {
      CMakeLayerDlg dialog;
      dialog.originKind = c.originKind;
      dialog.mapKinds = c.kinds;
      dialog.origin = "Shape Graphs: streets";
      // Taken before the first showing, because a dialog without the check boxes is made 75 lower
      // when shown.
      const int designed = dialog.height();
      // Shown twice, as a command may: the list is made afresh each time.
      showNow(dialog);
      hideNow(dialog);
      showNow(dialog);
      EXPECT_EQ(dialog.windowTitle(), "Create New Map");
      EXPECT_EQ(entries(dialog.c_layer_type), c.entries) << c.kinds;
      // The codes run parallel to the entries of the combo box. If a second showing appended
      // instead of starting afresh, this count would double.
      EXPECT_EQ(dialog.kindCodes.size(), static_cast<size_t>(c.entries.size()));
      EXPECT_EQ(dialog.c_layer_type->currentIndex(), 0);
      // The name proposed is that of the first kind listed, and for a data map it is "Gate Map",
      // not the text of the entry.
      EXPECT_EQ(dialog.c_layer_name->text(), c.name) << c.kinds;
      EXPECT_EQ(dialog.c_origin->text(), "Shape Graphs: streets");
      EXPECT_TRUE(dialog.c_origin->isReadOnly());
      EXPECT_EQ(dialog.c_keeporiginal->isVisible(), c.checkBoxes) << c.kinds;
      EXPECT_EQ(dialog.c_push_values->isVisible(), c.checkBoxes) << c.kinds;
      EXPECT_EQ(dialog.c_remove_stubs->isVisible(), c.stubRow) << c.kinds;
      EXPECT_EQ(dialog.c_percentage->isVisible(), c.stubRow) << c.kinds;
      EXPECT_EQ(dialog.label_4->isVisible(), c.stubRow) << c.kinds;
      // After two showings the height may have dropped by 75 only once; taking it off at each
      // showing would give 150.
      EXPECT_EQ(dialog.height(), c.checkBoxes ? designed : designed - 75) << c.kinds;
      hideNow(dialog);
   }
}

TEST(MakeLayerDlg, TheKindChosenSetsTheNameAndTheChoicesItAllows)
{
   CMakeLayerDlg dialog;
   dialog.originKind = CMakeLayerDlg::FROM_SHAPE_GRAPH;
   dialog.mapKinds = 35;
   // Set to false so that the checked box below can only come from the drawing kind, which
   // overrides the value passed in.
   dialog.keepOriginal = false;
   showNow(dialog);
   // "Drawing Map" first: the original is kept and nothing else applies.
   EXPECT_TRUE(dialog.c_keeporiginal->isChecked());
   EXPECT_FALSE(dialog.c_keeporiginal->isEnabled());
   EXPECT_FALSE(dialog.c_push_values->isEnabled());
   EXPECT_FALSE(dialog.c_remove_stubs->isEnabled());
   EXPECT_EQ(dialog.c_percentage->text(), "0");

   // Index 2 is the segment map in the list made from 35, the one kind here that allows stubs to
   // be removed.
   dialog.c_layer_type->setCurrentIndex(2);
   EXPECT_EQ(dialog.c_layer_name->text(), "Segment Map");
   EXPECT_TRUE(dialog.c_keeporiginal->isEnabled());
   EXPECT_TRUE(dialog.c_push_values->isEnabled());
   EXPECT_TRUE(dialog.c_remove_stubs->isEnabled());
   EXPECT_TRUE(dialog.label_4->isEnabled());
   clickButton(dialog.c_remove_stubs);
   // Checking the box proposes 40 and unchecking puts back 0, so a number typed earlier does not
   // outlast the switch.
   EXPECT_EQ(dialog.c_percentage->text(), "40");
   EXPECT_TRUE(dialog.c_percentage->isEnabled());
   clickButton(dialog.c_remove_stubs);
   EXPECT_EQ(dialog.c_percentage->text(), "0");
   EXPECT_FALSE(dialog.c_percentage->isEnabled());

   toggle(dialog.c_push_values);
   // Moving to a data map keeps the ticks already made and disables only the stub choice, whereas
   // going back to the drawing map clears the pushed values.
   dialog.c_layer_type->setCurrentIndex(1);
   EXPECT_EQ(dialog.c_layer_name->text(), "Gate Map");
   EXPECT_TRUE(dialog.c_push_values->isChecked()) << "a data map keeps the check states";
   EXPECT_FALSE(dialog.c_remove_stubs->isEnabled());
   dialog.c_layer_type->setCurrentIndex(0);
   EXPECT_EQ(dialog.c_layer_name->text(), "Drawing Map");
   EXPECT_TRUE(dialog.c_keeporiginal->isChecked());
   EXPECT_FALSE(dialog.c_push_values->isChecked());
}

// mapKinds works both ways: it goes in as the set of kinds on offer, 35, and comes out as the
// single kind chosen.
TEST(MakeLayerDlg, OkGivesTheChosenKindNameAndChoices)
{
   CMakeLayerDlg dialog;
   dialog.originKind = CMakeLayerDlg::FROM_SHAPE_GRAPH;
   dialog.mapKinds = 35;
   EXPECT_EQ(execWith(dialog, [&] {
                dialog.c_layer_type->setCurrentIndex(2);
                typeInto(dialog.c_layer_name, "Streets segments");
                toggle(dialog.c_keeporiginal);
                toggle(dialog.c_push_values);
                // Has to come before the percentage is typed, since checking it enables the field
                // and fills in 40.
                clickButton(dialog.c_remove_stubs);
                typeInto(dialog.c_percentage, "25");
                clickButton(dialog.c_ok);
             }),
             1);
   EXPECT_EQ(dialog.mapKinds, CMakeLayerDlg::SEGMENT);
   EXPECT_EQ(dialog.layerName, "Streets segments");
   EXPECT_FALSE(dialog.keepOriginal);
   EXPECT_TRUE(dialog.pushValues);
   EXPECT_TRUE(dialog.removeStubs);
   EXPECT_EQ(dialog.percentage, 25);

   // This dialog turns nothing away: "forty" is read as 0 and an empty name is passed on, so the
   // caller has to cope with both.
   CMakeLayerDlg blank;
   blank.originKind = CMakeLayerDlg::FROM_SHAPE_GRAPH;
   blank.mapKinds = 35;
   EXPECT_EQ(execWith(blank, [&] {
                blank.c_layer_type->setCurrentIndex(2);
                clickButton(blank.c_remove_stubs);
                typeInto(blank.c_percentage, "forty");
                typeInto(blank.c_layer_name, "");
                clickButton(blank.c_ok);
             }),
             1)
      << "no entry is refused";
   EXPECT_EQ(blank.percentage, 0);
   EXPECT_EQ(blank.layerName, "");
}

// A refused radius leaves both fields alone: radius stays at its opening 10 and selectedOnly stays
// false although its box was toggled.
TEST(ConvertShapesDlg, OpensAtRadiusTenAndPassesAPositiveRadius)
{
   struct Case
   {
      const char* typed;
      bool accepted;
      double radius;
   };
   // The limit is zero itself, so 0.001 is accepted. "nan" and "inf" are turned down with the same
   // message as plain text.
   const Case cases[] = {
      {"2.5", true, 2.5}, {"10", true, 10.0}, {"0.001", true, 0.001}, {"abc", false, 10.0},
      {"0", false, 10.0}, {"-4", false, 10.0}, {"nan", false, 10.0},  {"inf", false, 10.0},
   };
   for (const Case& c : cases) {
      ScriptedPrompts prompts;
      CConvertShapesDlg dialog;
      EXPECT_EQ(dialog.windowTitle(), "Convert Map Shapes");
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_radius->text(), "10");
         EXPECT_EQ(entries(dialog.c_conversion_type), QStringList{"Convert points to polygons;"});
         typeInto(dialog.c_radius, c.typed);
         toggle(dialog.c_selected_only);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, c.accepted ? 1 : -1) << c.typed;
      EXPECT_DOUBLE_EQ(dialog.radius, c.radius) << c.typed;
      // The box is toggled in each row, so this equals the acceptance: true only when OK went
      // through.
      EXPECT_EQ(dialog.selectedOnly, c.accepted) << c.typed;
      if (!c.accepted) {
         EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{"The polygon radius must be a number above 0"});
      }
   }
}
