/*
 * Builds the main window's commands as QAction objects, keeps them in the window's shared commands
 * record, and places the same objects in menus and tool bars, so a change to one action shows
 * wherever it appears. createActions has to run before createMenus and createToolBars, which place
 * the pointers it stored; the MDI area, the axis selectors and the recent-file actions must exist
 * before they are used here. A triggered action or clicked button reaches a slot, which passes the
 * command to the active map view by slot name, to the document's plot or 3-D view by direct call,
 * or to a dialog or Qt. The two-mode buttons add a step: a menu choice is stored as the family's
 * current action, and the button's slot reads it back.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/graphdoc.h"
#include "app/startup.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/quelvaneoptionsdlg.h"
#include "views/mapview.h"
#include "views/plotview.h"
#include "views/tableview.h"
#include "views/view3d.h"

// The actions, menus and tool bars of the main window, and the slots of the
// commands that only hand on to a view, a dialog or Qt.

namespace {

// Where the four help entries send the desktop's web browser.
const char* const problemsAddress = "https://quelvanor.example.org/support/ideas";
const char* const handbookAddress = "https://quelvanor.example.org/docs/quelvanor-handbook.pdf";
const char* const tutorialsAddress = "https://quelvanor.example.org/docs/tutorials";
const char* const scriptingAddress = "https://quelvanor.example.org/docs/vemoscript";

using Slot = void (MainWindow::*)();

// What the command tables give for one action; every text passes through
// the main window's translation, resource paths do not.
struct Command
{
   // The text is also what the menus show, so an ampersand marks the letter that Alt or the open
   // menu reacts to.
   const char* text;
   // Leave out a key, icon or tip with an empty string, not a null pointer: makeAction reads the
   // first character of each to decide whether to set it.
   const char* key;
   const char* icon;
   // A tip may hold two texts with a line break between them; the whole string goes to the status
   // tip as it stands.
   const char* tip;
};

// The window becomes the action's parent and deletes it, so callers may keep plain pointers. Pass
// a null slot when the signal is to go to another object, when a menu handles the choice for its
// actions, or when the action only shows text.
QAction* makeAction(MainWindow* window, const Command& command, Slot slot, bool checkable = false)
{
   auto* action = new QAction(MainWindow::tr(command.text), window);
   if (*command.icon != '\0') {
      action->setIcon(QIcon(command.icon));
   }
   if (*command.key != '\0') {
      // The key is translated before it is parsed, so a translation can give a language its own
      // shortcut. It has to stay in a form QKeySequence can read.
      action->setShortcut(QKeySequence(MainWindow::tr(command.key)));
   }
   if (*command.tip != '\0') {
      action->setStatusTip(MainWindow::tr(command.tip));
   }
   action->setCheckable(checkable);
   if (slot != nullptr) {
      // The triggered signal carries the checked state, but a Slot takes no arguments and Qt drops
      // it. A slot of a checkable action therefore has to find the state elsewhere or simply flip
      // its own.
      QObject::connect(action, &QAction::triggered, window, slot);
   }
   return action;
}

// A checkable action of a button's drop-down, carrying its tool code.
QAction* makeModeAction(MainWindow* window, const char* text, int code, const char* tip, QActionGroup* group)
{
   // No slot is connected, because the drop-down's own triggered signal reports the choice
   // together with the action. Connecting one here as well would run the command twice.
   QAction* action = makeAction(window, {text, "", "", tip}, nullptr, true);
   // toolCode reads this number back later; it is how the slots tell the modes of one family
   // apart.
   action->setData(code);
   group->addAction(action);
   return action;
}

// The window owns the group. Checking one checkable member clears the mark on the member that had
// it, and clicking the marked member leaves it marked.
QActionGroup* exclusiveGroup(MainWindow* window)
{
   // Exclusive, as Qt makes a group.
   return new QActionGroup(window);
}

QToolButton* makeModeButton(const char* icon, const char* tip)
{
   // The tool bar that places the button becomes its parent.
   auto* button = new QToolButton;
   button->setIcon(QIcon(icon));
   // Being checkable lets the button stay pressed to show the mode in force; the button group set
   // up in createActions then keeps the buttons exclusive.
   button->setCheckable(true);
   if (*tip != '\0') {
      button->setStatusTip(MainWindow::tr(tip));
   }
   return button;
}

// The button's drop-down: a separate arrow opens it, a click on the button
// itself repeats the family's current action. The first action is the
// menu's default and starts checked.
QMenu* attachModeMenu(MainWindow* window, QToolButton* button, std::initializer_list<QAction*> actions)
{
   // QToolButton::setMenu does not take ownership of the menu, so the window is made its parent to
   // have it deleted.
   auto* menu = new QMenu(window);
   for (QAction* action : actions) {
      menu->addAction(action);
   }
   // The list must hold at least one action, since its first element is read without a test. It
   // should also be the action the family starts with as current, or the check mark and the
   // button's click would disagree.
   QAction* first = *actions.begin();
   menu->setDefaultAction(first);
   // setChecked emits toggled but not triggered, so marking the default during set-up starts no
   // command.
   first->setChecked(true);
   button->setMenu(menu);
   button->setPopupMode(QToolButton::MenuButtonPopup);
   return menu;
}

// Adds the entries in order; a null entry is a separator.
void addEntries(QWidget* to, std::initializer_list<QAction*> entries)
{
   // Taking a QWidget lets one function fill both menus and tool bars: QWidget::addAction sends an
   // event to which each of them responds by showing the entry. It does not take ownership, so one
   // action can stand in several places.
   for (QAction* entry : entries) {
      if (entry == nullptr) {
         // The separator belongs to the widget it stands in, unlike the other entries, which
         // belong to the window.
         auto* separator = new QAction(to);
         separator->setSeparator(true);
         to->addAction(separator);
      } else {
         to->addAction(entry);
      }
   }
}

int toolCode(const QAction* action)
{
   // Both a null action and one without data give 0, because an invalid QVariant converts to 0.
   // Callers compare the result with a known code, so such an action falls to their second or last
   // choice.
   return action != nullptr ? action->data().toInt() : 0;
}

// Hands a command on to a slot of a view, by name.
void runViewSlot(QObject* view, const char* slot)
{
   // Without a view the command does nothing, which lets callers pass the active map view
   // untested.
   if (view != nullptr) {
      // The name is looked up at run time in the view's meta-object, so it must match a slot or
      // invokable method there without arguments. A misspelt or renamed slot still compiles; Qt
      // then prints a warning and the command has no effect, as the result is not looked at.
      QMetaObject::invokeMethod(view, slot);
   }
}

QMdiSubWindow* subWindowOf(QMdiArea* area, const QWidget* widget)
{
   // An MDI area lists its sub-windows and not the widgets inside them, so the search compares
   // each one's inner widget by pointer. Pass a real widget: a null one would match a sub-window
   // that has nothing in it.
   for (QMdiSubWindow* window : area->subWindowList()) {
      if (window->widget() == widget) {
         return window;
      }
   }
   return nullptr;
}

} // namespace

// Run this once per window. Every call would make a new set of actions and connect the selectors
// again, so that one change of row would be handed on twice.
void MainWindow::createActions()
{
   // The pictures are needed from here on, whoever made the window.
   registerResources();
   // A reference, not a copy: the pointers stored below have to end up in the window's own record,
   // where the other methods read them.
   MainWindowCommands& c = commands;

   c.fileNew = makeAction(this, {"&New", "Ctrl+N", ":/images/new.png", "Create a new graph workspace\nNew Workspace"},
                          &MainWindow::OnFileNew);
   c.fileOpen = makeAction(this, {"&Open...", "Ctrl+O", ":/images/open.png",
                                  "Open an existing graph workspace\nOpen Workspace"},
                           &MainWindow::OnFileOpen);
   c.fileClose = makeAction(this, {"&Close", "", "", "Close the active graph workspace\nClose Workspace"},
                            &MainWindow::OnFileClose);
   c.fileSave = makeAction(this, {"&Save", "Ctrl+S", ":/images/save.png", "Save the active graph workspace\nSave workspace"},
                           &MainWindow::OnFileSave);
   c.fileSaveAs = makeAction(this, {"Save &As...", "", "",
                                    "Save the active graph workspace with a new name\nSave Workspace As"},
                             &MainWindow::OnFileSaveAs);
   c.fileProperties = makeAction(this, {"Properties...", "", "", "Edit graph workspace properties\nWorkspace Properties"},
                                 &MainWindow::OnFileProperties);
   c.filePrint = makeAction(this, {"&Print...", "Ctrl+P", "", "Print the active graph workspace\nPrint Workspace"},
                            &MainWindow::OnFilePrint);
   c.filePrintPreview = makeAction(this, {"Print Pre&view", "", "", "Display full pages\nPrint Preview"},
                                   &MainWindow::OnFilePrintPreview);
   c.filePrintSetup = makeAction(this, {"P&rint Setup...", "", "", "Change the printer and printing options\nPrint Setup"},
                                 &MainWindow::OnFilePrintSetup);
   c.fileExit = makeAction(this, {"E&xit", "", "", "Quit the application; prompts to save documents\nExit"},
                           &MainWindow::OnFileExit);

   c.editUndo = makeAction(this, {"&Undo", "Ctrl+Z", "", "Undo the last action\nUndo"}, &MainWindow::OnEditUndo);
   c.editCopyData = makeAction(this, {"Copy &Data", "", "", ""}, &MainWindow::OnEditCopyData);
   // The text and the slot names differ here: Copy Screen runs OnEditCopy and Export Screen runs
   // OnEditSave, and those are also the names looked up in the map view. Rename on both sides
   // together.
   c.editCopyScreen = makeAction(this, {"Copy &Screen", "Ctrl+C", "", "Copy the screen contents to clipboard\nCopy Screen"},
                                 &MainWindow::OnEditCopy);
   c.editExportScreen = makeAction(this, {"&Export Screen...", "", "",
                                          "Export the screen as an Encapsulated Postscript file\nExport Screen"},
                                   &MainWindow::OnEditSave);
   c.editClear = makeAction(this, {"&Clear", "Del", "", "Erase the selection\nErase"}, &MainWindow::OnEditClear);
   c.editQuery = makeAction(this, {"Select by &Query", "Ctrl+Q", "", ""}, &MainWindow::OnEditQuery);
   c.editSelectToLayer = makeAction(this, {"Selection to &Layer...", "", "",
                                           "Convert the current selection to a new map layer"},
                                    &MainWindow::OnEditSelectToLayer);

   c.mapNew = makeAction(this, {"&New...", "", "", "Create a new map"}, &MainWindow::OnLayerNew);
   c.mapDelete = makeAction(this, {"&Delete...", "", "", "Delete the active map"}, &MainWindow::OnLayerDelete);
   c.mapConvert = makeAction(this, {"&Convert Active Map...", "", "", "Create a new map from the active map"},
                             &MainWindow::OnLayerConvert);
   c.mapConvertDrawing = makeAction(this, {"Convert Drawing &Map...", "", "",
                                           "Create a new map from the displayed drawing maps"},
                                    &MainWindow::OnLayerConvertDrawing);
   c.mapConvertShapes = makeAction(this, {"Convert Map &Shapes...", "", "",
                                          "Convert shapes to other shapes within the current map"},
                                   &MainWindow::OnConvertMapShapes);
   c.mapImport = makeAction(this, {"&Import...", "Ctrl+I", ":/images/down.png", "Import a DXF or points file\nImport Map"},
                            &MainWindow::OnFileImport);
   c.mapExport = makeAction(this, {"&Export...", "Ctrl+E", "", "Export the active map\nExport Map"},
                            &MainWindow::OnFileExport);

   c.addColumn = makeAction(this, {"&Add Column", "", ":/images/win/b-5-19.png", "Add column to the active map\nAdd Column"},
                            &MainWindow::OnAddColumn);
   c.renameColumn = makeAction(this, {"&Rename Column...", "", "", "Rename the currently displayed attribute"},
                               &MainWindow::OnRenameColumn);
   c.updateColumn = makeAction(this, {"&Update Column", "", ":/images/win/b-5-20.png",
                                      "Replace column contents using a VemoScript command\nUpdate Column"},
                               &MainWindow::OnUpdateColumn);
   c.removeColumn = makeAction(this, {"&Remove Column", "", ":/images/win/b-5-21.png",
                                      "Remove column from the active map\nRemove column"},
                               &MainWindow::OnRemoveColumn);
   c.columnProperties = makeAction(this, {"Column &Properties...", "", "", "Summary statistics for the active attribute"},
                                   &MainWindow::OnColumnProperties);
   c.pushValues = makeAction(this, {"&Push Values", "", ":/images/win/b-5-22.png",
                                    "Push values from active map to another map\npushValue"},
                             &MainWindow::OnPushToLayer);

   // Shared by the three menu actions and the tool-bar button that lead to OnToolsPD, so that the
   // same command is described alike wherever it is offered. It stays untranslated here because
   // makeAction and makeModeButton translate it.
   const char* const stepDepthTip = "Step depth from current selection\nStep Depth";
   c.setGrid = makeAction(this, {"Set Grid", "", ":/images/win/b-5-7.png", "Overlay grid on plan\nSet Grid"},
                          &MainWindow::OnEditGrid);
   c.makeGraph = makeAction(this, {"Make &Visibility Graph...", "", "", ""}, &MainWindow::OnToolsMakeGraph);
   c.isovistPath = makeAction(this, {"Make &Isovist Path...", "", "", ""}, &MainWindow::OnToolsIsovistpath);
   c.runVisibilityAnalysis = makeAction(this, {"&Run Visibility Graph Analysis...", "", "", ""}, &MainWindow::OnToolsRun);
   c.visibilityStep = makeAction(this, {"&Visibility Step", "", "", stepDepthTip}, &MainWindow::OnToolsPD);
   // OnToolsMPD serves this entry and the Segment menu's Metric Step. The slot cannot tell from
   // its arguments which of them was used, so a change to it affects both menus.
   c.visibilityMetricStep = makeAction(this, {"&Metric Step", "", "", "Distance from current selection\nMetric Depth"},
                                       &MainWindow::OnToolsMPD);
   c.visibilityAngularStep = makeAction(this, {"&Angular Step", "", "",
                                               "Angular distance from current selection\nAngular Depth"},
                                        &MainWindow::OnToolsAPD);
   c.linesToMergePoints = makeAction(this, {"Convert Data Map Lines to Merge Points", "", "",
                                            "Convert displayed data map lines to merge points for current visibility graph"},
                                     &MainWindow::OnToolsPointConvShapeMap);
   c.runAgentAnalysis = makeAction(this, {"&Run Agent Analysis", "", "", ""}, &MainWindow::OnToolsAgentRun);
   c.loadAgentProgram = makeAction(this, {"&Load Agent Program", "", "", ""}, &MainWindow::OnToolsAgentLoadProgram);
   c.runGraphAnalysis = makeAction(this, {"&Run Graph Analysis...", "", "",
                                          "Analyse currently displayed axial line map\nAxial analysis"},
                                   &MainWindow::OnToolsRunAxa);
   // Ctrl+D starts the step-depth command from here alone: the segment
   // sub-menu's "&Angular Step" starts the same command, and a key that two
   // actions carry would start neither.
   c.axialStepDepth = makeAction(this, {"Step &Depth", "Ctrl+D", "", stepDepthTip}, &MainWindow::OnToolsPD);
   c.fewestLineMap = makeAction(this, {"Reduce to &Fewest Line Map...", "", "", ""},
                                &MainWindow::OnToolsMakeFewestLineMap);
   c.pointsToUnlinks = makeAction(this, {"Convert Data Map Points to Unlinks", "", "",
                                         "Convert displayed data map points to unlinks for current axial map"},
                                  &MainWindow::OnToolsAxialConvShapeMap);
   c.loadUnlinks = makeAction(this, {"Load Unlinks from File...", "", "", ""}, &MainWindow::OnToolsLineLoadUnlinks);
   c.runSegmentAnalysis = makeAction(this, {"&Run Angular Segment Analysis...", "", "", ""}, &MainWindow::OnToolsRunSeg);
   c.runTopologicalAnalysis = makeAction(this, {"Run &Topological or Metric Analysis...", "", "", ""},
                                         &MainWindow::OnToolsTopomet);
   // A separate action from the Visibility and Axial ones although it runs the same slot, which
   // lets it have its own text. Giving it a key they use would make the key ambiguous.
   c.segmentAngularStep = makeAction(this, {"&Angular Step", "", "", stepDepthTip}, &MainWindow::OnToolsPD);
   c.segmentTopologicalStep = makeAction(this, {"&Topological Step", "", "", ""}, &MainWindow::OnToolsTPD);
   c.segmentMetricStep = makeAction(this, {"&Metric Step", "", "", ""}, &MainWindow::OnToolsMPD);
   c.toolsOptions = makeAction(this, {"Options...", "", "", ""}, &MainWindow::OnToolsOptions);

   c.viewBackground = makeAction(this, {"&Background...", "", "",
                                        "Turns the current selection into a layer object [Ctrl+G]\nAdd Layer Object"},
                                 &MainWindow::OnWindowBackground);
   c.viewForeground = makeAction(this, {"&Foreground...", "", "", "Clear agent trails"}, &MainWindow::OnWindowForeground);
   c.recentreView = makeAction(this, {"&Recentre View", "", ":/images/win/b-5-6.png", "Fit map to window\nRecentre"},
                               &MainWindow::OnViewCentreView);
   // Qt flips the check mark before the slot runs, so by the time OnViewShowGrid is called the
   // action already shows the new state.
   c.showGrid = makeAction(this, {"Show &Grid", "", "", "Display grid"}, &MainWindow::OnViewShowGrid, true);
   c.attributeSummary = makeAction(this, {"&Attribute Summary...", "", "",
                                          "Show summarised attribute information for selected points"},
                                   &MainWindow::OnViewSummary);

   // The Window menu's actions are members of the window itself rather than of the commands
   // record. createMenus does not add them by name; it calls updateWindowMenu, so they have to be
   // made before that call.
   windowMapAct = makeAction(this, {"&Map", "", "", ""}, &MainWindow::OnWindowMap, true);
   windowScatterAct = makeAction(this, {"&Scatter Plot", "", "", ""}, &MainWindow::OnViewScatterplot, true);
   windowTableAct = makeAction(this, {"&Table", "", "", ""}, &MainWindow::OnViewTable, true);
   window3DAct = makeAction(this, {"&3D View", "", "", ""}, &MainWindow::OnWindow3dView, true);
   windowColourRangeAct = makeAction(this, {"&Colour Range", "", "", ""}, &MainWindow::OnViewColourRange);
   windowCascadeAct = makeAction(this, {"C&ascade", "", "", "Arrange windows so they overlap\nCascade Windows"}, nullptr);
   // makeAction can connect to slots of MainWindow alone. This command belongs to the MDI area, so
   // the action is made with a null slot and connected by hand; the same goes for tiling below.
   connect(windowCascadeAct, &QAction::triggered, mdiArea(), &QMdiArea::cascadeSubWindows);
   windowTileAct = makeAction(this, {"T&ile", "", "", "Arrange windows as non-overlapping tiles\nTile Windows"}, nullptr);
   connect(windowTileAct, &QAction::triggered, mdiArea(), &QMdiArea::tileSubWindows);
   windowArrangeAct = makeAction(this, {"A&rrange Icons", "", "", "Arrange icons at the bottom of the window\nArrange Icons"},
                                 nullptr);

   c.helpBugs = makeAction(this, {"Submit Problems/Ideas", "", "", "View or Submit Problems and Ideas online"},
                           &MainWindow::OnHelpBugs);
   c.helpManual = makeAction(this, {"Get the PDF &Handbook", "", "", "View the Quelvane handbook"},
                             &MainWindow::OnHelpManual);
   c.helpTutorials = makeAction(this, {"Online &Tutorials", "", "", "View the Quelvane tutorials online"},
                                &MainWindow::OnHelpTutorials);
   c.helpScripting = makeAction(this, {"Online &Scripting Manual", "", "", "See the VemoScript web page"},
                                &MainWindow::OnHelpVemoManual);
   c.helpAbout = makeAction(this, {"About &Quelvanor...", "", "",
                                   "Display program information, version number and copyright\nAbout"},
                            &MainWindow::OnAppAbout);

   c.invertColourRange = makeAction(this, {"Invert Colour Range", "", ":/images/win/b-5-18.png",
                                           "Invert the colour range\nInvert Colour Range"},
                                    &MainWindow::OninvertColor);
   c.zoomToSelection = makeAction(this, {"Zoom to Selection", "", ":/images/win/b-5-5.png",
                                         "Zoom in on current selected items\nZoom to Selection"},
                                  &MainWindow::OnzoomTo);

   // An action serves as a caption on the plot tool bar, in front of the axis selector. It is
   // disabled so that it reads as plain text and cannot be clicked.
   c.plotXLabel = makeAction(this, {"X = ", "", "", ""}, nullptr);
   c.plotXLabel->setEnabled(false);
   c.plotYLabel = makeAction(this, {"Y = ", "", "", ""}, nullptr);
   c.plotYLabel->setEnabled(false);
   c.toggleColour = makeAction(this, {"Toggle Colour", "", ":/images/win/b-7-1.png",
                                      "Toggle colour display on and off\nToggle Colour"},
                               &MainWindow::OntoggleColor, true);
   c.toggleOrigin = makeAction(this, {"Toggle origin on/off", "", ":/images/win/b-7-2.png",
                                      "Toggle graph intersect at origin of X, Y values\nToggle origin on/off"},
                               &MainWindow::OntoggleOrg, true);
   c.viewTrendLine = makeAction(this, {"View trend line", "", ":/images/win/b-7-3.png", "Show regression line\nView trend line"},
                                &MainWindow::OnviewTrend, true);
   c.plotEquation = makeAction(this, {"", "", ":/images/win/b-7-4.png", ""}, &MainWindow::OnYX, true);
   c.plotRSquared = makeAction(this, {"", "", ":/images/win/b-7-5.png", ""}, &MainWindow::OnRtwo, true);
   // Each selector hands on the text of the row it moved to.
   connect(xAxisSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
           [this](int row) { OnSelchangeViewSelector_X(xAxisSelector->itemText(row)); });
   connect(yAxisSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
           [this](int row) { OnSelchangeViewSelector_Y(yAxisSelector->itemText(row)); });

   // These groups serve the 3-D tool bar: agentsGroup for the running state and modes3dGroup for
   // what the mouse does. Keeping them apart lets a mark on Play stand beside a mark on, say, 3D
   // Rot.
   c.tracesGroup = exclusiveGroup(this);
   c.agentsGroup = exclusiveGroup(this);
   c.modes3dGroup = exclusiveGroup(this);
   c.importTraces = makeAction(this, {"Import Traces", "", ":/images/win/b-4-1.png",
                                      "Import agent traces from a file\nImport Traces"},
                               &MainWindow::OnToolsImportTraces);
   // Import Traces is not checkable, so membership of the group gives it no lasting mark; it stays
   // a plain one-shot command.
   c.tracesGroup->addAction(c.importTraces);
   c.addAgent = makeAction(this, {"Add Agent", "", ":/images/win/b-4-2.png", ""}, &MainWindow::OnAddAgent, true);
   c.agentsPlay = makeAction(this, {"Agents Play", "", ":/images/win/b-4-3.png", ""}, &MainWindow::OnToolsAgentsPlay, true);
   c.agentsPause = makeAction(this, {"Agents Pause", "", ":/images/win/b-4-4.png", ""}, &MainWindow::OnToolsAgentsPause,
                              true);
   // Stop is not checkable either. Triggering it does not take the mark from Play or Pause,
   // because a Qt group acts when a member becomes checked, and this one cannot.
   c.agentsStop = makeAction(this, {"Agents Stop", "", ":/images/win/b-4-5.png", ""}, &MainWindow::OnToolsAgentsStop);
   for (QAction* action : {c.agentsPlay, c.agentsPause, c.agentsStop}) {
      c.agentsGroup->addAction(action);
   }
   // Left out of both groups on purpose of independence: the trails can be on or off whatever the
   // mouse mode or running state is. The Filled switch further down stands alone in the same way.
   c.agentTrails = makeAction(this, {"Agent Trails", "", ":/images/win/b-4-6.png", ""}, &MainWindow::OnAgentTrails, true);
   c.rotate3d = makeAction(this, {"3D Rot", "", ":/images/win/b-4-7.png", ""}, &MainWindow::On3dRot, true);
   c.pan3d = makeAction(this, {"3D Pan", "", ":/images/win/b-4-8.png", ""}, &MainWindow::On3dPan, true);
   c.zoom3d = makeAction(this, {"3D Zoom", "", ":/images/win/b-4-9.png", ""}, &MainWindow::On3dZoom, true);
   c.playLoop = makeAction(this, {"Play Loop", "", ":/images/win/b-4-10.png", ""}, &MainWindow::OnPlayLoop, true);
   // Add Agent is a mouse mode like rotating, panning and zooming, so it joins their group and not
   // the one of Play and Pause. Choosing it clears the mark on whichever of the others had it.
   for (QAction* action : {c.rotate3d, c.pan3d, c.zoom3d, c.playLoop, c.addAgent}) {
      c.modes3dGroup->addAction(action);
   }
   c.filled3d = makeAction(this, {"3D Filled", "", ":/images/win/b-4-11.png", ""}, &MainWindow::On3dFilled, true);

   // The mode buttons, their drop-downs and the exclusive groups.
   c.zoomGroup = exclusiveGroup(this);
   c.fillGroup = exclusiveGroup(this);
   c.lineGroup = exclusiveGroup(this);
   c.isovistGroup = exclusiveGroup(this);
   c.linkGroup = exclusiveGroup(this);
   // The mode actions have to be made before the menus that list them and before the current
   // pointers below. The group keeps one mark in each family, and the code stored in each action
   // chooses between the view's slots later.
   c.zoomIn = makeModeAction(this, "Zoom in", TOOL_ZOOM_IN,
                             "Zoom into or out of (using Alt-key) view of map\nZoom In", c.zoomGroup);
   c.zoomOut = makeModeAction(this, "Zoom out", TOOL_ZOOM_OUT,
                              "Zoom out of or into (using Alt-key) view of map\nZoom Out", c.zoomGroup);
   c.standardFill = makeModeAction(this, "Standard Fill", TOOL_FILL, "Standard Fill grid spaces with points\nFill",
                                   c.fillGroup);
   c.contextFill = makeModeAction(this, "Context Fill", TOOL_SEMI_FILL, "Context Fill grid spaces with points\nFill",
                                  c.fillGroup);
   c.augmentedFill = makeModeAction(this, "Augmented Fill", TOOL_AUGMENTED_FILL,
                                    "Augmented Fill grid spaces with points\nFill", c.fillGroup);
   c.lineMode = makeModeAction(this, "Line", TOOL_LINE, "Draw a new line\nLine", c.lineGroup);
   c.polygonMode = makeModeAction(this, "Polygon", TOOL_POLYGON, "Draw a new polygon\nPolygon", c.lineGroup);
   c.isovistMode = makeModeAction(this, "Isovisit", TOOL_ISOVIST, "Make a new isovist\nIsovist", c.isovistGroup);
   c.partialIsovistMode = makeModeAction(this, "Partial isovisist", TOOL_HALF_ISOVIST,
                                         "Make a new partial isovist\nPartial Isovist", c.isovistGroup);
   c.linkMode = makeModeAction(this, "Link", TOOL_JOIN, "merge points together\nLink", c.linkGroup);
   c.unlinkMode = makeModeAction(this, "unLink", TOOL_UNJOIN, "unmerge points\nUnlink", c.linkGroup);
   // Each family starts on its first mode. Three things must agree on that: this pointer, the
   // first action given to attachModeMenu, which gets the check mark, and the picture given to the
   // button. Fill has no such pointer, because its button does not remember the last choice.
   c.currentZoom = c.zoomIn;
   c.currentLine = c.lineMode;
   c.currentIsovist = c.isovistMode;
   c.currentLink = c.linkMode;

   // The buttons are made here and not in createToolBars because the menus, the button group and
   // the connections below need them.
   c.selectButton = makeModeButton(":/images/win/b-5-1.png", "Select a grid point\nSelect");
   c.dragButton = makeModeButton(":/images/win/b-5-2.png", "Click and drag to move map\nDrag");
   // This is the picture of the family's first mode; chooseMode swaps it when another mode is
   // picked.
   c.zoomButton = makeModeButton(":/images/win/b-5-3.png", "");
   c.fillButton = makeModeButton(":/images/win/b-5-8.png", "");
   c.pencilButton = makeModeButton(":/images/win/b-5-9.png",
                                   "Fill grid spaces individually (or click on a filled space to clear)\nPencil");
   c.lineButton = makeModeButton(":/images/win/b-5-10.png", "");
   c.isovistButton = makeModeButton(":/images/win/b-5-12.png", "");
   c.axialMapButton = makeModeButton(":/images/win/b-5-14.png",
                                     "Construct all line axial map from a seed point\nAxial Map");
   c.stepDepthButton = makeModeButton(":/images/win/b-5-15.png", stepDepthTip);
   c.linkButton = makeModeButton(":/images/win/b-5-16.png", "");
   // The order in the list matters: the first action becomes the menu's default and gets the check
   // mark, so it has to be the one the family starts with.
   c.zoomMenu = attachModeMenu(this, c.zoomButton, {c.zoomIn, c.zoomOut});
   c.fillMenu = attachModeMenu(this, c.fillButton, {c.standardFill, c.contextFill});
   c.lineMenu = attachModeMenu(this, c.lineButton, {c.lineMode, c.polygonMode});
   c.isovistMenu = attachModeMenu(this, c.isovistButton, {c.isovistMode, c.partialIsovistMode});
   c.linkMenu = attachModeMenu(this, c.linkButton, {c.linkMode, c.unlinkMode});

   // The group unchecks the old button when another is checked, by click or from code. It does not
   // own the buttons, and its ids play no part in choosing the slot: each button is connected on
   // its own.
   c.modeButtons = new QButtonGroup(this);
   c.modeButtons->setExclusive(true);
   // Link and Step Depth share an id; only the group's exclusivity is used.
   const std::pair<QToolButton*, int> ids[] = {{c.selectButton, 0}, {c.dragButton, 1},    {c.zoomButton, 2},
                                               {c.fillButton, 8},   {c.pencilButton, 9},  {c.lineButton, 10},
                                               {c.isovistButton, 12}, {c.axialMapButton, 14}, {c.stepDepthButton, 15},
                                               {c.linkButton, 15}};
   // Because 15 stands for two buttons, finding a button by id would not be reliable; use the
   // pointers in the commands record instead.
   for (const auto& [button, id] : ids) {
      c.modeButtons->addButton(button, id);
   }

   // The clicked signal comes from a click and not from setChecked. Code can therefore press a
   // button to show a mode without starting its command, and the menu slots below depend on that.
   connect(c.selectButton, &QToolButton::clicked, this, &MainWindow::SelectButtonTriggered);
   connect(c.dragButton, &QToolButton::clicked, this, &MainWindow::DragButtonTriggered);
   connect(c.zoomButton, &QToolButton::clicked, this, &MainWindow::zoomButtonTriggered);
   connect(c.fillButton, &QToolButton::clicked, this, &MainWindow::FillButtonTriggered);
   connect(c.pencilButton, &QToolButton::clicked, this, &MainWindow::SelectPenTriggered);
   connect(c.lineButton, &QToolButton::clicked, this, &MainWindow::LineButtonTriggered);
   connect(c.isovistButton, &QToolButton::clicked, this, &MainWindow::isoButtonTriggered);
   connect(c.axialMapButton, &QToolButton::clicked, this, &MainWindow::AxialMapTriggered);
   connect(c.stepDepthButton, &QToolButton::clicked, this, &MainWindow::StepDepthTriggered);
   connect(c.linkButton, &QToolButton::clicked, this, &MainWindow::joinButtonTriggered);
   // The menu's signal passes on the action that was picked, and that argument is how the slot
   // learns the mode. A pick in a menu does not click the button, so these slots run the command
   // themselves.
   connect(c.zoomMenu, &QMenu::triggered, this, &MainWindow::zoomModeTriggered);
   connect(c.fillMenu, &QMenu::triggered, this, &MainWindow::FillModeTriggered);
   connect(c.lineMenu, &QMenu::triggered, this, &MainWindow::LineModeTriggered);
   connect(c.isovistMenu, &QMenu::triggered, this, &MainWindow::isoModeTriggered);
   connect(c.linkMenu, &QMenu::triggered, this, &MainWindow::joinTriggered);
}

// Most menus get an update slot on aboutToShow, which Qt emits just before the menu appears. A
// keyboard shortcut opens no menu, so a command started by its key can run without that update;
// its slot has to cope with the state it finds.
void MainWindow::createMenus()
{
   MainWindowCommands& c = commands;
   QMenuBar* bar = menuBar();

   c.fileMenu = bar->addMenu(tr("&File"));
   addEntries(c.fileMenu, {c.fileNew, c.fileOpen, c.fileClose, c.fileSave, c.fileSaveAs, nullptr, c.fileProperties,
                           nullptr, c.filePrint, c.filePrintPreview, c.filePrintSetup});
   // The separator before the recent files shows only while there are any;
   // the Window menu shows it too.
   c.fileMenu->addAction(recentFileSeparator);
   // The actions for recent files are put in once and keep their place between the print commands
   // and Exit. Later changes have to alter these same actions, since nothing here adds new ones.
   for (QAction* recent : recentFileActions) {
      c.fileMenu->addAction(recent);
   }
   // Added in a second call because the recent files had to go in first: entries appear in the
   // order in which they are added.
   addEntries(c.fileMenu, {nullptr, c.fileExit});
   connect(c.fileMenu, &QMenu::aboutToShow, this, &MainWindow::updateFileMenu);

   c.editMenu = bar->addMenu(tr("&Edit"));
   addEntries(c.editMenu, {c.editUndo, nullptr, c.editCopyData, c.editCopyScreen, c.editExportScreen, nullptr,
                           c.editClear, nullptr, c.editQuery, c.editSelectToLayer});
   connect(c.editMenu, &QMenu::aboutToShow, this, &MainWindow::updateEditMenu);

   c.mapMenu = bar->addMenu(tr("&Map"));
   addEntries(c.mapMenu, {c.mapNew, c.mapDelete, nullptr, c.mapConvert, c.mapConvertDrawing, c.mapConvertShapes, nullptr,
                          c.mapImport, c.mapExport});
   connect(c.mapMenu, &QMenu::aboutToShow, this, &MainWindow::updateMapMenu);

   c.attributesMenu = bar->addMenu(tr("&Attributes"));
   addEntries(c.attributesMenu, {c.addColumn, nullptr, c.renameColumn, c.updateColumn, c.removeColumn,
                                 c.columnProperties, nullptr, c.pushValues});
   connect(c.attributesMenu, &QMenu::aboutToShow, this, &MainWindow::updateAttributesMenu);

   c.toolsMenu = bar->addMenu(tr("&Tools"));
   c.visibilityMenu = c.toolsMenu->addMenu(tr("&Visibility"));
   addEntries(c.visibilityMenu, {c.setGrid, c.makeGraph, c.isovistPath, nullptr, c.runVisibilityAnalysis});
   // addMenu places the sub-menu at the current end, so the entries are added in two parts around
   // it. Step Depth thus comes after Run Visibility Graph Analysis and before the last separator.
   c.visibilityStepDepthMenu = c.visibilityMenu->addMenu(tr("Step &Depth"));
   addEntries(c.visibilityStepDepthMenu, {c.visibilityStep, c.visibilityMetricStep, c.visibilityAngularStep});
   addEntries(c.visibilityMenu, {nullptr, c.linesToMergePoints});
   c.agentToolsMenu = c.toolsMenu->addMenu(tr("&Agent Tools"));
   addEntries(c.agentToolsMenu, {c.runAgentAnalysis, c.loadAgentProgram});
   c.axialMenu = c.toolsMenu->addMenu(tr("A&xial / Convex / Murn"));
   // Step Depth is a single entry here, where Visibility and Segment have a sub-menu, and it is
   // the entry that shows the Ctrl+D key.
   addEntries(c.axialMenu, {c.runGraphAnalysis, c.axialStepDepth, nullptr, c.fewestLineMap, nullptr, c.pointsToUnlinks,
                            c.loadUnlinks});
   c.segmentMenu = c.toolsMenu->addMenu(tr("&Segment"));
   addEntries(c.segmentMenu, {c.runSegmentAnalysis, c.runTopologicalAnalysis});
   c.segmentStepDepthMenu = c.segmentMenu->addMenu(tr("Step &Depth"));
   addEntries(c.segmentStepDepthMenu, {c.segmentAngularStep, c.segmentTopologicalStep, c.segmentMetricStep});
   addEntries(c.toolsMenu, {nullptr, c.toolsOptions});
   // The connections are on the sub-menus, so an update runs when that particular sub-menu opens.
   // Opening Tools itself runs none of them.
   connect(c.visibilityMenu, &QMenu::aboutToShow, this, &MainWindow::updateVisibilitySubMenu);
   connect(c.visibilityStepDepthMenu, &QMenu::aboutToShow, this, &MainWindow::updateStepDepthSubMenu);
   connect(c.agentToolsMenu, &QMenu::aboutToShow, this, &MainWindow::updateAgentToolsSubMenu);
   connect(c.axialMenu, &QMenu::aboutToShow, this, &MainWindow::updateAxialSubMenu);
   connect(c.segmentMenu, &QMenu::aboutToShow, this, &MainWindow::updateSegmentSubMenu);
   connect(c.segmentStepDepthMenu, &QMenu::aboutToShow, this, &MainWindow::updateSegmentStepDepthSubMenu);

   c.viewMenu = bar->addMenu(tr("&View"));
   addEntries(c.viewMenu, {c.viewBackground, c.viewForeground, nullptr, c.recentreView, c.showGrid,
                           c.attributeSummary});
   connect(c.viewMenu, &QMenu::aboutToShow, this, &MainWindow::updateViewMenu);

   // Filled each time it opens.
   windowMenu = bar->addMenu(tr("&Window"));
   connect(windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);
   // A first fill, so that the menu has its entries before it is opened for the first time. It
   // needs the actions from createActions.
   updateWindowMenu();

   c.helpMenu = bar->addMenu(tr("&Help"));
   addEntries(c.helpMenu, {c.helpBugs, c.helpManual, c.helpTutorials, c.helpScripting, nullptr, c.helpAbout});
}

void MainWindow::createToolBars()
{
   MainWindowCommands& c = commands;
   // The helper takes the plain title because it is used twice, once translated for the user and
   // once untranslated as the object name.
   auto addBar = [this](const char* title) {
      QToolBar* bar = addToolBar(tr(title));
      // QMainWindow tells tool bars apart by object name when it saves or restores their layout.
      // The untranslated title keeps that name the same in every language.
      bar->setObjectName(title);
      bar->setIconSize(QSize(16, 16));
      bar->setMovable(false);
      return bar;
   };

   c.fileToolBar = addBar("File");
   // These are the same action objects as in the menus, so disabling one there greys its tool-bar
   // button too. Their order here is independent of the menus.
   addEntries(c.fileToolBar, {c.fileNew, c.fileOpen, c.mapImport, c.fileSave, nullptr, c.addColumn, c.updateColumn,
                              c.removeColumn, c.pushValues, nullptr, c.invertColourRange});

   c.editToolBar = addBar("Edit");
   // The tool bar takes ownership of the widget and wraps it in an action of its own. Widgets and
   // actions appear in the order of these calls, which is why the two kinds of call alternate.
   c.editToolBar->addWidget(c.selectButton);
   c.editToolBar->addWidget(c.dragButton);
   c.editToolBar->addWidget(c.zoomButton);
   addEntries(c.editToolBar, {nullptr, c.recentreView, nullptr, c.setGrid});
   c.editToolBar->addWidget(c.fillButton);
   c.editToolBar->addWidget(c.pencilButton);
   c.editToolBar->addWidget(c.lineButton);
   c.editToolBar->addSeparator();
   c.editToolBar->addWidget(c.isovistButton);
   c.editToolBar->addWidget(c.axialMapButton);
   c.editToolBar->addWidget(c.stepDepthButton);
   c.editToolBar->addWidget(c.linkButton);

   c.plotToolBar = addBar("PlotEdit");
   c.plotToolBar->addAction(c.plotXLabel);
   // Inside a tool bar the visibility of a widget follows the action that addWidget returns, so
   // the action is shown here and not the selector itself. Hiding the selector later has to go
   // through that action as well.
   c.plotToolBar->addWidget(xAxisSelector)->setVisible(true);
   addEntries(c.plotToolBar, {nullptr, c.plotYLabel});
   c.plotToolBar->addWidget(yAxisSelector)->setVisible(true);
   addEntries(c.plotToolBar, {nullptr, c.toggleColour, c.toggleOrigin, c.viewTrendLine, c.plotEquation,
                              c.plotRSquared});

   c.view3dToolBar = addBar("3DView");
   addEntries(c.view3dToolBar, {c.importTraces, c.addAgent, nullptr, c.agentsPlay, c.agentsPause, c.agentsStop,
                                nullptr, c.agentTrails, nullptr, c.rotate3d, c.pan3d, c.zoom3d, c.playLoop, nullptr,
                                c.filled3d});

   // Shown only for the kind of view they serve, once a sub-window is active.
   for (QToolBar* bar : {c.editToolBar, c.plotToolBar, c.view3dToolBar}) {
      bar->hide();
   }

   // Emptied first, so that a further call would not append a second set and leave the list with
   // 38 icons.
   c.listIcons.clear();
   for (int i = 1; i <= 19; ++i) {
      // The pictures count from 1 and the list from 0: b-1-1.png is at index 0 and b-1-19.png at
      // index 18. Code that picks an icon by index has to allow for that shift of one.
      c.listIcons.append(QIcon(QString(":/images/win/b-1-%1.png").arg(i)));
   }
}

void MainWindow::actionEvent(QActionEvent* event)
{
   (void)event->action()->data().toInt();
}

// File

void MainWindow::OnFileClose()
{
   // The sub-window closes, not only the view inside it; its close asks the
   // view, which asks its document.
   if (QQuelvaneView* view = activeMapView()) {
      // The area works with sub-windows, so the one around the view has to be found first. If the
      // view is in none of them, the command does nothing.
      if (QMdiSubWindow* window = subWindowOf(mdiArea(), view)) {
         window->close();
      }
   }
}

void MainWindow::OnFilePrint() {}

void MainWindow::OnFilePrintPreview() {}

void MainWindow::OnFilePrintSetup() {}

// The menu's way out is the close button's: the same save questions, the
// same refusal while a job runs and the same settings written.
void MainWindow::OnFileExit()
{
   close();
}

// Edit

void MainWindow::OnEditCopyData() {}

void MainWindow::OnEditCopy()
{
   // The map view has a slot of the same name as this one; the string refers to the view's.
   runViewSlot(activeMapView(), "OnEditCopy");
}

void MainWindow::OnEditSave()
{
   runViewSlot(activeMapView(), "OnEditSave");
}

// View

namespace {

// Offers the colour in the chooser; a cancelled chooser keeps it. Every
// open document's views are asked to redraw, so that the new colour shows.
void chooseColour(MainWindow* window, QRgb& colour)
{
   // The dialog opens on the present colour, and its result is an invalid QColor when the user
   // cancels. That is the one sign of a cancel, so it has to be tested before anything is stored.
   const QColor chosen = QColorDialog::getColor(QColor::fromRgba(colour), window, QString());
   if (!chosen.isValid()) {
      return;
   }
   // Written through the reference straight into the window's member, and before the redraw
   // requests, so that the views find the new value. rgb() gives a fully opaque colour, whatever
   // alpha the old value had.
   colour = chosen.rgb();
   for (QGraphDoc* document : window->documents()) {
      document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
   }
}

} // namespace

void MainWindow::OnWindowBackground()
{
   // The member is passed by reference; chooseColour changes it in place and there is no result to
   // store.
   chooseColour(this, backgroundColour);
}

void MainWindow::OnWindowForeground()
{
   chooseColour(this, foregroundColour);
}

void MainWindow::OnViewCentreView()
{
   if (QGraphDoc* document = activeDocument()) {
      // Goes through the document instead of a view slot: the request names the map views and asks
      // for recentring, so the plot, table and 3-D views are not addressed.
      document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_RECENTRE);
   }
}

// Window

void MainWindow::OnWindowMap()
{
   setActiveSubWindow(activeMapView());
}

namespace {

// Activates the document's view of the kind, or makes one in a new
// sub-window.
template <class View, class Make>
void showDocumentView(MainWindow* window, int slot, Make make)
{
   // The document is taken from the active map view. Without one there is nothing to show a table
   // or plot of, and no view is made.
   QQuelvaneView* mapView = window->activeMapView();
   if (mapView == nullptr) {
      return;
   }
   QGraphDoc* document = mapView->document();
   // The slot number says which kind of view to look for. If the document already has one, it is
   // brought forward, so repeating the command does not pile up views.
   if (QWidget* existing = document->view(slot)) {
      window->setActiveSubWindow(existing);
      return;
   }
   // The factory runs only on this path. It is a callable because the constructors differ: the
   // plot view takes the document alone, the table and the 3-D view take the window too.
   View* view = make(document);
   // The area wraps the view in a new sub-window, which becomes its parent and so owns it.
   window->mdiArea()->addSubWindow(view);
   // A widget added to an area that is already on screen stays hidden until it is shown.
   view->show();
}

} // namespace

void MainWindow::OnViewScatterplot()
{
   showDocumentView<QPlotView>(this, QGraphDoc::VIEW_SCATTER,
                               [](QGraphDoc* document) { return new QPlotView(document); });
}

void MainWindow::OnViewTable()
{
   showDocumentView<tableView>(this, QGraphDoc::VIEW_TABLE,
                               [this](QGraphDoc* document) { return new tableView(document, this); });
}

void MainWindow::OnWindow3dView()
{
   showDocumentView<Q3DView>(this, QGraphDoc::VIEW_3D,
                             [this](QGraphDoc* document) { return new Q3DView(document, this); });
}

// Works as a switch: a visible tool is hidden and keeps its place, a hidden one is moved beside
// the window's right edge and shown. A place the user dragged it to is therefore lost once it has
// been hidden and shown again.
void showOrHideBeside(QWidget* tool, const QWidget* mainWindow)
{
   if (tool->isVisible()) {
      tool->hide();
      return;
   }
   // For a top-level window this is in screen coordinates without the title bar and borders, so
   // the placing suits a tool that is a window of its own and not a child inside another widget.
   const QRect frame = mainWindow->geometry();
   QRect place = tool->geometry();
   // Moves without resizing. With the main window at x 0, y 100 and 1000 wide, right() is 999, so
   // the tool's top right corner goes to (991, 168); a tool 200 wide then starts at x 792.
   place.moveTopRight(QPoint(frame.right() - 8, frame.top() + 68));
   // The place is set before the tool is shown, so that it does not appear at its old spot and
   // then jump.
   tool->setGeometry(place);
   tool->show();
}

void MainWindow::OnViewColourRange()
{
   // The colour scale may not have been made, and then the command does nothing.
   if (commands.colourScale != nullptr) {
      showOrHideBeside(commands.colourScale, this);
   }
}

// Tools

void MainWindow::OnToolsOptions()
{
   // The dialog gets the present setting as its starting value and edits a copy, so cancelling
   // leaves the window's setting as it was.
   CQuelvaneOptionsDlg dialog(simpleVersion, this);
   if (dialog.exec() == QDialog::Accepted) {
      simpleVersion = dialog.simpleVersion;
      // Printed after every accepted dialog, even when the setting has not changed. The message
      // goes through qWarning and so appears at warning level.
      qWarning("%s", simpleVersion ? "SV = True" : "SV = False");
   }
}

// Help

void MainWindow::OnHelpBugs()
{
   // The address goes to the desktop, which picks the program for it. The call's result is not
   // used, so the user gets no message from here if nothing could be opened; the other help slots
   // work the same way.
   QDesktopServices::openUrl(QUrl(problemsAddress));
}

void MainWindow::OnHelpManual()
{
   QDesktopServices::openUrl(QUrl(handbookAddress));
}

void MainWindow::OnHelpTutorials()
{
   QDesktopServices::openUrl(QUrl(tutorialsAddress));
}

void MainWindow::OnHelpVemoManual()
{
   QDesktopServices::openUrl(QUrl(scriptingAddress));
}

void MainWindow::OnAppAbout()
{
   CAboutDlg about(this);
   about.exec();
}

// Mode buttons of the "Edit" tool bar

namespace {

// A family of modes behind one button: choosing from its menu makes the
// action current and shows its image on the button, which stays checked.
struct ModeFamily
{
   QToolButton* button;
   // A reference to the pointer in the commands record, so that chooseMode changes the window's
   // state and not a copy. A ModeFamily is built afresh for each call and must not outlive that
   // record.
   QAction*& current;
   // A family has two modes, told apart by this one code: an action with it is the first, an
   // action with any other code counts as the second. A third mode would need more than a new menu
   // entry.
   int firstCode;
   const char* firstImage;
   const char* secondImage;
};

void chooseMode(const ModeFamily& family, QAction* chosen)
{
   // Only records and shows the choice; it does not start the mode. Callers run the button's slot
   // afterwards, which reads this pointer, so the order of those two calls matters.
   family.current = chosen;
   // With Zoom out chosen, its code is not TOOL_ZOOM_IN, so the button gets the second image,
   // b-5-4.png; choosing Zoom in again brings back b-5-3.png.
   family.button->setIcon(QIcon(toolCode(chosen) == family.firstCode ? family.firstImage : family.secondImage));
   // The button group releases the button that was down before. No clicked signal comes from this,
   // so the command is not started a second time.
   family.button->setChecked(true);
}

// The first view slot for the family's first code, the second otherwise.
void runFamilySlot(QQuelvaneView* view, const ModeFamily& family, const char* firstSlot, const char* secondSlot)
{
   // If Line was chosen last, the line button runs OnEditLineTool; after Polygon it runs
   // OnEditPolygon, until the menu is used again.
   runViewSlot(view, toolCode(family.current) == family.firstCode ? firstSlot : secondSlot);
}

ModeFamily zoomFamily(MainWindowCommands& c)
{
   // The first image must be the one createActions gives the button, because the button starts
   // with that picture without passing through chooseMode. The same holds for the three families
   // below.
   return {c.zoomButton, c.currentZoom, TOOL_ZOOM_IN, ":/images/win/b-5-3.png", ":/images/win/b-5-4.png"};
}

ModeFamily lineFamily(MainWindowCommands& c)
{
   return {c.lineButton, c.currentLine, TOOL_LINE, ":/images/win/b-5-10.png", ":/images/win/b-5-11.png"};
}

ModeFamily isovistFamily(MainWindowCommands& c)
{
   return {c.isovistButton, c.currentIsovist, TOOL_ISOVIST, ":/images/win/b-5-12.png", ":/images/win/b-5-13.png"};
}

ModeFamily linkFamily(MainWindowCommands& c)
{
   return {c.linkButton, c.currentLink, TOOL_JOIN, ":/images/win/b-5-16.png", ":/images/win/b-5-17.png"};
}

// Standard fill for its code, context fill for its code, else augmented.
void runFill(QQuelvaneView* view, int code)
{
   // Any code other than the first two ends in the augmented fill, including the 0 that toolCode
   // gives for an action without data.
   runViewSlot(view, code == TOOL_FILL        ? "OnEditFill"
                     : code == TOOL_SEMI_FILL ? "OnEditSemiFill"
                                              : "OnEditAugmentFill");
}

} // namespace

void MainWindow::SelectButtonTriggered()
{
   // The button is already down when this runs, since Qt changes the check mark before it emits
   // clicked. If there is no active map view, nothing more happens.
   runViewSlot(activeMapView(), "OnEditSelect");
}

void MainWindow::DragButtonTriggered()
{
   runViewSlot(activeMapView(), "OnViewMove");
}

void MainWindow::zoomButtonTriggered()
{
   // Repeats the mode picked last, which is why the family is read at the time of the click and
   // not fixed when the button is connected.
   runFamilySlot(activeMapView(), zoomFamily(commands), "OnViewZoomIn", "OnViewZoomOut");
}

void MainWindow::zoomModeTriggered(QAction* chosen)
{
   // The choice has to be stored first: the button's slot on the next line looks up the current
   // action, and in the other order it would start the previous mode.
   chooseMode(zoomFamily(commands), chosen);
   zoomButtonTriggered();
}

void MainWindow::FillButtonTriggered()
{
   // A fixed code and not a remembered action, so a click gives the standard fill even if Context
   // Fill was used just before.
   runFill(activeMapView(), TOOL_FILL);
}

void MainWindow::FillModeTriggered(QAction* chosen)
{
   // The Fill button keeps its image and goes on meaning a standard fill.
   commands.fillButton->setChecked(true);
   // The picked mode goes straight to the view and is not stored. Checking the button above emits
   // no clicked signal, so the view gets one fill command and not two.
   runFill(activeMapView(), toolCode(chosen));
}

void MainWindow::SelectPenTriggered()
{
   runViewSlot(activeMapView(), "OnEditPencil");
}

void MainWindow::LineButtonTriggered()
{
   // The line tool and the polygon tool share this button; the current action decides which view
   // slot is named.
   runFamilySlot(activeMapView(), lineFamily(commands), "OnEditLineTool", "OnEditPolygon");
}

void MainWindow::LineModeTriggered(QAction* chosen)
{
   // Stores the mode and changes the picture before the line below starts it, in the same order as
   // for zooming.
   chooseMode(lineFamily(commands), chosen);
   LineButtonTriggered();
}

void MainWindow::isoButtonTriggered()
{
   runFamilySlot(activeMapView(), isovistFamily(commands), "OnModeIsovist", "OnModeHalfovist");
}

void MainWindow::isoModeTriggered(QAction* chosen)
{
   chooseMode(isovistFamily(commands), chosen);
   isoButtonTriggered();
}

void MainWindow::AxialMapTriggered()
{
   runViewSlot(activeMapView(), "OnToolsAxialMap");
}

void MainWindow::StepDepthTriggered()
{
   // Calls the window's own slot and not a view slot by name, so the button and the step-depth
   // menu entries take the same path.
   OnToolsPD();
}

void MainWindow::joinButtonTriggered()
{
   // Starts with joining, because createActions makes the link mode current; after unLink is
   // picked, a click unjoins until the menu is used again.
   runFamilySlot(activeMapView(), linkFamily(commands), "OnModeJoin", "OnModeUnjoin");
}

void MainWindow::joinTriggered(QAction* chosen)
{
   chooseMode(linkFamily(commands), chosen);
   joinButtonTriggered();
}

void MainWindow::OnzoomTo()
{
   // Leads to the same view slot as OnViewZoomsel below; a change to what the command does has to
   // be made in both or in the view.
   runViewSlot(activeMapView(), "OnViewZoomsel");
}

void MainWindow::OnViewZoomsel()
{
   runViewSlot(activeMapView(), "OnViewZoomsel");
}

void MainWindow::OnShowResearchtoolbar() {}

// The scatter plot's and the 3-D view's tool-bar commands act on the active
// document's view of that kind, when it has one.

namespace {

// The cast gives null both when the document has no view in that slot and when the view there is
// of another class, so callers need a single test.
QPlotView* documentPlot(MainWindow* window)
{
   QGraphDoc* document = window->activeDocument();
   return document != nullptr ? qobject_cast<QPlotView*>(document->view(QGraphDoc::VIEW_SCATTER)) : nullptr;
}

// Looks for the view in the active document and not for the active sub-window, so a 3-D command
// also works while another view of the same document has the focus.
Q3DView* document3dView(MainWindow* window)
{
   QGraphDoc* document = window->activeDocument();
   return document != nullptr ? qobject_cast<Q3DView*>(document->view(QGraphDoc::VIEW_3D)) : nullptr;
}

} // namespace

void MainWindow::OntoggleColor()
{
   if (QPlotView* plot = documentPlot(this)) {
      // The plot is not told the state of the action's check mark, which Qt has already flipped.
      // It changes its own setting, so mark and plot agree only as long as both began alike; the
      // other plot switches below work in the same way.
      plot->toggleColour();
   }
}

void MainWindow::OntoggleOrg()
{
   if (QPlotView* plot = documentPlot(this)) {
      plot->toggleOrigin();
   }
}

void MainWindow::OnviewTrend()
{
   if (QPlotView* plot = documentPlot(this)) {
      plot->toggleTrendLine();
   }
}

void MainWindow::OnYX()
{
   if (QPlotView* plot = documentPlot(this)) {
      plot->toggleEquation();
   }
}

void MainWindow::OnRtwo()
{
   if (QPlotView* plot = documentPlot(this)) {
      plot->toggleRSquared();
   }
}

void MainWindow::OnToolsAgentLoadProgram()
{
   // The command stands in the Agent Tools menu, but its work is done by the 3-D view. With no
   // such view in the active document it has no effect.
   if (Q3DView* view = document3dView(this)) {
      view->loadAgentProgram();
   }
}

void MainWindow::OnToolsImportTraces()
{
   if (Q3DView* view = document3dView(this)) {
      view->importTraces();
   }
}

void MainWindow::OnAddAgent()
{
   if (Q3DView* view = document3dView(this)) {
      // Sets a mode and adds nothing yet. The action shares a group with the rotate, pan, zoom and
      // play-loop modes, so their check marks give way to this one.
      view->setAddAgentMode();
   }
}

void MainWindow::OnToolsAgentsPlay()
{
   if (Q3DView* view = document3dView(this)) {
      // Play and Pause are checkable and share a group, so the mark moves from one to the other
      // without help from this slot.
      view->playAgents();
   }
}

void MainWindow::OnToolsAgentsPause()
{
   if (Q3DView* view = document3dView(this)) {
      view->pauseAgents();
   }
}

void MainWindow::OnToolsAgentsStop()
{
   if (Q3DView* view = document3dView(this)) {
      view->stopAgents();
   }
   // Comes after the stop, so that the update sees the agents already halted, and it runs even if
   // there was no 3-D view to stop.
   updateActiveWindows();
}

void MainWindow::OnAgentTrails()
{
   if (Q3DView* view = document3dView(this)) {
      // A switch and not a mode: the view flips its own setting, and the mouse mode stays as it
      // is.
      view->toggleTrails();
   }
}

void MainWindow::On3dRot()
{
   if (Q3DView* view = document3dView(this)) {
      // Calls a setter and not a toggle: clicking the action again while it is marked asks for the
      // same mode once more and leaves it on.
      view->setRotateMode();
   }
}

void MainWindow::On3dPan()
{
   if (Q3DView* view = document3dView(this)) {
      view->setPanMode();
   }
}

void MainWindow::On3dZoom()
{
   if (Q3DView* view = document3dView(this)) {
      view->setZoomMode();
   }
}

void MainWindow::OnPlayLoop()
{
   if (Q3DView* view = document3dView(this)) {
      // Belongs to the mouse-mode group and not to that of Play and Pause, so choosing it takes
      // the mark from rotating, panning, zooming or adding agents.
      view->setPlayLoopMode();
   }
}

void MainWindow::On3dFilled()
{
   if (Q3DView* view = document3dView(this)) {
      // Flips the view's own setting, independent of the modes above, since the action is in no
      // group.
      view->toggleFilled();
   }
}
