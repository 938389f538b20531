#pragma once

#include <atomic>

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class CMSCommunicator;
class MetaGraph;
class QGraphDoc;

// The worker of one document: runs one job at a time, described by the
// document's communicator, on its own thread. It never touches a widget:
// warnings are handed to the GUI thread (and waited for), announcements,
// notices and redraw requests are queued to the GUI thread in order.
class RenderThread : public QThread
{
   Q_OBJECT

public:
   RenderThread();
   ~RenderThread() override;

   // GUI thread, once the communicator is complete and the progress dialog
   // open: takes copies of the main window's records into the job and
   // starts it, after a previous run still returning has returned.
   void startJob(QGraphDoc* document);

   // The start and end angles of an isovist looking along `angle` within
   // `fieldOfView`; both 0 for a full isovist (angle -1).
   static void isovistAngles(double angle, double fieldOfView, double& start, double& end);

protected:
   void run() override;

private:
   // Runs the operation of the job's code and reports its outcome.
   void runJob(CMSCommunicator& comm, MetaGraph& model);
   // Hands over to the GUI thread; the first waits until the box is closed.
   void warn(const QString& text, bool okButton = false);
   void announce(int kind);
   void setModified();
   void notice(int code);
   void redraw(int level);

   // Written by each start on the GUI thread and read by the run; a start
   // waits for the previous run to return, through Qt's own locking, and the
   // atomic makes that hand-over plain to a thread checker as well.
   std::atomic<QGraphDoc*> m_document{nullptr};
   bool m_abort = false;
   QMutex m_mutex;
   QWaitCondition m_condition;
};
