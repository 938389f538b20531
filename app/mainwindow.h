#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "app/indexwidget.h"
#include "app/mainwindowcommands.h"
#include "dialogs/dialoghost.h"

class QAction;
class QActionEvent;
class QCloseEvent;
class QComboBox;
class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSignalMapper;
class QTreeWidget;
class QTreeWidgetItem;
class QPoint;
class QGraphDoc;
class QQuelvaneView;

// Non-zero while the main window refills the index tree, the attribute
// list and the axis selectors; their change handlers do nothing meanwhile.
// Refills nest: each holds an IndexUpdateGuard for as long as it runs.
extern int indexUpdating;

class IndexUpdateGuard
{
public:
   IndexUpdateGuard() { ++indexUpdating; }
   ~IndexUpdateGuard() { --indexUpdating; }
   IndexUpdateGuard(const IndexUpdateGuard&) = delete;
   IndexUpdateGuard& operator=(const IndexUpdateGuard&) = delete;
};

// The label of the index tree's editing entry.
extern const char* const EDITABLE_ON_TEXT;

// The one main window of the program: a multi-document area whose
// sub-windows each hold one view of one document, the "Index" and
// "AttributesList" docks, the status bar, the settings and the recent
// files. It is the DialogHost: the dialogs find the shared analysis options
// and formula text here.
//
// The actions, menus and tool bars are built by createActions(),
// createMenus() and createToolBars() (app/mainwindow_actions.cpp), in that
// order, from the constructor.
class CColourScaleDlg;

class MainWindow : public QMainWindow, public DialogHost
{
   Q_OBJECT

public:
   MainWindow();
   ~MainWindow() override;

   // The document of the active sub-window, whichever view kind it holds;
   // null without one.
   QGraphDoc* activeDocument();
   // The active sub-window's map view, or the map view of its document
   // when another view kind is active; may be null.
   QQuelvaneView* activeMapView();
   // A new document with its map view in a new, not yet shown, sub-window.
   QQuelvaneView* addDocumentWindow();
   // The sub-window whose map view shows the file at path, or null.
   QMdiSubWindow* findDocumentWindow(const QString& path);
   void rememberRecentFile(const QString& path);
   void updateRecentFileActions();
   // The recent files as stored, newest first.
   QStringList recentFiles() const;
   void makeDocumentCurrent(QGraphDoc* document);
   void onDocumentNotice(QGraphDoc* document, int code);
   void setStatusTexts(QString count, QString extent, QString position);

   QGraphDoc* currentDocument() const { return m_currentDocument; }
   QMdiArea* mdiArea() const { return m_mdiArea; }
   const QString& settingsFilePath() const { return m_settingsFilePath; }
   // Every document that has not been deleted yet, oldest first.
   const std::vector<QGraphDoc*>& documents() const { return m_documents; }

   QRgb foregroundColour = 0xff80ff80;
   QRgb backgroundColour = 0xff000000;
   bool simpleVersion = true;

   // Active-window kind: 0 none, else the view slot of the active view.
   int activeWindowKind = 0;

   // The three permanent status-bar labels.
   QLabel* countLabel = nullptr;
   QLabel* extentLabel = nullptr;
   QLabel* positionLabel = nullptr;

   // The scatter plot's column choosers; the tool bars place them.
   QComboBox* xAxisSelector = nullptr;
   QComboBox* yAxisSelector = nullptr;

   // Recent files: five hidden actions and the separator before them, made
   // here and placed in the File menu by createMenus().
   std::array<QAction*, 5> recentFileActions{};
   QAction* recentFileSeparator = nullptr;

   // The Window menu and the fixed entries that updateWindowMenu puts back
   // each time it opens; made by createActions()/createMenus().
   QMenu* windowMenu = nullptr;
   QAction* windowMapAct = nullptr;
   QAction* windowScatterAct = nullptr;
   QAction* windowTableAct = nullptr;
   QAction* window3DAct = nullptr;
   QAction* windowColourRangeAct = nullptr;
   QAction* windowCascadeAct = nullptr;
   QAction* windowTileAct = nullptr;
   QAction* windowArrangeAct = nullptr;

   // Every other action, mode button, menu and tool bar.
   MainWindowCommands commands;

   // The index tree and the attribute list of the docks, and what their
   // items stand for.
   indexWidget* indexTree = nullptr;
   QListWidget* attributeList = nullptr;
   MapIndex mapIndex;

public slots:
   // Document files (app/mainwindow_files.cpp).
   void OnFileNew();
   void OnFileOpen();
   void OnFileSave();
   void OnFileSaveAs();
   void OnFileProperties();
   void OnFileImport();
   void OnFileExport();

   void setActiveSubWindow(QWidget* widget);
   void updateWindowMenu();
   void openRecentFile();
   void updateActiveWindows();
   void updateToolbar();

   // Commands of the menus and tool bars (app/mainwindow_actions.cpp hands
   // them on to a view, a dialog or Qt; app/mainwindow_documentcommands.cpp
   // to the active document).
   void OnFileClose();
   void OnFilePrint();
   void OnFilePrintPreview();
   void OnFilePrintSetup();
   void OnFileExit();
   void OnEditUndo();
   void OnEditCopyData();
   void OnEditCopy();
   void OnEditSave();
   void OnEditClear();
   void OnEditQuery();
   void OnEditSelectToLayer();
   void OnLayerNew();
   void OnLayerDelete();
   void OnLayerConvert();
   void OnLayerConvertDrawing();
   void OnConvertMapShapes();
   void OnAddColumn();
   void OnRenameColumn();
   void OnUpdateColumn();
   void OnRemoveColumn();
   void OnColumnProperties();
   void OnPushToLayer();
   void OninvertColor();
   void OnEditGrid();
   void OnToolsMakeGraph();
   void OnToolsIsovistpath();
   void OnToolsRun();
   void OnToolsPD();
   void OnToolsMPD();
   void OnToolsAPD();
   void OnToolsTPD();
   void OnToolsPointConvShapeMap();
   void OnToolsAgentRun();
   void OnToolsAgentLoadProgram();
   void OnToolsRunAxa();
   void OnToolsMakeFewestLineMap();
   void OnToolsAxialConvShapeMap();
   void OnToolsLineLoadUnlinks();
   void OnToolsRunSeg();
   void OnToolsTopomet();
   void OnToolsOptions();
   void OnWindowBackground();
   void OnWindowForeground();
   void OnViewCentreView();
   void OnViewShowGrid();
   void OnViewSummary();
   void OnWindowMap();
   void OnViewScatterplot();
   void OnViewTable();
   void OnWindow3dView();
   void OnViewColourRange();
   void OnHelpBugs();
   void OnHelpManual();
   void OnHelpTutorials();
   void OnHelpVemoManual();
   void OnAppAbout();
   void OntoggleColor();
   void OntoggleOrg();
   void OnviewTrend();
   void OnYX();
   void OnRtwo();
   void OnToolsImportTraces();
   void OnAddAgent();
   void OnToolsAgentsPlay();
   void OnToolsAgentsPause();
   void OnToolsAgentsStop();
   void OnAgentTrails();
   void On3dRot();
   void On3dPan();
   void On3dZoom();
   void OnPlayLoop();
   void On3dFilled();
   void OnzoomTo();
   // Connected to nothing.
   void OnViewZoomsel();
   void OnShowResearchtoolbar();

   // The mode buttons of the "Edit" tool bar and their drop-down menus.
   void SelectButtonTriggered();
   void DragButtonTriggered();
   void zoomButtonTriggered();
   void zoomModeTriggered(QAction* chosen);
   void FillButtonTriggered();
   void FillModeTriggered(QAction* chosen);
   void SelectPenTriggered();
   void LineButtonTriggered();
   void LineModeTriggered(QAction* chosen);
   void isoButtonTriggered();
   void isoModeTriggered(QAction* chosen);
   void AxialMapTriggered();
   void StepDepthTriggered();
   void joinButtonTriggered();
   void joinTriggered(QAction* chosen);

   // Menu and tool-bar state (app/mainwindow_menustate.cpp).
   void updateFileMenu();
   void updateEditMenu();
   void updateMapMenu();
   void updateAttributesMenu();
   void updateVisibilitySubMenu();
   void updateStepDepthSubMenu();
   void updateAgentToolsSubMenu();
   void updateAxialSubMenu();
   void updateSegmentSubMenu();
   void updateSegmentStepDepthSubMenu();
   void updateViewMenu();
   void OnSelchangeViewSelector_X(const QString& text);
   void OnSelchangeViewSelector_Y(const QString& text);
   void fillAxisSelectors(QGraphDoc* document);
   // Called as a document's job starts and once it has ended: the states
   // follow, and the index deferred meanwhile is built.
   void jobStateChanged(QGraphDoc* document);

   // The map index tree and the attribute list (app/mainwindow_index.cpp).
   void OnSelchangingTree(QTreeWidgetItem* item, int column);
   void OnSelchangingList();
   void showAttributeMenu(const QPoint& globalPoint);
   void updateTreeMarks();
   void fillAttributeList();
   void updateAttributeListIcons();
   void clearMapTreeEntries();
   // Empties the index tree and the attribute list and forgets what their
   // items stood for.
   void clearIndex();
   // The whole index of the current document afresh.
   void rebuildIndex();
   // Makes the map folders agree with the model, then sets their marks.
   void buildMapTree();
   // The drawing part afresh.
   void buildDrawingTree();

protected:
   // Reads the action's data and does nothing with it.
   void actionEvent(QActionEvent* event) override;
   bool eventFilter(QObject* watched, QEvent* event) override;
   void closeEvent(QCloseEvent* event) override;

private:
   void loadSettings();
   void saveSettings();
   void setUpStatusBar();
   void createActions();
   void createMenus();
   void createToolBars();
   QWidget* createAttributePanel();
   // The tool bars and mode buttons for the active sub-window's widget of
   // the view kind (app/mainwindow_menustate.cpp).
   void showToolsOfActiveWindow(QWidget* widget, int kind);
   // The enabled and checked states of the Window menu's view entries.
   void updateWindowViewEntries();
   // The refresh after a change made through the tree or the list.
   void refreshPanel(QGraphDoc* document);
   // Tells the colour-scale dialog of a notice or of a new current document.
   void tellColourScale(QGraphDoc* document, int code);

   QMdiArea* m_mdiArea = nullptr;
   QSignalMapper* m_windowMapper = nullptr;
   QGraphDoc* m_currentDocument = nullptr;
   QString m_settingsFilePath;
   std::vector<QGraphDoc*> m_documents;
   // The colour-scale window, one for the program's life, shown and hidden
   // by "&Colour Range" and told of every change of the current document.
   std::unique_ptr<CColourScaleDlg> m_colourScale;
};
