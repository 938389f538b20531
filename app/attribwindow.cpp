/*
 * Hands the list's selection changes and right clicks to the main window, which acts on both.
 */
#include "app/attribwindow.h"

#include "app/mainwindow.h"

AttribWindow::AttribWindow(MainWindow* main, QWidget* parent) : QListWidget(parent), m_main(main)
{
   // Qt emits customContextMenuRequested only under this policy; without it the slot below would
   // never run.
   setContextMenuPolicy(Qt::CustomContextMenu);
   connect(this, &QWidget::customContextMenuRequested, this, &AttribWindow::showContextMenu);
   connect(this, &QListWidget::itemSelectionChanged, m_main, &MainWindow::OnSelchangingList);
}

void AttribWindow::showContextMenu(const QPoint& point)
{
   if (itemAt(point) != nullptr) {
      m_main->showAttributeMenu(mapToGlobal(point));
   }
}
