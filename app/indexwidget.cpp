/*
 * Builds the index tree and looks up what its items stand for. Each add makes the new item
 * current, and currentFolder reads the current item to place the next one, so the order of calls
 * shapes the tree. The lookups match items by pointer.
 */
#include "app/indexwidget.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

namespace {

const char* const FOLDER = "Folder";

// Added items are shown, checked from the code, never chosen or renamed
// by the user.
void makeFixed(QTreeWidgetItem* item)
{
   // On an item already in the tree this emits itemChanged, so the parent's slot runs unless its
   // handler is held off.
   item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable));
}

} // namespace

indexWidget::indexWidget(QWidget* parent, bool bookmarks) : QTreeWidget(parent), m_bookmarks(bookmarks)
{
   if (m_bookmarks) {
      setColumnCount(2);
      setHeaderLabels({tr("Bookmarks")});
      hideColumn(1);
   } else {
      setColumnCount(1);
      setHeaderHidden(true);
   }
   setContextMenuPolicy(Qt::CustomContextMenu);
   // The slot is found by name at run time, so the parent's class has to declare it.
   if (parent != nullptr) {
      connect(this, SIGNAL(itemChanged(QTreeWidgetItem*, int)), parent,
              SLOT(OnSelchangingTree(QTreeWidgetItem*, int)));
   }
}

QTreeWidgetItem* indexWidget::currentFolder() const
{
   QTreeWidgetItem* item = currentItem();
   if (item == nullptr || item->text(1) == FOLDER) {
      return item;
   }
   return item->parent();
}

QTreeWidgetItem* indexWidget::addNewRootFolder(const QString& title)
{
   auto* item = new QTreeWidgetItem(QStringList{title, FOLDER});
   addTopLevelItem(item);
   setCurrentItem(item);
   return item;
}

QTreeWidgetItem* indexWidget::addNewFolder(const QString& title, QTreeWidgetItem* parent)
{
   auto* item = new QTreeWidgetItem(QStringList{title, FOLDER});
   // Two calls without a parent nest: the first folder is current when the second is placed.
   QTreeWidgetItem* into = parent != nullptr ? parent : currentFolder();
   if (into != nullptr) {
      into->addChild(item);
   } else {
      addTopLevelItem(item);
   }
   setCurrentItem(item);
   makeFixed(item);
   return item;
}

QTreeWidgetItem* indexWidget::addNewItem(const QString& title, const QString&)
{
   auto* item = new QTreeWidgetItem(QStringList{title});
   if (QTreeWidgetItem* folder = currentFolder()) {
      // Adding A and then B to a folder gives B, A.
      folder->insertChild(0, item);
   } else {
      addTopLevelItem(item);
   }
   setCurrentItem(item);
   makeFixed(item);
   return item;
}

void indexWidget::removeAllItem(QTreeWidgetItem* item)
{
   if (item == nullptr) {
      return;
   }
   // Entries in MapIndex keyed by this item are not erased here.
   if (QTreeWidgetItem* parent = item->parent()) {
      parent->removeChild(item);
   } else {
      takeTopLevelItem(indexOfTopLevelItem(item));
   }
   delete item;
}

const ItemTreeEntry* MapIndex::mapEntry(QTreeWidgetItem* item) const
{
   // The pointer returned is valid until that entry is erased.
   auto found = mapEntries.find(item);
   return found != mapEntries.end() ? &found->second : nullptr;
}

QTreeWidgetItem* MapIndex::mapItem(const ItemTreeEntry& entry) const
{
   for (const auto& [item, held] : mapEntries) {
      if (held == entry) {
         return item;
      }
   }
   return nullptr;
}
