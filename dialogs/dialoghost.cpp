#include "dialogs/dialoghost.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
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

QWidget* dialogOwner(QWidget* asked)
{
   if (asked != nullptr && asked->window()->isVisible()) {
      return asked;
   }
   return dynamic_cast<QWidget*>(findDialogHost());
}

void widenForTitle(QWidget& window)
{
   // Title bars commonly use a bold face of the default font, and keep room
   // for the window's icon and its three buttons.
   constexpr int titleBarExtras = 160;
   QFont titleFont = QApplication::font();
   titleFont.setBold(true);
   const int wanted =
      QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + titleBarExtras;
   window.setMinimumWidth(std::max({window.minimumWidth(), window.sizeHint().width(), wanted}));
}
