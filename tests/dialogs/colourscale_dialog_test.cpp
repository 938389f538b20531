/*
 * Checks the colour scale dialog, which stays open beside the documents and learns of them through
 * setCurrentDocument with a document and a notice code. Loading copies the displayed column's
 * range and scale into the dialog's members and widgets; edits change only those until Apply or
 * Apply to All writes them to the map. Thresholds are kept as fractions of the column's range,
 * while the value windows show real values and the sliders percent. Most tests use ShopsDocument,
 * whose rents from 0 to 20 make these conversions easy to follow.
 */
#include <QSlider>

#include <gtest/gtest.h>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "dialogs/colourscaledlg.h"
#include "dialogtest.h"
#include "document/metagraph.h"
#include "tests/document/metagraph_test_support.h"

namespace {

// A document whose displayed map is a data map of four shops with the
// columns "Area" (3 everywhere) and "Rent" (0 to 20), "Rent" displayed.
struct ShopsDocument
{
   QGraphDoc document;
   // Points into the document's own graph and is not freed here.
   ShapeMap* map = nullptr;
   int area = -1;
   int rent = -1;

   ShopsDocument()
   {
      MetaGraph& graph = *document.graph();
      map = &graph.getDataMaps().at(static_cast<size_t>(graph.addDataMap("shops")));
      AttributeTable& table = map->attributes;
      // Columns are kept in name order, so adding "Area" before "Rent" keeps the first index valid
      // after the second insertion.
      area = table.insertColumn("Area");
      rent = table.insertColumn("Rent");
      const float rents[] = {0, 5, 12, 20};
      for (int i = 0; i < 4; i++) {
         const int row = table.insertRow(i + 1);
         table.setValue(row, rent, rents[i]);
         table.setValue(row, area, 3);
      }
      graph.setDisplayedAttribute(rent);
   }

   AttributeTable& table() { return map->attributes; }
   // Tests call this for Area and then Rent after storing a scale, so that displaying Rent again
   // takes up the scale now stored with the column.
   void display(int column) { document.graph()->setDisplayedAttribute(column); }
};

// Drags a slider to a position as the mouse would.
void dragSlider(QSlider* slider, int position)
{
   // QSlider emits sliderMoved only while the slider is held down, so the position has to change
   // between these two calls. setValue alone would look like a change made by code.
   slider->setSliderDown(true);
   slider->setSliderPosition(position);
   slider->setSliderDown(false);
}

// The state for nothing to colour: scaleType is -1, the ends have neutral names, the sliders rest
// at 0 and 100, and the inputs and both buttons are disabled. The second argument tells the
// callers apart in a failure.
void expectEmpty(CColourScaleDlg& dialog, const char* when)
{
   EXPECT_EQ(dialog.scaleType, -1) << when;
   EXPECT_EQ(dialog.c_blue->text(), "Min") << when;
   EXPECT_EQ(dialog.c_red->text(), "Max") << when;
   EXPECT_TRUE(dialog.c_blue_value_window->text().isEmpty()) << when;
   EXPECT_FALSE(dialog.c_blue_value_window->isEnabled()) << when;
   EXPECT_FALSE(dialog.c_red_value_window->isEnabled()) << when;
   EXPECT_EQ(dialog.c_blue_slider_ctrl->value(), 0) << when;
   EXPECT_EQ(dialog.c_red_slider_ctrl->value(), 100) << when;
   EXPECT_FALSE(dialog.c_blue_slider_ctrl->isEnabled()) << when;
   EXPECT_FALSE(dialog.c_color_type->isEnabled()) << when;
   EXPECT_FALSE(dialog.c_ok->isEnabled()) << when;
   EXPECT_FALSE(dialog.c_applytoall->isEnabled()) << when;
}

}  // namespace

// Takes one dialog through three stages: no document, a document whose point map has no graph, and
// the same map once the graph is made. The first two must look alike, and Apply must then change
// neither the scale nor ask for a redraw.
TEST(ColourScaleDlg, WithoutAMapItShowsTheEmptyStateAndAppliesNothing)
{
   CColourScaleDlg dialog;
   EXPECT_EQ(dialog.windowTitle(), " Quelvanor - Set Colour Scale");
   ASSERT_EQ(dialog.c_color_type->count(), 6);
   EXPECT_EQ(dialog.c_color_type->itemText(3), "Quelvanor Classic");
   showNow(dialog);
   expectEmpty(dialog, "no document");

   // A document whose point map has no graph yet has nothing to colour.
   QGraphDoc document;
   MetaGraph& graph = *document.graph();
   doctest::addFilledRoom(graph);
   dialog.setCurrentDocument(&document, 1);
   expectEmpty(dialog, "point map without a graph");

   toggle(dialog.c_show_lines);
   EXPECT_TRUE(dialog.c_ok->isEnabled()) << "a check box enables Apply";
   EXPECT_FALSE(dialog.c_applytoall->isEnabled());
   // A copy, so it keeps the old values if Apply should change the table.
   const ColourScaleParams before = graph.getPointMaps().getDisplayedPointMap().getAttributeTable().displayParams;
   clickButton(dialog.c_ok);
   EXPECT_EQ(document.pendingRedrawLevel(QGraphDoc::VIEW_MAP), 0) << "no redraw for nothing applied";
   const ColourScaleParams after = graph.getPointMaps().getDisplayedPointMap().getAttributeTable().displayParams;
   EXPECT_EQ(after.type, before.type);
   EXPECT_EQ(after.red, before.red);

   // The first notice once the graph exists loads the map: the reference
   // numbers run from 0 to the key of the top-right cell.
   ASSERT_TRUE(graph.makeGraph(nullptr, 0, -1.0));
   // -1 displays the reference numbers instead of a column. Their largest value is the key of the
   // cell at cols - 1, rows - 1, which the test works out below.
   graph.setDisplayedAttribute(-1);
   dialog.setCurrentDocument(&document, 7);
   PointMap& map = graph.getPointMaps().getDisplayedPointMap();
   EXPECT_EQ(dialog.scaleType, 0);
   EXPECT_EQ(dialog.maxValue, pixelKey(PixelRef(static_cast<short>(map.cols - 1), static_cast<short>(map.rows - 1))));
   EXPECT_TRUE(dialog.c_blue_value_window->isEnabled());
   hideNow(dialog);
}

TEST(ColourScaleDlg, ValueWindowsAndSlidersMoveTheThresholdsTogether)
{
   ShopsDocument shops;
   CColourScaleDlg dialog;
   showNow(dialog);
   dialog.setCurrentDocument(&shops.document, 1);
   EXPECT_EQ(dialog.c_blue_value_window->text(), "0.00");
   EXPECT_EQ(dialog.c_red_value_window->text(), "20.00");
   EXPECT_EQ(dialog.c_red_slider_ctrl->value(), 100);
   EXPECT_FALSE(dialog.c_ok->isEnabled()) << "nothing changed yet";

   // 2.5 is 12.5 percent and the slider takes the whole part, 12, while the fraction stays exact.
   // Text that is no number, or none at all, counts as 0. The empty entry must stay last, as the
   // check after the drag expects the window still empty.
   const struct
   {
      const char* typed;
      float fraction;
      int slider;
   } typed[] = {
       {"5", 0.25f, 25}, {"20", 1.0f, 100}, {"2.5", 0.125f, 12}, {"abc", 0.0f, 0}, {"", 0.0f, 0},
   };
   for (const auto& t : typed) {
      typeInto(dialog.c_blue_value_window, t.typed);
      EXPECT_FLOAT_EQ(dialog.params.blue, t.fraction) << t.typed;
      EXPECT_EQ(dialog.c_blue_slider_ctrl->value(), t.slider) << t.typed;
   }
   // The last entry brought the fraction back to its starting 0, yet the buttons are enabled: the
   // edit counts, not the difference from the loaded scale.
   EXPECT_TRUE(dialog.c_ok->isEnabled());
   EXPECT_TRUE(dialog.c_applytoall->isEnabled());

   dragSlider(dialog.c_red_slider_ctrl, 60);
   EXPECT_EQ(dialog.c_red_value_window->text(), "12.00");
   EXPECT_FLOAT_EQ(dialog.params.red, 0.6f);
   // A slider set by code writes nothing.
   dialog.c_blue_slider_ctrl->setValue(80);
   EXPECT_EQ(dialog.c_blue_value_window->text(), "");
   hideNow(dialog);
}

// The list is not in the order of the type numbers, so entry and type need translating both ways:
// type 5 is entry 1 and type 1 is entry 4. The end names follow the type.
TEST(ColourScaleDlg, ScaleTypeChoosesEntryAndEndNames)
{
   const struct
   {
      int type;
      int entry;
      const char* cold;
      const char* hot;
   } cases[] = {
       {0, 0, "Blue", "Red"},  {5, 1, "Blue", "Red"},     {4, 2, "Purple", "Orange"},
       {3, 3, "Blue", "Red"},  {1, 4, "Black", "White"}, {2, 5, "Thin", "Thick"},
   };
   for (const auto& c : cases) {
      ShopsDocument shops;
      // Fractions 0.1 and 0.9 are used because they show in both forms: 0.1 of 20 is "2.00" in the
      // window and 0.9 is slider 90.
      shops.table().setColourScaleParams(shops.rent, ColourScaleParams{0.1f, 0.9f, c.type});
      shops.display(shops.area);
      shops.display(shops.rent);
      CColourScaleDlg dialog;
      dialog.setCurrentDocument(&shops.document, 1);
      EXPECT_EQ(dialog.c_color_type->currentIndex(), c.entry) << c.type;
      EXPECT_EQ(dialog.c_blue->text(), c.cold) << c.type;
      EXPECT_EQ(dialog.c_red->text(), c.hot) << c.type;
      EXPECT_EQ(dialog.c_blue_value_window->text(), "2.00") << c.type;
      EXPECT_EQ(dialog.c_red_slider_ctrl->value(), 90) << c.type;
      EXPECT_FALSE(dialog.c_ok->isEnabled()) << "loading is no change";
   }

   // Choosing an entry renames the ends and keeps what the boxes show.
   ShopsDocument shops;
   shops.map->showCentroids = 1;
   CColourScaleDlg dialog;
   showNow(dialog);
   dialog.setCurrentDocument(&shops.document, 1);
   EXPECT_TRUE(dialog.c_show_centroids->isChecked()) << "loading shows the map's flags";
   toggle(dialog.c_show_fill);
   dialog.c_color_type->setCurrentIndex(4);
   EXPECT_EQ(dialog.scaleType, 1);
   EXPECT_EQ(dialog.c_blue->text(), "Black");
   // The map's flag is not written until Apply, so after one click the box must be the opposite of
   // it, whichever way the flag started.
   EXPECT_EQ(dialog.c_show_fill->isChecked(), shops.map->showFill == 0) << "the box keeps its click";
   EXPECT_TRUE(dialog.c_applytoall->isEnabled());
}

// Apply writes the scale to the displayed column and to the table's current scale; Apply to All
// also reaches the other columns and the reference column. Each button disables what it has dealt
// with, so after Apply there is still something left for Apply to All.
TEST(ColourScaleDlg, ApplyWritesTheDisplayedColumnAndApplyToAllEveryColumn)
{
   ShopsDocument shops;
   CColourScaleDlg dialog;
   showNow(dialog);
   dialog.setCurrentDocument(&shops.document, 1);
   typeInto(dialog.c_blue_value_window, "5");
   // Entry 2 is scale type 4, which is the number expected in the columns below.
   dialog.c_color_type->setCurrentIndex(2);
   toggle(dialog.c_show_lines);
   clickButton(dialog.c_ok);
   EXPECT_FALSE(dialog.c_ok->isEnabled());
   EXPECT_TRUE(dialog.c_applytoall->isEnabled()) << "after Apply only Apply to All stays enabled";
   const ColourScaleParams written = shops.table().getColumn(shops.rent).displayParams;
   EXPECT_FLOAT_EQ(written.blue, 0.25f);
   EXPECT_FLOAT_EQ(written.red, 1.0f);
   EXPECT_EQ(written.type, 4);
   EXPECT_EQ(shops.table().displayParams.type, 4);
   EXPECT_EQ(shops.table().getColumn(shops.area).displayParams.type, 0) << "Apply keeps the other columns";
   EXPECT_EQ(shops.map->showLines, 0) << "the edges box was unticked";
   EXPECT_EQ(shops.document.pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL);
   EXPECT_TRUE(shops.document.isModified()) << "the scale is saved with the columns";

   clickButton(dialog.c_applytoall);
   EXPECT_FALSE(dialog.c_ok->isEnabled());
   EXPECT_FALSE(dialog.c_applytoall->isEnabled());
   EXPECT_EQ(shops.table().getColumn(shops.area).displayParams.type, 4);
   EXPECT_FLOAT_EQ(shops.table().getColumn(shops.area).displayParams.blue, 0.25f);
   EXPECT_EQ(shops.table().refColumnParams.type, 4);

   // Close and Escape only hide: the members stay.
   clickButton(dialog.c_cancel);
   EXPECT_FALSE(dialog.isVisible());
   showNow(dialog);
   pressEscape(dialog);
   EXPECT_FALSE(dialog.isVisible());
   EXPECT_EQ(dialog.scaleType, 4);
}

// When minimum and maximum are both 3, a fraction would mean dividing by 0. The dialog keeps 0 and
// 1 instead and disables the value windows and sliders, but the scale type can still be chosen and
// applied.
TEST(ColourScaleDlg, AColumnOfOneValueHasNoValueControls)
{
   ShopsDocument shops;
   shops.display(shops.area);
   CColourScaleDlg dialog;
   dialog.setCurrentDocument(&shops.document, 1);
   EXPECT_EQ(dialog.minValue, 3.0);
   EXPECT_EQ(dialog.maxValue, 3.0);
   EXPECT_EQ(dialog.c_blue_value_window->text(), "3.00");
   // The list type is written out because line edits and sliders have different pointer types,
   // from which none can be deduced.
   for (QWidget* w : std::initializer_list<QWidget*>{dialog.c_blue_value_window, dialog.c_red_value_window,
                                                     dialog.c_blue_slider_ctrl, dialog.c_red_slider_ctrl}) {
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
   }
   EXPECT_TRUE(dialog.c_color_type->isEnabled()) << "the scale can still be chosen";
   EXPECT_FLOAT_EQ(dialog.params.blue, 0.0f) << "no fraction from an empty range";
   EXPECT_FLOAT_EQ(dialog.params.red, 1.0f);
   dialog.c_color_type->setCurrentIndex(1);
   clickButton(dialog.c_ok);
   const ColourScaleParams written = shops.table().getColumn(shops.area).displayParams;
   EXPECT_EQ(written.type, 5);
   EXPECT_FLOAT_EQ(written.red, 1.0f);
}

// The steps share one dialog and build on each other, so their order matters. Code 1 makes a
// document current, code 0 says that it is going, and the other codes used here are notices that
// reload it.
TEST(ColourScaleDlg, NoticesReloadOnlyForTheCurrentDocument)
{
   ShopsDocument first;
   ShopsDocument second;
   second.table().setColourScaleParams(second.rent, ColourScaleParams{0.5f, 1.0f, 3});
   second.display(second.area);
   second.display(second.rent);
   CColourScaleDlg dialog;
   dialog.setCurrentDocument(&first.document, 1);
   ASSERT_EQ(dialog.scaleType, 0);

   // Changes that the dialog has not been told of stay unseen.
   first.table().setColourScaleParams(first.rent, ColourScaleParams{0.0f, 1.0f, 1});
   first.display(first.area);
   first.display(first.rent);
   const struct
   {
      const char* what;
      QGraphDoc* doc;
      int code;
      int scaleType;
   } steps[] = {
       {"code 1 for the current document", &first.document, 1, 0},
       {"a notice of another document", &second.document, 7, 0},
       {"another document going", &second.document, 0, 0},
       {"a notice of the current document", &first.document, 5, 1},
       {"another document becoming current", &second.document, 1, 3},
       {"the current document going", &second.document, 0, -1},
   };
   for (const auto& s : steps) {
      dialog.setCurrentDocument(s.doc, s.code);
      EXPECT_EQ(dialog.scaleType, s.scaleType) << s.what;
   }
   EXPECT_EQ(dialog.document, nullptr);

   // A document busy with a job is not read.
   dialog.setCurrentDocument(&first.document, 1);
   // While a communicator is set the document counts as busy, and a notice puts the dialog in its
   // empty state instead of keeping the old values.
   CMSCommunicator job(&first.document);
   first.document.setCommunicator(&job);
   dialog.setCurrentDocument(&first.document, 7);
   EXPECT_EQ(dialog.scaleType, -1);
   // The job is a local object destroyed before the document, so the document must not be left
   // pointing to it.
   first.document.setCommunicator(nullptr);
}
