#include <QApplication>

#include <gtest/gtest.h>

#include "testenv.h"

// The dialogs run on Qt's offscreen platform unless told otherwise.
int main(int argc, char** argv)
{
   if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
   }
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   QApplication application(argc, argv);
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
