/*
 * Carries out the set-up, clean-up and helper steps that the main-window tests share. SetUp
 * prepares only the disk; the window is built on the first call of window(), so a test can still
 * write settings before that. Jobs go through runJob, which starts one on a document and blocks in
 * waitIdle until it has ended. Files made by the helpers lie in one folder per test, which
 * TearDown removes after the window has gone.
 */
#include "apptest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

QByteArray fileBytes(const QString& path)
{
   QFile file(path);
   return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ShellTest::SetUp()
{
   const QStringList documents =
      QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
   ASSERT_FALSE(documents.isEmpty());
   QDir().mkpath(documents.front());
   QFile::remove(documents.front() + "/Quelvanorsettings.ini");
   // The process id keeps test programs running side by side apart, and the test's name does the
   // same for tests within one program.
   m_tempDir = QDir::tempPath() + "/quelvanor-app-" + QString::number(QCoreApplication::applicationPid()) +
               "-" + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
   QDir(m_tempDir).removeRecursively();
   QDir().mkpath(m_tempDir);
}

void ShellTest::TearDown()
{
   if (m_window) {
      // Whatever the test left open goes without questions.
      for (QGraphDoc* document : m_window->documents()) {
         // A modified document can ask about saving, and one with a communicator refuses to close
         // its views, so both are cleared before the window is destroyed.
         document->setModified(false);
         document->setCommunicator(nullptr);
      }
      m_window.reset();
   }
   deliverPosted();
   QDir(m_tempDir).removeRecursively();
}

MainWindow& ShellTest::window()
{
   if (!m_window) {
      m_window = std::make_unique<MainWindow>();
      m_window->show();
      deliverPosted();
   }
   return *m_window;
}

QQuelvaneView* ShellTest::newDocument()
{
   window().OnFileNew();
   deliverPosted();
   return window().activeMapView();
}

QMdiSubWindow* ShellTest::openPlot(QGraphDoc* document)
{
   auto* plot = new QPlotView(document);
   QMdiSubWindow* sub = window().mdiArea()->addSubWindow(plot);
   plot->show();
   return sub;
}

QString ShellTest::savedDocument(const QString& name)
{
   const QString path = tempPath(name);
   MetaGraph model;
   model.addDataMap("Plan");
   EXPECT_EQ(model.write(pstring(path.toUtf8().constData()), MetaGraph::CURRENT_VERSION, false), 0);
   return path;
}

bool ShellTest::waitIdle(QGraphDoc* document)
{
   // The document, its worker thread and the progress dialog need not finish at the same moment,
   // so all three must be done. After 20 seconds the wait gives up and returns false.
   const bool idle = waitFor(
      [document] {
         return !document->isBusy() && !document->worker().isRunning() &&
                document->progressDialog() == nullptr;
      },
      20000);
   deliverPosted();
   return idle;
}

void ShellTest::runJob(QGraphDoc* document, int code,
                       const std::function<void(CMSCommunicator&)>& fill)
{
   auto comm = std::make_unique<CMSCommunicator>(document);
   comm->setFunction(code);
   if (fill) {
      fill(*comm);
   }
   document->startJob(std::move(comm), "Working");
   // A failed ASSERT leaves only this helper; the calling test carries on.
   ASSERT_TRUE(waitIdle(document));
}

QString ShellTest::copyFixture(const QString& fixture, const QString& name)
{
   const QString path = tempPath(name);
   // QFile::copy refuses to replace an existing file.
   QFile::remove(path);
   EXPECT_TRUE(QFile::copy(QString(QV_TEST_DATA) + "/" + fixture, path)) << fixture.toStdString();
   return path;
}

QString ShellTest::writeFile(const QString& name, const QByteArray& text)
{
   const QString path = tempPath(name);
   QFile file(path);
   EXPECT_TRUE(file.open(QIODevice::WriteOnly));
   file.write(text);
   return path;
}

QString ShellTest::tempPath(const QString& name) const
{
   return m_tempDir + "/" + name;
}
