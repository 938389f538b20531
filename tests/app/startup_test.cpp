#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "app/startup.h"
#include "tests/support/commalocale.h"

// The application object takes the user's locale for the C library; after
// start-up numbers must still be written and read with '.'.
TEST(Startup, NumbersKeepTheDecimalPointUnderACommaLocale)
{
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a decimal comma on this machine";
   }
   char buffer[32];
   std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
   ASSERT_EQ(std::string(buffer), "1,50");

   makeNumbersLocaleFree();
   std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
   EXPECT_EQ(std::string(buffer), "1.50");
   EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
   EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
   EXPECT_EQ(QString::number(0.27), "0.27");
}

TEST(Startup, EmbeddedPicturesAreRegistered)
{
   registerResources();
   registerResources();
   EXPECT_TRUE(QFile::exists(":/images/new.png"));
   EXPECT_TRUE(QFile::exists(":/images/win/b-1-1.png"));
}
