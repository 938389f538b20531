#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include "app/renderthread.h"
#include "foundation/geometry.h"

class AttributeTable;
class CMSCommunicator;
class MainWindow;
class MetaGraph;
class QQuelvaneView;
class QTimerEvent;

// The desktop program's controller of one open document: it owns the model
// and knows its main window and up to four views. It is the one place
// through which views and commands ask for redraws, announce changes to the
// main window and show a job's progress. A widget only so that it can own
// the progress timer and parent the document's message boxes; never shown.
class QGraphDoc : public QWidget
{
   Q_OBJECT

public:
   // View slots.
   enum ViewSlot : int {
      VIEW_ALL = 0,
      VIEW_MAP = 1,
      VIEW_SCATTER = 2,
      VIEW_TABLE = 3,
      VIEW_3D = 4
   };
   // Change kinds of announceChange.
   enum ChangeKind : int {
      CHANGE_COLUMNS = 5,
      CHANGE_MAPS = 7,
      CHANGE_MAPS_REPLACED = 10
   };
   // Redraw levels a view acts on; a pending level only rises until the
   // view paints.
   enum RedrawLevel : int {
      REDRAW_NONE = 0,
      REDRAW_POINTS = 1,
      REDRAW_GRAPH = 2,
      REDRAW_TOTAL = 3,
      REDRAW_RECENTRE = 4
   };

   QGraphDoc();
   ~QGraphDoc() override;

   // The model, or null while a job runs: the worker may be changing it,
   // so no reader on the GUI thread may touch it then. Every reader of the
   // model on the GUI thread goes through here and refuses or defers when
   // it gets null.
   MetaGraph* graph() const;
   // The model whatever the state, for the job machinery that hands it to
   // the worker, and for the worker itself.
   MetaGraph& modelForJob() const { return *m_meta_graph; }
   // Busy exactly while a job's communicator exists.
   bool isBusy() const { return m_communicator.load() != nullptr; }
   CMSCommunicator* communicator() const { return m_communicator.load(); }
   // Set by a job command before it starts the worker, cleared by the
   // worker when the job has ended.
   void setCommunicator(CMSCommunicator* communicator) { m_communicator.store(communicator); }

   MainWindow* mainWindow() const { return m_mainWindow; }
   void setMainWindow(MainWindow* window) { m_mainWindow = window; }

   const QString& title() const { return m_title; }
   void setTitle(const QString& title) { m_title = title; }
   const QString& filePath() const { return m_filePath; }
   void setFilePath(const QString& path) { m_filePath = path; }
   bool isModified() const { return m_modified; }
   void setModified(bool modified) { m_modified = modified; }

   // View slots: each view stores itself when it is created or first shown
   // and clears its slot at the start of its close. The document never
   // deletes a view.
   QWidget* view(int slot) const;
   void setView(int slot, QWidget* view);
   void clearView(int slot, QWidget* view);
   QQuelvaneView* mapView() const;

   // The level waiting for the view in the slot; takeRedrawLevel reads it
   // and resets it, as the view does when it paints.
   int pendingRedrawLevel(int slot) const;
   int takeRedrawLevel(int slot);
   // Set for all four slots by every change announcement, by new and by
   // open; each view clears its own when it has re-read the model.
   bool viewChanged(int slot) const;
   void setViewChanged(int slot, bool changed);
   void setAllViewsChanged();

   // Where the mouse is over the map view, in world coordinates.
   Point2f cursorPosition;
   // Make-graph options.
   int boundaryGraph = 0;
   double maximumDistance = -1.0;

   // Asks the view in the slot (0 every registered view) to redraw at
   // least at the level; 0 on one slot resets its level. False only when
   // called from inside another request.
   bool requestViewRedraw(int slot, int level);
   // Posts the notice of the change kind to the main window, marks every
   // view's model as changed and the document modified.
   void announceChange(int kind);
   // Tells the main window that the displayed column changed while the
   // columns stayed (a table header was clicked), so that the attribute list
   // and the colour scale follow.
   void displayedColumnChanged();
   // The closing view (which has cleared its slot) asks whether it may go.
   bool confirmCloseView(int slot);
   // What a view's close event does: clears the view's slot, asks
   // confirmCloseView and, when refused, stores the view again. True when
   // the view may close.
   bool closeView(int slot, QWidget* view);
   // Builds the three status texts and hands them to the main window.
   void updateStatusBar();
   // Asks "Do you want to save the changes?"; true when the caller may go on
   // (saved, or not wanted), false for Cancel or a save that failed.
   bool askSaveChanges();

   // Document files (app/graphdoc_files.cpp).
   // A fresh document: the next "Untitled%1" title.
   void newDocument();
   // Reads the file into the model; true when the document can be used.
   bool openDocument(const QString& path);
   // Writes the document to its file path, asking for one when it has
   // none; false when nothing was written.
   bool save();
   // Asks for a name and writes the document there.
   bool saveAs();
   // Asks before replacing a file of an older format, then writes.
   bool saveToFile(const QString& path);
   bool writeFile(const QString& path, int version);
   void editFileProperties();

   // Import and export (app/graphdoc_import.cpp).
   void importFiles();
   void exportDisplayedMap();

   // The model, or null after the warning "Please wait, another task is
   // running" while a job runs: what a command that changes the model asks.
   MetaGraph* idleModel();

   // Map, layer and column commands (app/graphdoc_mapcommands.cpp). Each
   // works at once on the displayed map, asks through the dialogs and the
   // prompt seam, and refuses with a warning while a job runs.
   void addColumn();
   void renameColumn();
   // Asks a new name for the column until it is unique or the user gives
   // up; the column's new index, or -1 when nothing was renamed.
   int askColumnName(AttributeTable& table, int column);
   void removeColumn();
   void showColumnProperties();
   void showAttributeSummary();
   void invertColourRange();
   void pushValues();
   void newMap();
   // The map of the kind (0 data map, 1 convex, 2 axial, 3 map type 128) that
   // newMap makes once its dialog is answered.
   void addEmptyMap(int kind, const QString& name);
   void deleteMap();
   void convertMapShapes();
   void selectionToLayer();
   void deleteSelection();
   void undo();
   // The new state of the show-grid flag.
   bool toggleShowGrid();
   void pointsToUnlinks();
   void loadUnlinks();
   void linesToMergePoints();

   // Formula commands (app/graphdoc_formula.cpp).
   void updateColumn();
   void selectByQuery();

   // Analysis and map-making commands (app/graphdoc_analysis.cpp). Each
   // refuses while a job runs, checks what it needs of the maps in front,
   // asks its options and starts its job; a refused or cancelled command
   // changes nothing.
   void startFillPoints(const Point2f& seed, int fillKind);
   // direction in radians, -1 for a full isovist.
   void startIsovist(const Point2f& origin, double direction);
   void startAllLineMap(const Point2f& seed);
   void startConvertMap();
   void startConvertDrawing();
   void startMakeGraph();
   void startVgaAnalysis();
   void startStepDepth();
   void startMetricDepth();
   void startAngularDepth();
   void startTopologicalDepth();
   void startIsovistPath();
   void startAxialAnalysis();
   void startSegmentAnalysis();
   void startTopoMetAnalysis();
   void startFewestLineMap();
   void startAgentAnalysis();
   // Lays a new grid of points over the plan, in a new point map when the
   // displayed one has its graph.
   void setGrid();

   // Starts a job: the communicator (with its job code and inputs) becomes
   // the document's, the progress dialog opens with the title and the
   // worker runs it. The document is busy until the worker's ending.
   void startJob(std::unique_ptr<CMSCommunicator> comm, const QString& title);
   // A warning of the running job, shown on the GUI thread above the
   // progress dialog; the worker waits until it is closed. A warning that
   // only reports (a file that could not be imported) has an OK button,
   // the others a Yes button.
   void showJobWarning(const QString& text, bool okButton = false);
   RenderThread& worker() { return m_worker; }

   // The progress dialog of a job.
   void showWaitDialog(const QString& title);
   void finishWait();
   void onProgressMessage(int message, int value);
   QProgressDialog* progressDialog() const { return m_waitDialog; }

   // The time-estimate text for the progress label: empty at or below
   // 0.5 percent, else " : Estimated ..." in hours and minutes, minutes and
   // seconds, or seconds.
   static QString estimateText(int currentRecord, int records, qint64 elapsedMs);

   // Gives the number of the next new document's "Untitled%1" title.
   static int nextUntitledNumber();

signals:
   // Each job as it starts, on the GUI thread, before the worker has it.
   void jobStarting(const CMSCommunicator& comm, const QString& title);

public slots:
   void cancel_wait();

protected:
   void timerEvent(QTimerEvent* event) override;

private:
   std::atomic<CMSCommunicator*> m_communicator{nullptr};
   std::unique_ptr<MetaGraph> m_meta_graph;
   QString m_title;
   QString m_filePath;
   bool m_modified = false;
   MainWindow* m_mainWindow = nullptr;
   std::array<QWidget*, 5> m_views{};
   bool m_redrawBusy = false;
   std::array<int, 5> m_pendingLevel{};
   std::array<bool, 5> m_changed{};

   QPointer<QProgressDialog> m_waitDialog;
   // The running job's title, the label's text while it has posted no
   // step count.
   QString m_jobTitle;
   std::atomic<bool> m_jobDone{false};
   int m_timerId = 0;
   std::atomic<int> m_numSteps{0};
   std::atomic<int> m_currentStep{0};
   std::atomic<int> m_numRecords{0};
   std::atomic<int> m_currentRecord{0};
   // Set by each announcement of records, cleared when the dialog's range
   // has taken it.
   std::atomic<bool> m_recordsAnnounced{false};
   QElapsedTimer m_jobClock;
   // Last, so that it is destroyed first: a run still returning finishes
   // while the rest of the document is intact.
   RenderThread m_worker;
};
