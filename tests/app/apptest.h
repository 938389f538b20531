#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QString>

#include "app/mainwindow.h"
#include "dialogs/prompts.h"

class QGraphDoc;
class QMdiSubWindow;
class QQuelvaneView;

#include "waiting.h"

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
   // A temporary folder of the test.
   QString tempPath(const QString& name) const;

   ScriptedPrompts prompts;
   std::unique_ptr<MainWindow> m_window;
   QString m_tempDir;
};
