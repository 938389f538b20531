#pragma once

#include <array>

#include <QIcon>
#include <QList>

class QAction;
class QActionGroup;
class QButtonGroup;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

// The map view's tool codes: what its current tool is, and what the mode
// actions carry.
enum MapViewTool : int {
   TOOL_SELECT = 0,
   TOOL_DRAG = 1,
   TOOL_ZOOM_IN = 2,
   TOOL_ZOOM_OUT = 3,
   TOOL_FILL = 7,
   TOOL_SEMI_FILL = 8,
   TOOL_PENCIL = 9,
   TOOL_LINE = 10,
   TOOL_POLYGON = 11,
   TOOL_ISOVIST = 12,
   TOOL_HALF_ISOVIST = 13,
   TOOL_AXIAL_SEED = 14,
   TOOL_JOIN = 16,
   TOOL_UNJOIN = 17,
   TOOL_AUGMENTED_FILL = 18
};

// Every action, mode button, menu and tool bar of the main window beyond
// the recent files and the Window menu's fixed entries (which the main
// window frame keeps itself). Made once by MainWindow::createActions(),
// createMenus() and createToolBars() and owned by the main window; only
// their states, the mode buttons' images and the families' current mode
// actions change afterwards.
struct MainWindowCommands
{
   // "&File"
   QAction* fileNew = nullptr;
   QAction* fileOpen = nullptr;
   QAction* fileClose = nullptr;
   QAction* fileSave = nullptr;
   QAction* fileSaveAs = nullptr;
   QAction* fileProperties = nullptr;
   QAction* filePrint = nullptr;
   QAction* filePrintPreview = nullptr;
   QAction* filePrintSetup = nullptr;
   QAction* fileExit = nullptr;

   // "&Edit"
   QAction* editUndo = nullptr;
   QAction* editCopyData = nullptr;
   QAction* editCopyScreen = nullptr;
   QAction* editExportScreen = nullptr;
   QAction* editClear = nullptr;
   QAction* editQuery = nullptr;
   QAction* editSelectToLayer = nullptr;

   // "&Map"
   QAction* mapNew = nullptr;
   QAction* mapDelete = nullptr;
   QAction* mapConvert = nullptr;
   QAction* mapConvertDrawing = nullptr;
   QAction* mapConvertShapes = nullptr;
   QAction* mapImport = nullptr;
   QAction* mapExport = nullptr;

   // "&Attributes"
   QAction* addColumn = nullptr;
   QAction* renameColumn = nullptr;
   QAction* updateColumn = nullptr;
   QAction* removeColumn = nullptr;
   QAction* columnProperties = nullptr;
   QAction* pushValues = nullptr;

   // "&Tools", sub-menu "&Visibility" with its "Step &Depth"
   QAction* setGrid = nullptr;
   QAction* makeGraph = nullptr;
   QAction* isovistPath = nullptr;
   QAction* runVisibilityAnalysis = nullptr;
   QAction* visibilityStep = nullptr;
   QAction* visibilityMetricStep = nullptr;
   QAction* visibilityAngularStep = nullptr;
   QAction* linesToMergePoints = nullptr;
   // "&Agent Tools"
   QAction* runAgentAnalysis = nullptr;
   QAction* loadAgentProgram = nullptr;
   // "A&xial / Convex / Murn"
   QAction* runGraphAnalysis = nullptr;
   QAction* axialStepDepth = nullptr;
   QAction* fewestLineMap = nullptr;
   QAction* pointsToUnlinks = nullptr;
   QAction* loadUnlinks = nullptr;
   // "&Segment" with its "Step &Depth"
   QAction* runSegmentAnalysis = nullptr;
   QAction* runTopologicalAnalysis = nullptr;
   QAction* segmentAngularStep = nullptr;
   QAction* segmentTopologicalStep = nullptr;
   QAction* segmentMetricStep = nullptr;
   QAction* toolsOptions = nullptr;

   // "&View"
   QAction* viewBackground = nullptr;
   QAction* viewForeground = nullptr;
   QAction* recentreView = nullptr;
   QAction* showGrid = nullptr;
   QAction* attributeSummary = nullptr;

   // "&Help"
   QAction* helpBugs = nullptr;
   QAction* helpManual = nullptr;
   QAction* helpTutorials = nullptr;
   QAction* helpScripting = nullptr;
   QAction* helpAbout = nullptr;

   // Tool-bar actions that no menu shows ("Zoom to Selection" is shown
   // nowhere, but its state is kept).
   QAction* invertColourRange = nullptr;
   QAction* zoomToSelection = nullptr;
   QAction* plotXLabel = nullptr;
   QAction* plotYLabel = nullptr;
   QAction* toggleColour = nullptr;
   QAction* toggleOrigin = nullptr;
   QAction* viewTrendLine = nullptr;
   QAction* plotEquation = nullptr;
   QAction* plotRSquared = nullptr;
   QAction* importTraces = nullptr;
   QAction* addAgent = nullptr;
   QAction* agentsPlay = nullptr;
   QAction* agentsPause = nullptr;
   QAction* agentsStop = nullptr;
   QAction* agentTrails = nullptr;
   QAction* rotate3d = nullptr;
   QAction* pan3d = nullptr;
   QAction* zoom3d = nullptr;
   QAction* playLoop = nullptr;
   QAction* filled3d = nullptr;

   // Mode actions of the drop-down menus; each carries the map view's tool
   // code in its data.
   QAction* zoomIn = nullptr;
   QAction* zoomOut = nullptr;
   QAction* standardFill = nullptr;
   QAction* contextFill = nullptr;
   QAction* augmentedFill = nullptr;
   QAction* lineMode = nullptr;
   QAction* polygonMode = nullptr;
   QAction* isovistMode = nullptr;
   QAction* partialIsovistMode = nullptr;
   QAction* linkMode = nullptr;
   QAction* unlinkMode = nullptr;

   // The action a click on the family's button repeats: the family's first
   // one until another is chosen from its menu. Kept across documents and
   // views.
   QAction* currentZoom = nullptr;
   QAction* currentLine = nullptr;
   QAction* currentIsovist = nullptr;
   QAction* currentLink = nullptr;

   // Mode buttons of the "Edit" tool bar, one exclusive group.
   QToolButton* selectButton = nullptr;
   QToolButton* dragButton = nullptr;
   QToolButton* zoomButton = nullptr;
   QToolButton* fillButton = nullptr;
   QToolButton* pencilButton = nullptr;
   QToolButton* lineButton = nullptr;
   QToolButton* isovistButton = nullptr;
   QToolButton* axialMapButton = nullptr;
   QToolButton* stepDepthButton = nullptr;
   QToolButton* linkButton = nullptr;
   QButtonGroup* modeButtons = nullptr;

   QActionGroup* zoomGroup = nullptr;
   QActionGroup* fillGroup = nullptr;
   QActionGroup* lineGroup = nullptr;
   QActionGroup* isovistGroup = nullptr;
   QActionGroup* linkGroup = nullptr;
   QActionGroup* tracesGroup = nullptr;
   QActionGroup* agentsGroup = nullptr;
   QActionGroup* modes3dGroup = nullptr;

   QMenu* fileMenu = nullptr;
   QMenu* editMenu = nullptr;
   QMenu* mapMenu = nullptr;
   QMenu* attributesMenu = nullptr;
   QMenu* toolsMenu = nullptr;
   QMenu* visibilityMenu = nullptr;
   QMenu* visibilityStepDepthMenu = nullptr;
   QMenu* agentToolsMenu = nullptr;
   QMenu* axialMenu = nullptr;
   QMenu* segmentMenu = nullptr;
   QMenu* segmentStepDepthMenu = nullptr;
   QMenu* viewMenu = nullptr;
   QMenu* helpMenu = nullptr;
   // The drop-down menus of the Zoom, Fill, Line, Isovist and Link buttons.
   QMenu* zoomMenu = nullptr;
   QMenu* fillMenu = nullptr;
   QMenu* lineMenu = nullptr;
   QMenu* isovistMenu = nullptr;
   QMenu* linkMenu = nullptr;

   QToolBar* fileToolBar = nullptr;
   QToolBar* editToolBar = nullptr;
   QToolBar* plotToolBar = nullptr;
   QToolBar* view3dToolBar = nullptr;

   // The colour-scale window that "&Colour Range" shows and hides, once
   // one has been made for the main window.
   QWidget* colourScale = nullptr;

   // The nineteen icons of the map tree and the attribute list: icon i is
   // ":/images/win/b-1-(i + 1).png".
   QList<QIcon> listIcons;
};

// "&Colour Range": hides the colour-scale window when it is shown, else
// shows it with its size kept, its right edge 8 pixels left of the main
// window's and its top 68 pixels below the main window's top.
void showOrHideBeside(QWidget* tool, const QWidget* mainWindow);
