#include "dialogs/dialoghost.h"

#include <QApplication>
#include <QWidget>

DialogHost* findDialogHost()
{
   for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* host = dynamic_cast<DialogHost*>(widget)) {
         return host;
      }
   }
   return nullptr;
}

AnalysisOptions* findAnalysisOptions()
{
   DialogHost* host = findDialogHost();
   return host != nullptr ? &host->analysisOptions : nullptr;
}
