#pragma once

#include <gtest/gtest.h>

#include "tests/support/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include <QApplication>

#include "tests/dialogs/testenv.h"

// The whole main of a test program whose widgets need an OpenGL context:
// a home folder of its own, the application object and every test.
inline int runOpenGlTests(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   QApplication application(argc, argv);
   ::testing::InitGoogleTest(&argc, argv);
   const int result = RUN_ALL_TESTS();
#if defined(QV_ADDRESS_SANITIZER)
   // Leaks are looked for while the OpenGL driver is still loaded: once it
   // is unloaded at exit, what it keeps could no longer be told from ours.
   __lsan_do_leak_check();
#endif
   return result;
}
