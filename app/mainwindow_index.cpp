/*
 * Mirrors the current document's model in two docks, a tree of maps, layers and drawings and a
 * list of attribute columns, and writes clicks back to the model. Each known tree item is tied to
 * the model by an Entry of kind, index and subindex, which the builders use to find items that
 * still fit and the click handler uses to find its target. buildMapTree ends in updateTreeMarks,
 * which ends in fillAttributeList, which ends in updateAttributeListIcons. Rebuilding runs under
 * an IndexUpdateGuard, and both selection handlers return at once while indexUpdating is set.
 */
#include "app/mainwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "app/attribwindow.h"
#include "app/graphdoc.h"
#include "dialogs/latin1.h"
#include "document/metagraph.h"

// The map index tree and the attribute list of the docks: their builders,
// the marks and icons they show, and what a click on them changes.

namespace {

using Entry = ItemTreeEntry;

// Icons of the tree and the list (the main window's list icons).
enum Icon : int {
   // The numbers are looked up in commands.listIcons, so a change in the order of those icons must
   // be matched here.
   ICON_POINTMAPS = 0,
   ICON_SHAPEGRAPHS = 1,
   ICON_DATAMAPS = 2,
   ICON_DRAWING = 4,
   ICON_DRAWING_SET = 8,
   ICON_DISPLAYED = 9,
   ICON_COLUMN = 10,
   ICON_DISPLAYED_LOCKED = 17,
   ICON_COLUMN_LOCKED = 18
};

const char* const EDITABLE = "Editable";

// The model of the document while it may be read; null without one.
MetaGraph* modelOf(QGraphDoc* document)
{
   return document != nullptr ? document->graph() : nullptr;
}

// The map kinds of the tree in their order, with what tells of them.
struct MapKind
{
   // Also the position of the kind's root in mapIndex.roots, so it must be a valid index there.
   int kind;
   // Bit of getState() that must be set before the maps are counted; without it the kind is
   // treated as empty.
   int stateBit;
   const char* title;
   int icon;
   // Bits of getViewClass(). The displayed map of the kind gets a full check mark for frontBit and
   // a partial one for backBit alone.
   int frontBit;
   int backBit;
};

// The order of these rows is the order of the root folders in the tree.
const MapKind MAP_KINDS[] = {
   {Entry::POINTMAP, MetaGraph::POINTMAPS, "Visibility Graphs", ICON_POINTMAPS, MetaGraph::VIEWVGA,
    MetaGraph::VIEWBACKVGA},
   {Entry::SHAPEGRAPH, MetaGraph::SHAPEGRAPHS, "Shape Graphs", ICON_SHAPEGRAPHS, MetaGraph::VIEWAXIAL,
    MetaGraph::VIEWBACKAXIAL},
   {Entry::DATAMAP, MetaGraph::DATAMAPS, "Data Maps", ICON_DATAMAPS, MetaGraph::VIEWDATA, MetaGraph::VIEWBACKDATA},
};

// A kind other than the first two counts as data maps, so an entry of the drawing part must not be
// passed.
int mapCount(MetaGraph& model, int kind)
{
   switch (kind) {
   case Entry::POINTMAP:
      return static_cast<int>(model.getPointMaps().size());
   case Entry::SHAPEGRAPH:
      return static_cast<int>(model.getShapeGraphs().size());
   default:
      return static_cast<int>(model.getDataMaps().size());
   }
}

// The shape graph or data map of the entry's kind and index; null for a
// point map or an index out of range.
ShapeMap* shapeMapOf(MetaGraph& model, int kind, int index)
{
   // With three maps, indices 0 to 2 pass, while -1 and 3 give null. Callers use the null to skip
   // an entry whose map has gone.
   if (index < 0 || index >= mapCount(model, kind)) {
      return nullptr;
   }
   if (kind == Entry::SHAPEGRAPH) {
      return &model.getShapeGraphs().at(static_cast<size_t>(index));
   }
   if (kind == Entry::DATAMAP) {
      return &model.getDataMaps().at(static_cast<size_t>(index));
   }
   return nullptr;
}

// The index must be in range, since the result of shapeMapOf is used without a null test.
// buildMapTree ensures this by counting up to mapCount.
QString mapName(MetaGraph& model, int kind, int index)
{
   if (kind == Entry::POINTMAP) {
      return fromModelText(model.getPointMaps().at(static_cast<size_t>(index)).getName());
   }
   return fromModelText(shapeMapOf(model, kind, index)->getName());
}

int displayedIndex(MetaGraph& model, int kind)
{
   switch (kind) {
   case Entry::POINTMAP:
      return model.getPointMaps().m_displayedMap;
   case Entry::SHAPEGRAPH:
      return static_cast<int>(model.getShapeGraphs().getDisplayedMapIndex());
   default:
      return static_cast<int>(model.getDataMaps().getDisplayedMapIndex());
   }
}

void setTitle(QTreeWidgetItem* item, const QString& title)
{
   if (item->text(0) != title) {
      item->setText(0, title);
   }
}

void setCheck(QTreeWidgetItem* item, Qt::CheckState state)
{
   // A fresh item holds no check state, yet checkState() reports it as Unchecked. Without the null
   // test, setting a new item to Unchecked would do nothing and it would show no box.
   if (item->data(0, Qt::CheckStateRole).isNull() || item->checkState(0) != state) {
      item->setCheckState(0, state);
   }
}

// Deletes the items of the entries that match, with their children's
// entries.
void removeEntries(indexWidget* tree, std::map<QTreeWidgetItem*, Entry>& entries,
                   const std::function<bool(const Entry&)>& matches)
{
   // The matches are collected first because erasing from the map while walking it would
   // invalidate the iterator.
   std::vector<QTreeWidgetItem*> doomed;
   for (const auto& [item, entry] : entries) {
      if (matches(entry)) {
         doomed.push_back(item);
      }
   }
   for (QTreeWidgetItem* item : doomed) {
      // A doomed item may already have gone as the descendant of an earlier one. Its entry is then
      // missing, erase() returns 0, and the stale pointer is not followed.
      if (entries.erase(item) == 0) {
         continue;
      }
      // Children go with their parent: forget them first.
      std::vector<QTreeWidgetItem*> stack{item};
      // The stack reaches every level below the item: for a root, first the map folders and then
      // their rows.
      while (!stack.empty()) {
         QTreeWidgetItem* next = stack.back();
         stack.pop_back();
         for (int i = 0; i < next->childCount(); ++i) {
            entries.erase(next->child(i));
            stack.push_back(next->child(i));
         }
      }
      // This comes last because the walk above still reads the item's children.
      tree->removeAllItem(item);
   }
}

} // namespace

// Builds the attribute list with a row of buttons below it, which the expanding spacer pushes to
// the right. It sets attributeList and the two buttons, so it must run before anything fills or
// clears the list. The panel is returned without a parent for the caller to place.
QWidget* MainWindow::createAttributePanel()
{
   auto* panel = new QWidget();
   auto* layout = new QVBoxLayout(panel);
   layout->setContentsMargins(1, 1, 1, 1);
   auto* list = new AttribWindow(this, panel);
   attributeList = list;
   layout->addWidget(list);
   auto* row = new QHBoxLayout();
   row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
   auto makeButton = [panel, row](const QString& text, const char* icon) {
      auto* button = new QToolButton(panel);
      button->setText(text);
      button->setIcon(QIcon(icon));
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      row->addWidget(button);
      return button;
   };
   mapIndex.addButton = makeButton(tr("Add"), ":/images/win/b-5-19.png");
   mapIndex.removeButton = makeButton(tr("Remove"), ":/images/win/b-5-21.png");
   connect(mapIndex.addButton, &QToolButton::clicked, this, &MainWindow::OnAddColumn);
   connect(mapIndex.removeButton, &QToolButton::clicked, this, &MainWindow::OnRemoveColumn);
   layout->addLayout(row);
   return panel;
}

void MainWindow::showAttributeMenu(const QPoint& globalPoint)
{
   // The menu lives on the stack, as exec() returns only once it has closed. The actions belong to
   // commands and outlast it.
   QMenu menu(this);
   menu.addAction(commands.renameColumn);
   menu.addAction(commands.updateColumn);
   menu.addAction(commands.removeColumn);
   menu.addSeparator();
   menu.addAction(commands.columnProperties);
   menu.exec(globalPoint);
}

// Forgets the map items without deleting them. The tree itself has to be cleared as well, as
// clearIndex does, or the next build would add the same maps a second time beside the old items.
void MainWindow::clearMapTreeEntries()
{
   mapIndex.attributeFlags.clear();
   mapIndex.mapEntries.clear();
   mapIndex.roots = {};
}

void MainWindow::clearIndex()
{
   IndexUpdateGuard updating;
   attributeList->clear();
   // Clearing the tree deletes its items, so every map and pointer that names them is emptied in
   // the same pass. One left behind would lead the next build to a deleted item.
   indexTree->clear();
   clearMapTreeEntries();
   mapIndex.drawingEntries.clear();
   mapIndex.drawingRoot = nullptr;
   mapIndex.frontItem = nullptr;
   mapIndex.backItem = nullptr;
}

// Starts from nothing, whereas buildMapTree on its own keeps the items that still fit. Without a
// readable model both docks stay empty.
void MainWindow::rebuildIndex()
{
   clearIndex();
   if (m_currentDocument != nullptr && m_currentDocument->graph() != nullptr) {
      buildMapTree();
      buildDrawingTree();
   }
}

// Brings the map part of the tree in line with the model by differences: missing items are added,
// changed names corrected and surplus items removed. Items that still fit stay the same objects,
// so their expanded state survives.
void MainWindow::buildMapTree()
{
   MetaGraph* model = modelOf(m_currentDocument);
   if (model == nullptr) {
      return;
   }
   IndexUpdateGuard updating;
   std::map<QTreeWidgetItem*, Entry>& entries = mapIndex.mapEntries;
   // Counts only the kinds that have maps. With shape graphs alone, their root sits at 0; if point
   // maps appear later, their root is inserted at 0 and the shape graphs move to 1.
   int rootPosition = 0;
   for (const MapKind& kind : MAP_KINDS) {
      // A reference, so the assignments below change mapIndex.roots itself.
      QTreeWidgetItem*& root = mapIndex.roots[static_cast<size_t>(kind.kind)];
      const int maps = (model->getState() & kind.stateBit) != 0 ? mapCount(*model, kind.kind) : 0;
      if (maps == 0) {
         if (root != nullptr) {
            // The root, its folders and their rows all carry the same kind, so this matches the
            // whole branch. The stored root is then reset because its item has been deleted.
            removeEntries(indexTree, entries, [&](const Entry& e) { return e.kind == kind.kind; });
            root = nullptr;
         }
         continue;
      }
      if (root == nullptr) {
         root = indexTree->addNewRootFolder(tr(kind.title));
         // The kinds keep their order whichever appeared first.
         indexTree->takeTopLevelItem(indexTree->indexOfTopLevelItem(root));
         indexTree->insertTopLevelItem(rootPosition, root);
         root->setIcon(0, commands.listIcons.value(kind.icon));
         entries.emplace(root, Entry{kind.kind, Entry::ROOT, Entry::OWN_ITEM});
      }
      ++rootPosition;
      for (int i = 0; i < maps; ++i) {
         const QString name = mapName(*model, kind.kind, i);
         QTreeWidgetItem* folder = mapIndex.mapItem({kind.kind, i, Entry::OWN_ITEM});
         if (folder != nullptr) {
            setTitle(folder, name);
         } else {
            folder = indexTree->addNewFolder(name, root);
            // New boxes start unchecked just to exist; updateTreeMarks sets their real state at
            // the end of the build.
            setCheck(folder, Qt::Unchecked);
            entries.emplace(folder, Entry{kind.kind, i, Entry::OWN_ITEM});
            QTreeWidgetItem* editable = indexTree->addNewItem(tr(EDITABLE));
            setCheck(editable, Qt::Unchecked);
            entries.emplace(editable, Entry{kind.kind, i, Entry::EDIT_STATE});
         }
         // Null for a point map, which therefore gets no layer rows.
         ShapeMap* map = shapeMapOf(*model, kind.kind, i);
         const int layers = map != nullptr ? static_cast<int>(map->attributes.layers.size()) : 0;
         for (int j = 0; j < layers; ++j) {
            const QString layerName = fromModelText(map->attributes.layers.value(static_cast<size_t>(j)));
            if (QTreeWidgetItem* item = mapIndex.mapItem({kind.kind, i, j})) {
               setTitle(item, layerName);
            } else {
               // addNewItem is given no parent, so the map's folder is made current first for the
               // layer to land beneath it. The guard above keeps this from counting as a user's
               // choice.
               indexTree->setCurrentItem(folder);
               item = indexTree->addNewItem(layerName);
               setCheck(item, Qt::Unchecked);
               entries.emplace(item, Entry{kind.kind, i, j});
            }
         }
         // If a map drops from four layers to two, the rows with subindex 2 and 3 go. OWN_ITEM and
         // EDIT_STATE must stay negative, or a map without layers would lose its folder and its
         // editable row here.
         removeEntries(indexTree, entries,
                       [&](const Entry& e) { return e.kind == kind.kind && e.index == i && e.subIndex >= layers; });
      }
      // If three maps become two, everything with index 2 goes: the folder, the editable row and
      // the layers. ROOT must likewise stay below every count for the root to survive.
      removeEntries(indexTree, entries, [&](const Entry& e) { return e.kind == kind.kind && e.index >= maps; });
   }
   updateTreeMarks();
}

// Unlike the map part, the drawing part is thrown away and built anew on each call, so its items
// must not be held across one.
void MainWindow::buildDrawingTree()
{
   MetaGraph* model = modelOf(m_currentDocument);
   if (model == nullptr) {
      return;
   }
   IndexUpdateGuard updating;
   // The earlier drawing part goes, when it is still in the tree.
   if (mapIndex.drawingRoot != nullptr) {
      // Matching the root alone is enough, since removeEntries takes all its descendants along.
      removeEntries(indexTree, mapIndex.drawingEntries, [](const Entry& e) { return e.index == Entry::ROOT; });
   }
   mapIndex.drawingRoot = nullptr;
   mapIndex.drawingEntries.clear();
   // Tested after the removal, so a model that has lost its line data also loses its branch in the
   // tree.
   if ((model->getState() & MetaGraph::LINEDATA) == 0) {
      return;
   }
   QTreeWidgetItem* root = indexTree->addNewRootFolder(tr("Drawing Layers"));
   root->setIcon(0, commands.listIcons.value(ICON_DRAWING));
   mapIndex.drawingRoot = root;
   mapIndex.drawingEntries.emplace(root, Entry{Entry::DRAWING, Entry::ROOT, Entry::OWN_ITEM});
   DrawingFileSets& drawing = model->getDrawing();
   for (size_t i = 0; i < drawing.size(); ++i) {
      auto& set = drawing.at(i);
      QTreeWidgetItem* folder = indexTree->addNewFolder(fromModelText(set.m_name), root);
      folder->setIcon(0, commands.listIcons.value(ICON_DRAWING_SET));
      mapIndex.drawingEntries.emplace(folder, Entry{Entry::DRAWING, static_cast<int>(i), Entry::OWN_ITEM});
      for (size_t k = 0; k < set.size(); ++k) {
         auto* item = new QTreeWidgetItem(QStringList{fromModelText(set.at(k).getName())});
         // A drawing layer can be neither selected nor renamed here; its check box is what the
         // user can change.
         item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable));
         item->setCheckState(0, set.at(k).show ? Qt::Checked : Qt::Unchecked);
         folder->addChild(item);
         mapIndex.drawingEntries.emplace(item, Entry{Entry::DRAWING, static_cast<int>(i), static_cast<int>(k)});
      }
   }
}

// Sets every mark from the model and not from the boxes, so after a click it also corrects a box
// that the click itself has toggled.
void MainWindow::updateTreeMarks()
{
   MetaGraph* model = modelOf(m_currentDocument);
   if (model == nullptr) {
      return;
   }
   IndexUpdateGuard updating;
   const int viewClass = model->getViewClass();
   for (const auto& [item, entry] : mapIndex.mapEntries) {
      if (entry.index == Entry::ROOT) {
         continue;
      }
      const MapKind* kind = nullptr;
      for (const MapKind& k : MAP_KINDS) {
         if (k.kind == entry.kind) {
            kind = &k;
         }
      }
      ShapeMap* map = shapeMapOf(*model, entry.kind, entry.index);
      if (entry.subIndex == Entry::OWN_ITEM && kind != nullptr) {
         const bool displayed = displayedIndex(*model, entry.kind) == entry.index;
         // Only the displayed map of a kind can be marked, and front wins over back when both bits
         // are set. With shape graph 1 of three displayed and VIEWAXIAL set, folder 1 is checked
         // while 0 and 2 are cleared.
         if (displayed && (viewClass & kind->frontBit)) {
            mapIndex.frontItem = item;
            setCheck(item, Qt::Checked);
         } else if (displayed && (viewClass & kind->backBit)) {
            mapIndex.backItem = item;
            setCheck(item, Qt::PartiallyChecked);
         } else {
            setCheck(item, Qt::Unchecked);
         }
      } else if (entry.subIndex == Entry::EDIT_STATE) {
         // 0 disables the row, 1 shows an empty box and 2 a checked one.
         int state = 0;
         if (entry.kind == Entry::POINTMAP) {
            const auto& points = model->getPointMaps();
            const bool made = entry.index < static_cast<int>(points.size()) &&
                              points.at(static_cast<size_t>(entry.index)).isProcessed();
            // A point map counts as editable until it has been processed.
            state = made ? 0 : 2;
         } else if (map != nullptr) {
            // All-line and segment maps have a fixed set of lines, so their row is disabled
            // whatever their editable field says.
            const bool fixedLines = entry.kind == Entry::SHAPEGRAPH &&
                                    (map->mapType == MAP_ALLLINE || map->mapType == MAP_SEGMENT);
            state = fixedLines ? 0 : (map->editable ? 2 : 1);
         }
         if (state == 0) {
            item->setFlags(Qt::NoItemFlags);
         } else {
            setCheck(item, state == 2 ? Qt::Checked : Qt::Unchecked);
            setTitle(item, tr(EDITABLE_ON_TEXT));
         }
      } else if (entry.subIndex >= 0 && map != nullptr &&
                 entry.subIndex < static_cast<int>(map->attributes.layers.size())) {
         // A layer is visible when its key shares a bit with the mask: with mask 5, a key of 4
         // gives 4 and is checked, while a key of 2 gives 0 and is not.
         const auto key = static_cast<uint64_t>(map->attributes.layers.key(static_cast<size_t>(entry.subIndex)));
         setCheck(item, (map->attributes.visibleLayerMask & key) != 0 ? Qt::Checked : Qt::Unchecked);
      } else {
         setCheck(item, Qt::Unchecked);
      }
   }
   fillAttributeList();
}

namespace {

// A shape graph or data map in front, or a processed point map.
bool columnsShown(MetaGraph& model)
{
   const int viewClass = model.getViewClass();
   return (viewClass & (MetaGraph::VIEWAXIAL | MetaGraph::VIEWDATA)) != 0 || model.isDisplayedPointMapProcessed();
}

} // namespace

// Row 0 is the reference number and column i stands in row i + 1, with one lock flag added for
// each row. A table of two columns thus gives three rows and three flags, and the other list
// methods rely on this shift.
void MainWindow::fillAttributeList()
{
   MetaGraph* model = modelOf(m_currentDocument);
   if (model == nullptr) {
      return;
   }
   IndexUpdateGuard updating;
   // While a view paints the model, the list keeps its rows.
   if (model->tryLock(this)) {
      // Cleared before the tests below, so a model with no columns to show leaves an empty list.
      mapIndex.attributeFlags.clear();
      attributeList->clear();
      if (columnsShown(*model)) {
         if (AttributeTable* table = model->getAttributeTable(-1, -1)) {
            attributeList->addItem(tr("Ref Number"));
            mapIndex.attributeFlags.push_back(true);
            for (int i = 0; i < table->getColumnCount(); ++i) {
               attributeList->addItem(fromModelText(table->getColumnName(i)));
               mapIndex.attributeFlags.push_back(table->getColumn(i).locked != 0);
            }
         }
      }
      // Every path through the locked part has to arrive here; an early return above would leave
      // the model locked.
      model->unlock(this);
   }
   // Also runs when the lock was refused, because the displayed column may have changed even
   // though the rows were kept.
   updateAttributeListIcons();
}

void MainWindow::updateAttributeListIcons()
{
   MetaGraph* model = modelOf(m_currentDocument);
   if (model == nullptr || !columnsShown(*model)) {
      return;
   }
   // Shifted by one for the reference number: displayed column 2 is row 3, and -1 is row 0.
   const int displayedRow = model->getDisplayedAttribute() + 1;
   const auto& flags = mapIndex.attributeFlags;
   for (int row = 0; row < attributeList->count(); ++row) {
      // A row beyond the flags counts as unlocked.
      const bool locked = row < static_cast<int>(flags.size()) && flags[static_cast<size_t>(row)];
      const int icon = row == displayedRow ? (locked ? ICON_DISPLAYED_LOCKED : ICON_DISPLAYED)
                                           : (locked ? ICON_COLUMN_LOCKED : ICON_COLUMN);
      attributeList->item(row)->setIcon(commands.listIcons.value(icon));
   }
   // The highlight follows the displayed column too, whoever changed it (a
   // header of the table, a column command, an analysis); moving it is no
   // choice of the user's.
   if (displayedRow < attributeList->count() && attributeList->currentRow() != displayedRow) {
      IndexUpdateGuard updating;
      attributeList->setCurrentRow(displayedRow);
   }
}

// Brings the toolbar, axis selectors, column icons and colour scale up to date after a change. It
// does not refill the attribute list, so a change in the columns themselves needs
// fillAttributeList.
void MainWindow::refreshPanel(QGraphDoc* document)
{
   IndexUpdateGuard updating;
   updateToolbar();
   xAxisSelector->clear();
   yAxisSelector->clear();
   // The list mirrors the current document only, so a call for another one leaves its icons alone.
   if (document == m_currentDocument) {
      updateAttributeListIcons();
   }
   tellColourScale(document, 7);
}

// The entry's subindex decides what a click does: on a map's folder it changes which map is shown,
// on the editable row it sets the map's editable field, and on a layer it sets the visibility.
// Items outside the map part are looked up among the drawing entries.
void MainWindow::OnSelchangingTree(QTreeWidgetItem* item, int)
{
   if (indexUpdating || item == nullptr) {
      return;
   }
   QGraphDoc* document = m_currentDocument;
   // A document at work takes no changes; the tree is disabled meanwhile
   // and shows the model again once the job has ended.
   MetaGraph* model = modelOf(document);
   if (model == nullptr) {
      return;
   }
   if (const Entry* found = mapIndex.mapEntry(item)) {
      // Copied, so the steps below do not depend on the entry staying in the map.
      const Entry entry = *found;
      // The tree can lag behind the model, so an index past the current count is ignored.
      if (entry.index == Entry::ROOT || entry.index >= mapCount(*model, entry.kind)) {
         return;
      }
      if (entry.subIndex == Entry::OWN_ITEM) {
         // Both values are read before anything changes, so the choice below rests on the state in
         // which the click was made.
         const int viewClass = model->getViewClass();
         const bool displayed = displayedIndex(*model, entry.kind) == entry.index;
         // There are three cases. If the kind is not in front, the clicked map becomes the
         // displayed one and the kind is brought to the top. If it is in front and this map is
         // displayed, the view class is toggled. If it is in front with another map displayed,
         // only the map is swapped.
         auto show = [&](int frontBit, int toFront, int toggle, const std::function<void()>& display) {
            if (!(viewClass & frontBit)) {
               display();
               model->setViewClass(toFront);
            } else if (displayed) {
               model->setViewClass(toggle);
            } else {
               display();
            }
         };
         switch (entry.kind) {
         case Entry::POINTMAP:
            show(MetaGraph::VIEWVGA, MetaGraph::SHOWVGATOP, MetaGraph::SHOWHIDEVGA,
                 [&] { model->getPointMaps().setDisplayedPointMapIndex(entry.index); });
            break;
         case Entry::SHAPEGRAPH:
            show(MetaGraph::VIEWAXIAL, MetaGraph::SHOWAXIALTOP, MetaGraph::SHOWHIDEAXIAL,
                 [&] { model->getShapeGraphs().setDisplayedMap(entry.index); });
            break;
         case Entry::DATAMAP:
            show(MetaGraph::VIEWDATA, MetaGraph::SHOWSHAPETOP, MetaGraph::SHOWHIDESHAPE,
                 [&] { model->getDataMaps().setDisplayedMap(entry.index); });
            break;
         default:
            break;
         }
         // The marks come before refreshPanel because this call also refills the attribute list
         // for the newly displayed map; refreshPanel only updates the icons of the rows it finds.
         updateTreeMarks();
         document->setAllViewsChanged();
         refreshPanel(document);
         document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
      } else if (entry.subIndex == Entry::EDIT_STATE) {
         ShapeMap* map = shapeMapOf(*model, entry.kind, entry.index);
         const bool fixedLines = entry.kind == Entry::SHAPEGRAPH && map != nullptr &&
                                 (map->mapType == MAP_ALLLINE || map->mapType == MAP_SEGMENT);
         // A point map ends here too, as shapeMapOf gives null for it.
         if (map == nullptr || fixedLines) {
            return;
         }
         // Qt has already toggled the box when this runs, so its state is the new value.
         map->editable = item->checkState(0) != Qt::Unchecked ? 1 : 0;
         refreshPanel(document);
      } else {
         ShapeMap* map = shapeMapOf(*model, entry.kind, entry.index);
         // A layer row can outlive its layer until the next build, so the subindex is tested
         // against the present count.
         if (map == nullptr || entry.subIndex >= static_cast<int>(map->attributes.layers.size())) {
            return;
         }
         map->attributes.setLayerVisible(entry.subIndex, item->checkState(0) != Qt::Unchecked);
         document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
         refreshPanel(document);
      }
      return;
   }
   auto found = mapIndex.drawingEntries.find(item);
   if (found == mapIndex.drawingEntries.end()) {
      return;
   }
   const Entry entry = found->second;
   // The drawing root and the file folders both carry OWN_ITEM, so a click on them changes no
   // layer and only redraws.
   if (entry.subIndex != Entry::OWN_ITEM) {
      // The layer shows as its box says; the point maps and the isovists
      // take the new set of lines at their next use.
      model->setDrawingLayerShown(entry.index, entry.subIndex, item->checkState(0) == Qt::Checked);
   }
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
}

// Makes the column of the chosen row the displayed attribute, then redraws the views and moves the
// icons to match.
void MainWindow::OnSelchangingList()
{
   if (indexUpdating) {
      return;
   }
   QGraphDoc* document = m_currentDocument;
   MetaGraph* model = modelOf(document);
   const int row = attributeList->currentRow();
   // "Ref Number" is not chosen from the list.
   if (model == nullptr || row <= 0 || row >= attributeList->count()) {
      return;
   }
   if (columnsShown(*model)) {
      AttributeTable* table = model->getAttributeTable(-1, -1);
      // Row 4 means column 3, which a table of three columns does not have. Such a row can occur
      // because fillAttributeList keeps the old rows while the model is locked.
      if (table == nullptr || row - 1 >= table->getColumnCount()) {
         return;
      }
      model->setDisplayedAttribute(row - 1);
   }
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
   updateAttributeListIcons();
   refreshPanel(document);
}
