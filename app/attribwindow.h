#pragma once

#include <QListWidget>

class MainWindow;
class QPoint;

// The attribute list of the "AttributesList" dock: one row per column of
// the map in front, after the "Ref Number" row. Choosing a row goes to the
// main window's OnSelchangingList; a right click on a row opens the main
// window's column menu.
class AttribWindow : public QListWidget
{
   Q_OBJECT

public:
   explicit AttribWindow(MainWindow* main, QWidget* parent = nullptr);

   MainWindow* mainWindow() const { return m_main; }

public slots:
   void showContextMenu(const QPoint& point);

private:
   MainWindow* m_main;
};
