// The program's own start-up under a user locale whose decimal point is ',':
// the application object takes that locale from the environment, and
// numbers must still be written and read with '.' once it exists. A process
// of its own, because a process has only one application object.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "app/startup.h"
#include "testenv.h"
#include "tests/support/commalocale.h"

TEST(ApplicationStart, NumbersKeepTheDecimalPointAfterTheApplicationTakesACommaLocale)
{
   std::string commaLocale;
   {
      ScopedCommaLocale comma;
      if (!comma.active()) {
         GTEST_SKIP() << "no locale with a decimal comma on this machine";
      }
      commaLocale = std::setlocale(LC_NUMERIC, nullptr);
   }
   // The user's locale as the environment gives it; the process itself
   // starts in "C", as every program does.
   ASSERT_EQ(setenv("LC_ALL", commaLocale.c_str(), 1), 0);
   std::setlocale(LC_ALL, "C");

   const auto home = privateHome();
   ASSERT_NE(home, nullptr);
   int argc = 1;
   char name[] = "quelvanor";
   char* argv[] = {name, nullptr};
   const auto application = startApplication(argc, argv);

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
