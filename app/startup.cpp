#include "app/startup.h"

#include <clocale>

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
   std::setlocale(LC_NUMERIC, "C");
}
