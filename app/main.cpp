#include <QApplication>

#include "app/mainwindow.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
   registerResources();
   QApplication application(argc, argv);
   makeNumbersLocaleFree();
   MainWindow window;
   window.show();
   return application.exec();
}
