#pragma once

#include <array>
#include <vector>

#include <QMainWindow>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "dialogs/dialoghost.h"

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSignalMapper;
class QTreeWidget;
class QGraphDoc;
class QQuelvaneView;

// True while the main window refills the index tree, the attribute list and
// the axis selectors; their change handlers do nothing meanwhile.
extern bool indexUpdating;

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

   // The index tree and the attribute list of the docks.
   QTreeWidget* indexTree = nullptr;
   QListWidget* attributeList = nullptr;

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

protected:
   bool eventFilter(QObject* watched, QEvent* event) override;
   void closeEvent(QCloseEvent* event) override;

private:
   void loadSettings();
   void saveSettings();
   void setUpStatusBar();
   void createActions();
   void createMenus();
   void createToolBars();
   // Empties the index tree and the attribute list and forgets their
   // selected items.
   void clearIndex();
   void rebuildIndex();
   void buildMapTree();
   void buildDrawingTree();
   void fillAttributeList();
   // Tells the colour-scale dialog of a notice or of a new current document.
   void tellColourScale(QGraphDoc* document, int code);

   QMdiArea* m_mdiArea = nullptr;
   QSignalMapper* m_windowMapper = nullptr;
   QGraphDoc* m_currentDocument = nullptr;
   QString m_settingsFilePath;
   std::vector<QGraphDoc*> m_documents;
};
