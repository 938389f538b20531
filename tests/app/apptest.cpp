#include "apptest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

void ShellTest::SetUp()
{
   const QStringList documents =
      QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
   ASSERT_FALSE(documents.isEmpty());
   QDir().mkpath(documents.front());
   QFile::remove(documents.front() + "/Quelvanorsettings.ini");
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

QString ShellTest::tempPath(const QString& name) const
{
   return m_tempDir + "/" + name;
}
