// The program's own start-up in a process of its own: a process has one
// application object, made here as the program makes it, under a user
// locale whose decimal point is ',' when the machine has one, and before
// any document exists.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "dialogs/prompts.h"
#include "testenv.h"
#include "tests/support/commalocale.h"
#include "views/mapview.h"
#include "waiting.h"

namespace {

// The decimal-comma locale the process was started under; empty without one.
std::string commaLocale;

}

TEST(FreshStart, NumbersKeepTheDecimalPointAfterTheApplicationTakesACommaLocale)
{
   if (commaLocale.empty()) {
      GTEST_SKIP() << "no locale with a decimal comma on this machine";
   }
   // The application did take the user's locale (else this test shows
   // nothing), and only the numeric part went back.
   EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), commaLocale);
   EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");

   struct Case
   {
      double value;
      const char* format;
      const char* written;
   };
   const Case cases[] = {
      {1.5, "%.2f", "1.50"},
      {-0.25, "%g", "-0.25"},
      {12345.678, "%.1f", "12345.7"},
   };
   for (const Case& c : cases) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, c.format, c.value);
      EXPECT_EQ(std::string(buffer), c.written) << c.format;
      EXPECT_DOUBLE_EQ(std::strtod(c.written, nullptr), std::strtod(buffer, nullptr)) << c.written;
   }
   EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
   EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
   EXPECT_EQ(QString::number(0.27), "0.27");
}

TEST(FreshStart, TheThirdNewDocumentIsUntitled3EvenWhenTheFirstTwoWereClosed)
{
   ScriptedPrompts prompts;
   MainWindow window;
   window.show();
   const QStringList expected = {"Untitled1", "Untitled2", "Untitled3"};
   QStringList titles;
   for (int round = 0; round < 3; round++) {
      window.OnFileNew();
      QQuelvaneView* view = window.activeMapView();
      ASSERT_NE(view, nullptr);
      titles << view->document()->title();
      if (round < 2) {
         view->parentWidget()->close();
         deliverPosted();
         EXPECT_TRUE(window.documents().empty());
      }
   }
   EXPECT_EQ(titles, expected);
   EXPECT_EQ(window.activeMapView()->windowTitle(), "Untitled3:Map View");
   EXPECT_EQ(prompts.count(), 0u);
}

int main(int argc, char** argv)
{
   {
      ScopedCommaLocale comma;
      if (comma.active()) {
         commaLocale = std::setlocale(LC_NUMERIC, nullptr);
      }
   }
   // The user's locale as the environment gives it; the process itself
   // starts in "C", as every program does.
   if (!commaLocale.empty()) {
      setenv("LC_ALL", commaLocale.c_str(), 1);
   }
   std::setlocale(LC_ALL, "C");
   if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
   }
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   const auto application = startApplication(argc, argv);
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
