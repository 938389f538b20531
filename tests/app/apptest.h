#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QString>

#include "app/mainwindow.h"
#include "app/qmyevent.h"
#include "dialogs/prompts.h"
#include "waiting.h"

class CMSCommunicator;
class QGraphDoc;
class QMdiSubWindow;

// The bytes of a file, empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// Records the notices that reach the main window, in order.
class NoticeLog : public QObject
{
public:
   explicit NoticeLog(QObject* window) : m_window(window) { m_window->installEventFilter(this); }
   ~NoticeLog() override { m_window->removeEventFilter(this); }
   std::vector<int> codes;

protected:
   bool eventFilter(QObject*, QEvent* event) override
   {
      if (event->type() == static_cast<QEvent::Type>(QmyEvent::Type)) {
         codes.push_back(static_cast<QmyEvent*>(event)->code);
      }
      return false;
   }

private:
   QObject* m_window;
};

class QQuelvaneView;


// A main window as the program makes it, built after any settings file of
// an earlier test has been removed, with every prompt answered by a script.
class ShellTest : public ::testing::Test
{
protected:
   void SetUp() override;
   void TearDown() override;

   // Makes the main window (tests that prepare settings first call it
   // themselves, after preparing).
   MainWindow& window();
   // A new document in a shown map view, as File New makes it.
   QQuelvaneView* newDocument();
   // A scatter plot of the document in a new, shown sub-window.
   QMdiSubWindow* openPlot(QGraphDoc* document);
   // Writes a small document (one data map) to the test's folder; its path.
   QString savedDocument(const QString& name);
   // Waits until the document's job has ended, the worker has returned and
   // what it queued has been delivered.
   bool waitIdle(QGraphDoc* document);
   // Runs one job of the code on the document, its inputs filled in by
   // `fill`, and waits for it to end.
   void runJob(QGraphDoc* document, int code,
               const std::function<void(CMSCommunicator&)>& fill = {});
   // Copies a fixture of tests/data into the test's folder under a name.
   QString copyFixture(const QString& fixture, const QString& name);
   // Writes the text into a file of the test's folder; its path.
   QString writeFile(const QString& name, const QByteArray& text);
   // A temporary folder of the test.
   QString tempPath(const QString& name) const;

   ScriptedPrompts prompts;
   std::unique_ptr<MainWindow> m_window;
   QString m_tempDir;
};
