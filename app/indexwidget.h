#pragma once

#include <array>
#include <map>
#include <utility>
#include <vector>

#include <QString>
#include <QTreeWidget>

class QToolButton;
class QTreeWidgetItem;
class QUrl;

// The map index tree of the "Index" dock. Folders (the roots and the
// folders of maps and drawing file sets) carry the word "Folder" in their
// second column; everything added is placed relative to the current item,
// and becomes the current item. Its check-box changes go to the main
// window's OnSelchangingTree.
class indexWidget : public QTreeWidget
{
   Q_OBJECT

public:
   // With bookmarks the tree has a hidden second column and the header
   // "Bookmarks"; without, no header is shown.
   indexWidget(QWidget* parent, bool bookmarks);

   bool bookmarks() const { return m_bookmarks; }
   // The current item when it is a folder, else its parent.
   QTreeWidgetItem* currentFolder() const;

public slots:
   // A new top-level folder, appended.
   QTreeWidgetItem* addNewRootFolder(const QString& title);
   // A new folder appended to parent, or without one to the current folder
   // (at the top level when nothing is current).
   QTreeWidgetItem* addNewFolder(const QString& title, QTreeWidgetItem* parent = nullptr);
   // A new item as the first child of the current folder (at the top level
   // when nothing is current). The second text is not used.
   QTreeWidgetItem* addNewItem(const QString& title, const QString& second = QString());
   // Takes the item out of the tree and deletes it with its children.
   void removeAllItem(QTreeWidgetItem* item);

signals:
   void requestShowLink(const QUrl& url);

private:
   bool m_bookmarks;
};

// What an item of the index tree stands for: kind 0 point map, 1 shape
// graph, 2 data map, 4 drawing; the map's or drawing file set's position
// (-1 a root folder); sub-index -1 the map's or set's own item, -2 the
// map's edit-state item, 0 or more a layer.
struct ItemTreeEntry
{
   enum : int { POINTMAP = 0, SHAPEGRAPH = 1, DATAMAP = 2, DRAWING = 4 };
   enum : int { ROOT = -1, OWN_ITEM = -1, EDIT_STATE = -2 };

   int kind = 0;
   int index = -1;
   int subIndex = -1;

   bool operator==(const ItemTreeEntry& o) const
   {
      return kind == o.kind && index == o.index && subIndex == o.subIndex;
   }
};

// The main window's bookkeeping of the index tree, the attribute list and
// the scatter plot's axis selectors; emptied whenever the tree is cleared.
struct MapIndex
{
   // What each item of the map part and of the drawing part stands for.
   std::map<QTreeWidgetItem*, ItemTreeEntry> mapEntries;
   std::map<QTreeWidgetItem*, ItemTreeEntry> drawingEntries;
   // "Visibility Graphs", "Shape Graphs", "Data Maps"; null when absent.
   std::array<QTreeWidgetItem*, 3> roots{};
   QTreeWidgetItem* drawingRoot = nullptr;
   // The items of the maps drawn in front and behind.
   QTreeWidgetItem* frontItem = nullptr;
   QTreeWidgetItem* backItem = nullptr;
   // One per row of the attribute list: true for "Ref Number", else the
   // column's lock.
   std::vector<bool> attributeFlags;
   // The axis selectors' rows: (column, name), "Ref Number" first, and the
   // column displayed when they were filled.
   std::vector<std::pair<int, QString>> selectorColumns;
   int selectorDisplayed = -2;
   // The attribute panel's buttons.
   QToolButton* addButton = nullptr;
   QToolButton* removeButton = nullptr;

   // The entry of the item in the map part, or null.
   const ItemTreeEntry* mapEntry(QTreeWidgetItem* item) const;
   // The map part's item of the entry, or null.
   QTreeWidgetItem* mapItem(const ItemTreeEntry& entry) const;
};
