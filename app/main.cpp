/*
 * Starts the application, shows the main window and runs its events.
 */
#include <QApplication>

#include "app/mainwindow.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
   const auto application = startApplication(argc, argv);
   MainWindow window;
   window.show();
   return application->exec();
}
