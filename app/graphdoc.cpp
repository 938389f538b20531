#include "app/graphdoc.h"

#include <algorithm>

#include <QCloseEvent>
#include <QLocale>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QProgressDialog>
#include <QSettings>
#include <QTimerEvent>

#include "app/cmscommunicator.h"
#include "app/documentfacts.h"
#include "app/mainwindow.h"
#include "app/qmyevent.h"
#include "dialogs/dialoghost.h"
#include "dialogs/latin1.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "views/mapview.h"

namespace {

bool validSlot(int slot)
{
   return slot >= QGraphDoc::VIEW_MAP && slot <= QGraphDoc::VIEW_3D;
}

QString shortest(double value)
{
   return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}

QGraphDoc::QGraphDoc() : m_meta_graph(std::make_unique<MetaGraph>())
{
   // Who made a new document, as far as the platform's organisation store
   // knows; the program itself never writes these values.
   QSettings organisation("Trelvo", "Quelvanor");
   m_meta_graph->author = toModelText(organisation.value("Name", "Registered").toString());
   m_meta_graph->organization =
      toModelText(organisation.value("Organization", "Unregistered").toString());
   m_meta_graph->create_date = toModelText("11-2-3");
   m_meta_graph->create_program =
      toModelText(QString("Quelvanor v%1.%2").arg(shortest(0.27)).arg("b"));
}

QGraphDoc::~QGraphDoc()
{
   if (m_waitDialog) {
      delete m_waitDialog.data();
   }
}

MetaGraph* QGraphDoc::graph() const
{
   return isBusy() ? nullptr : m_meta_graph.get();
}

QWidget* QGraphDoc::view(int slot) const
{
   return validSlot(slot) ? m_views[slot] : nullptr;
}

void QGraphDoc::setView(int slot, QWidget* view)
{
   if (validSlot(slot)) {
      m_views[slot] = view;
   }
}

void QGraphDoc::clearView(int slot, QWidget* view)
{
   if (validSlot(slot) && m_views[slot] == view) {
      m_views[slot] = nullptr;
   }
}

QQuelvaneView* QGraphDoc::mapView() const
{
   return qobject_cast<QQuelvaneView*>(m_views[VIEW_MAP]);
}

int QGraphDoc::pendingRedrawLevel(int slot) const
{
   return validSlot(slot) ? m_pendingLevel[slot] : 0;
}

int QGraphDoc::takeRedrawLevel(int slot)
{
   if (!validSlot(slot)) {
      return 0;
   }
   int level = m_pendingLevel[slot];
   m_pendingLevel[slot] = 0;
   return level;
}

bool QGraphDoc::viewChanged(int slot) const
{
   return validSlot(slot) && m_changed[slot];
}

void QGraphDoc::setViewChanged(int slot, bool changed)
{
   if (validSlot(slot)) {
      m_changed[slot] = changed;
   }
}

void QGraphDoc::setAllViewsChanged()
{
   for (int slot = VIEW_MAP; slot <= VIEW_3D; slot++) {
      m_changed[slot] = true;
   }
}

bool QGraphDoc::requestViewRedraw(int slot, int level)
{
   if (m_redrawBusy) {
      return false;
   }
   m_redrawBusy = true;
   // A focus-in event is what a view takes as "repaint now".
   auto raise = [this, level](int which) {
      if (m_pendingLevel[which] < level) {
         m_pendingLevel[which] = level;
         if (m_views[which] != nullptr) {
            QCoreApplication::postEvent(m_views[which], new QFocusEvent(QEvent::FocusIn));
         }
      }
   };
   if (slot == VIEW_ALL) {
      for (int which = VIEW_MAP; which <= VIEW_3D; which++) {
         raise(which);
      }
   } else if (validSlot(slot)) {
      if (level == REDRAW_NONE) {
         m_pendingLevel[slot] = REDRAW_NONE;
      } else {
         raise(slot);
      }
   }
   m_redrawBusy = false;
   return true;
}

void QGraphDoc::announceChange(int kind)
{
   switch (kind) {
   case CHANGE_COLUMNS:
      postNotice(this, QmyEvent::COLUMNS_CHANGED);
      break;
   case CHANGE_MAPS:
      postNotice(this, QmyEvent::MAPS_CHANGED);
      break;
   case CHANGE_MAPS_REPLACED:
      postNotice(this, QmyEvent::MAPS_REPLACED);
      break;
   default:
      break;
   }
   setAllViewsChanged();
   m_modified = true;
}

void QGraphDoc::displayedColumnChanged()
{
   postNotice(this, QmyEvent::COLUMNS_CHANGED);
}

bool QGraphDoc::askSaveChanges()
{
   // With several documents open, the title says which one is asked about.
   const QString title =
      m_title.isEmpty() ? tr("Quelvanor") : tr("Quelvanor - %1").arg(m_title);
   QMessageBox::StandardButton answer =
      promptQuestion(this, title, tr("Do you want to save the changes?"),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                     QMessageBox::Cancel);
   if (answer == QMessageBox::Yes) {
      // A save that fails or is cancelled keeps the view: closing now would
      // throw away the very changes the user asked to keep.
      return save();
   }
   return answer == QMessageBox::No;
}

bool QGraphDoc::confirmCloseView(int slot)
{
   if (isBusy()) {
      promptWarning(this, tr("Warning"),
                    tr("Quelvanor is processing, please kill the process to continue"));
      return false;
   }
   bool another = false;
   for (int which = VIEW_MAP; which <= VIEW_3D; which++) {
      if (which != slot && m_views[which] != nullptr) {
         another = true;
      }
   }
   if (m_modified && !askSaveChanges()) {
      return false;
   }
   if (another) {
      return true;
   }
   m_modified = false;
   postNotice(this, QmyEvent::DELETE_DOCUMENT);
   return true;
}

bool QGraphDoc::closeView(int slot, QWidget* view)
{
   clearView(slot, view);
   if (confirmCloseView(slot)) {
      return true;
   }
   setView(slot, view);
   return false;
}

void QGraphDoc::updateStatusBar()
{
   MetaGraph* model = graph();
   if (model == nullptr || model->getViewClass() == 0 || m_mainWindow == nullptr) {
      return;
   }
   const int state = model->getState();
   const int front = model->getFrontClass();
   int count = 0;
   ShapeGraphs& graphs = model->getShapeGraphs();
   ShapeMaps<ShapeMap>& dataMaps = model->getDataMaps();
   PointMaps& points = model->getPointMaps();
   auto inRange = [](int64_t index, size_t size) {
      return index >= 0 && static_cast<size_t>(index) < size;
   };
   if ((state & MetaGraph::SHAPEGRAPHS) && front == MetaGraph::VIEWAXIAL &&
       inRange(graphs.getDisplayedMapIndex(), graphs.size())) {
      count = graphs.at(static_cast<size_t>(graphs.getDisplayedMapIndex())).getShapeCount();
   } else if ((state & MetaGraph::DATAMAPS) && front == MetaGraph::VIEWDATA &&
              inRange(dataMaps.getDisplayedMapIndex(), dataMaps.size())) {
      count = dataMaps.at(static_cast<size_t>(dataMaps.getDisplayedMapIndex())).getShapeCount();
   } else if ((state & MetaGraph::POINTMAPS) && front == MetaGraph::VIEWVGA &&
              inRange(points.m_displayedMap, points.size())) {
      count = points.getDisplayedPointMap().getPointCount();
   }
   const QString countText = count > 0 ? QString("%1   ").arg(count) : QString();
   const Rect2f box = model->getBoundingBox();
   const QString extentText =
      QString("%1,  %2   ").arg(shortest(box.width())).arg(shortest(box.height()));
   const QString positionText =
      QString("%1,  %2   ").arg(shortest(cursorPosition.x)).arg(shortest(cursorPosition.y));
   m_mainWindow->setStatusTexts(countText, extentText, positionText);
}

void QGraphDoc::showWaitDialog(const QString& title)
{
   m_jobDone = false;
   m_numSteps = 0;
   m_currentStep = 0;
   m_numRecords = 0;
   m_currentRecord = 0;
   m_recordsAnnounced = false;
   if (m_waitDialog) {
      delete m_waitDialog.data();
   }
   m_jobTitle = title;
   // Owned by the main window, so that it opens centred over it and keeps
   // the window from taking commands while the job runs.
   auto* dialog = new QProgressDialog(dialogOwner(m_mainWindow));
   dialog->setAttribute(Qt::WA_DeleteOnClose);
   connect(dialog, &QProgressDialog::canceled, this, &QGraphDoc::cancel_wait);
   dialog->setCancelButtonText(tr("&Cancel"));
   dialog->setWindowTitle(title);
   dialog->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
   dialog->setWindowModality(Qt::WindowModal);
   // Until the job posts its steps the label names the job.
   dialog->setLabelText(title);
   widenForTitle(*dialog);
   // Wide enough from the start for the longest label the job can show, so
   // that the dialog stays where it opened, centred, rather than growing to
   // the right as the estimate comes.
   constexpr int labelMargins = 60;
   const QString estimate = " : Estimated 99 hours 59 minutes remaining";
   for (const QString& step : {title, QString("Step 99 of 99")}) {
      dialog->setMinimumWidth(
         std::max(dialog->minimumWidth(),
                  dialog->fontMetrics().horizontalAdvance(step + estimate) + labelMargins));
   }
   // The dialog closes only when the job says so, never by reaching its
   // maximum or by its own cancel.
   dialog->setAutoClose(false);
   dialog->setAutoReset(false);
   dialog->setMinimumDuration(0);
   m_waitDialog = dialog;
   dialog->show();
   m_timerId = startTimer(50, Qt::CoarseTimer);
   m_jobClock.start();
}

void QGraphDoc::startJob(std::unique_ptr<CMSCommunicator> comm, const QString& title)
{
   comm->setDocument(this);
   // The menus' last reading of the model is taken while it is still idle,
   // and so is the map view's last picture, which it shows while the job
   // runs.
   (void)DocumentFacts::of(this);
   if (QQuelvaneView* view = mapView()) {
      view->finishDrawing();
   }
   emit jobStarting(*comm, title);
   setCommunicator(comm.release());
   if (m_mainWindow != nullptr) {
      m_mainWindow->jobStateChanged(this);
   }
   showWaitDialog(title);
   m_worker.startJob(this);
}

void QGraphDoc::showJobWarning(const QString& text, bool okButton)
{
   // Parented on the progress dialog, the box stays above it.
   const QMessageBox::StandardButton button = okButton ? QMessageBox::Ok : QMessageBox::Yes;
   promptWarning(m_waitDialog.data(), tr("Warning"), text, button, button);
}

void QGraphDoc::finishWait()
{
   m_jobDone = true;
}

void QGraphDoc::onProgressMessage(int message, int value)
{
   switch (message) {
   case 0:
      m_numSteps = value;
      break;
   case 1:
      m_currentStep = value;
      break;
   case 2:
      m_numRecords = value;
      m_currentRecord = 0;
      m_recordsAnnounced = true;
      break;
   case 3:
      m_currentRecord = std::min(value, m_numRecords.load());
      break;
   default:
      break;
   }
}

QString QGraphDoc::estimateText(int currentRecord, int records, qint64 elapsedMs)
{
   if (records <= 0) {
      return QString();
   }
   const double percent = currentRecord * 100.0 / records;
   if (!(percent > 0.5)) {
      return QString();
   }
   const qint64 whole = elapsedMs / 1000;
   const qint64 remaining = static_cast<qint64>(whole * (100.0 / percent - 1.0)) + 1;
   const qint64 hours = remaining / 3600;
   const qint64 minutes = remaining / 60 - hours * 60;
   if (remaining >= 3600) {
      return QString(" : Estimated %1 hours %2 minutes remaining").arg(hours).arg(minutes);
   }
   if (remaining >= 60) {
      return QString(" : Estimated %1 minutes %2 seconds remaining").arg(minutes).arg(remaining % 60);
   }
   return QString(" : Estimated %1 seconds remaining").arg(remaining % 60);
}

void QGraphDoc::timerEvent(QTimerEvent* event)
{
   if (event->timerId() != m_timerId) {
      QWidget::timerEvent(event);
      return;
   }
   if (m_jobDone) {
      if (m_waitDialog) {
         // Closed as a user would close it, so that it goes (it deletes
         // itself on close).
         m_waitDialog->close();
      }
      killTimer(m_timerId);
      m_timerId = 0;
      return;
   }
   if (!m_waitDialog) {
      return;
   }
   // A job that posts no step count has no "Step 0 of 0" to show: its name
   // stands in the step's place.
   const int steps = m_numSteps.load();
   const QString stepText =
      steps > 0 ? QString("Step %1 of %2").arg(m_currentStep.load()).arg(steps) : m_jobTitle;
   const int records = m_numRecords.load();
   if (m_recordsAnnounced.exchange(false)) {
      m_waitDialog->setRange(0, records);
   }
   const int current = m_currentRecord.load();
   m_waitDialog->setValue(current);
   if (m_communicator.load() != nullptr && m_communicator.load()->isCancelled()) {
      return;
   }
   m_waitDialog->setLabelText(stepText + estimateText(current, records, m_jobClock.elapsed()));
}

void QGraphDoc::cancel_wait()
{
   CMSCommunicator* comm = m_communicator.load();
   if (comm != nullptr) {
      if (m_waitDialog) {
         m_waitDialog->setLabelText(tr(" attempting to cancel"));
      }
      comm->cancel();
   }
}
