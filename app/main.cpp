#include <clocale>

#include <QApplication>

#include "app/mainwindow.h"

int main(int argc, char** argv)
{
   QApplication application(argc, argv);
   // Qt sets the C library's locale from the environment; numbers read and
   // written by the model must keep '.' as the decimal point.
   std::setlocale(LC_NUMERIC, "C");
   MainWindow window;
   window.show();
   return application.exec();
}
