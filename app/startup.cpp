/*
 * Registers the pictures, creates the application object and resets the number format, in that
 * order.
 */
#include "app/startup.h"

#include <clocale>

#include <QApplication>
#include <QtGlobal>

static void registerCompiledResources()
{
   Q_INIT_RESOURCE(quelvanor);
}

void registerResources()
{
   static bool registered = false;
   if (!registered) {
      registerCompiledResources();
      registered = true;
   }
}

void makeNumbersLocaleFree()
{
   // Only the numeric category changes; the others stay as Qt set them.
   std::setlocale(LC_NUMERIC, "C");
}

std::unique_ptr<QApplication> startApplication(int& argc, char** argv)
{
   registerResources();
   auto application = std::make_unique<QApplication>(argc, argv);
   makeNumbersLocaleFree();
   return application;
}
