#include "views/tableview.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "app/graphdoc.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "views/tableviewrules.h"

namespace {

// Set while a fill makes or updates items, for every table window, so that
// the item-changed handler ignores what the fill itself causes.
bool filling = false;

struct FillingGuard
{
   FillingGuard() { filling = true; }
   ~FillingGuard() { filling = false; }
   FillingGuard(const FillingGuard&) = delete;
   FillingGuard& operator=(const FillingGuard&) = delete;
};

constexpr int ROW_HEIGHT = 20;

QString cellText(float value)
{
   return QString("%1").arg(static_cast<double>(value), 0, 'g', -1);
}

// The full name stays in the tool tip, whatever width a person gives the
// column later.
QTableWidgetItem* headerItem(const QString& text)
{
   auto* item = new QTableWidgetItem(text);
   item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
   item->setToolTip(text);
   return item;
}

} // namespace

tableView::tableView(QGraphDoc* document, QWidget* parent) : QTableWidget(parent), m_document(document)
{
   setAttribute(Qt::WA_DeleteOnClose);
   // Scrolling moves by whole rows, so that the scroll position is the
   // first listed row.
   setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
   verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
   verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
   connect(this, &QTableWidget::itemChanged, this, &tableView::itemChanged);
   connect(this, &QTableWidget::itemDoubleClicked, this, &tableView::itemEditChanged);
   connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &tableView::colum_Sort);
   setWindowIcon(QIcon(":/images/cur/icon-1-5.png"));
   m_idleRetry.setSingleShot(true);
   m_idleRetry.setInterval(100);
   connect(&m_idleRetry, &QTimer::timeout, this, &tableView::redrawFromModel);
   if (m_document) {
      setWindowTitle(m_document->title() + ":Table View");
      m_document->setView(QGraphDoc::VIEW_TABLE, this);
   }
   loadTable();
}

QGraphDoc* tableView::document() const
{
   return m_document;
}

tableView::~tableView()
{
   if (m_document) {
      m_document->clearView(QGraphDoc::VIEW_TABLE, this);
   }
}

QSize tableView::sizeHint() const
{
   return QSize(2000, 2000);
}

MetaGraph* tableView::listableModel() const
{
   MetaGraph* model = m_document ? m_document->graph() : nullptr;
   if (!model || !model->isDisplayedMapProcessed() || !model->getAttributeTable()) {
      return nullptr;
   }
   return model;
}

bool tableView::refuseWhileBusy()
{
   if (!m_document || !m_document->isBusy()) {
      return false;
   }
   promptWarning(this, "Warning", "Please wait, another process is running");
   return true;
}

bool tableView::fitsTable(const AttributeTable* table) const
{
   return table && table == m_builtTable && table->getRowCount() == m_rowCount &&
          table->getColumnCount() == m_columnCount;
}

int tableView::visibleRowCount() const
{
   return viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 1;
}

void tableView::loadTable()
{
   clear();
   m_builtTable = nullptr;
   MetaGraph* model = listableModel();
   if (!model) {
      setRowCount(0);
      setColumnCount(0);
      m_rowCount = 0;
      m_columnCount = 0;
      // While a job runs the table cannot be read: built once it ends.
      m_fillPending = m_document && m_document->isBusy();
      if (m_fillPending) {
         m_idleRetry.start();
      }
      return;
   }
   const AttributeTable* table = model->getAttributeTable();
   m_columnCount = table->getColumnCount();
   setColumnCount(m_columnCount + 1);
   verticalHeader()->hide();
   setHorizontalHeaderItem(0, headerItem("Ref Number"));
   for (int c = 0; c < m_columnCount; c++) {
      const pstring name = table->getColumnName(c);
      setHorizontalHeaderItem(c + 1, headerItem(QString::fromLatin1(name.c_str(),
                                                                     static_cast<int>(name.length()))));
   }
   // Names that differ only at their end ("Visual Integration [HH]" and
   // "[Tekl]") must not be cut to the same text: every column is at least
   // as wide as its header's name.
   for (int c = 0; c <= m_columnCount; c++) {
      setColumnWidth(c, std::max(columnWidth(c), horizontalHeader()->sectionSizeHint(c)));
   }
   m_rowCount = table->getRowCount();
   setRowCount(m_rowCount);
   m_builtTable = table;
   m_firstRow = std::clamp(verticalScrollBar()->value(), 0, std::max(m_rowCount - 1, 0));
   fillRows(m_firstRow);
}

void tableView::fillRows(int first)
{
   MetaGraph* model = listableModel();
   if (!model) {
      m_fillPending = m_document && m_document->isBusy();
      if (m_fillPending) {
         m_idleRetry.start();
      }
      return;
   }
   const AttributeTable* table = model->getAttributeTable();
   if (!fitsTable(table)) {
      loadTable();
      return;
   }
   FillingGuard guard;
   const int end = fillEnd(first, visibleRowCount(), m_rowCount);
   const int columns = std::min(m_columnCount, table->getColumnCount());
   for (int r = std::max(first, 0); r < end; r++) {
      const int row = rowAtPosition(*table, r);
      if (row < 0) {
         continue;
      }
      const bool selected = table->getRow(row).selected;
      const Qt::CheckState check = selected ? Qt::Checked : Qt::Unchecked;
      if (QTableWidgetItem* key = item(r, 0)) {
         key->setCheckState(check);
      }
      else {
         // The key is shown, not edited: only its box can be changed.
         auto* made = new QTableWidgetItem(QString("%1").arg(table->getRowKey(row)));
         made->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
         made->setCheckState(check);
         setItem(r, 0, made);
      }
      for (int c = 0; c < columns; c++) {
         if (item(r, c + 1)) {
            continue;
         }
         auto* made = new QTableWidgetItem(cellText(table->getValue(row, c)));
         if (table->getColumn(c).locked) {
            made->setFlags(made->flags() & ~Qt::ItemIsEditable);
         }
         setItem(r, c + 1, made);
      }
   }
   m_fillPending = false;
}

void tableView::scrollContentsBy(int dx, int dy)
{
   QTableWidget::scrollContentsBy(dx, dy);
   if (dy != 0) {
      m_firstRow = std::max(verticalScrollBar()->value(), 0);
      fillRows(m_firstRow);
   }
}

bool tableView::event(QEvent* event)
{
   // The document asks for a redraw with a focus-in event.
   if (event->type() == QEvent::FocusIn) {
      redrawFromModel();
   }
   return QTableWidget::event(event);
}

void tableView::redrawFromModel()
{
   if (!m_document) {
      return;
   }
   if (m_document->isBusy()) {
      // Nothing is read during a job; the request is kept until it is over.
      m_idleRetry.start();
      return;
   }
   // The window is built again when the model changed under it, else the
   // rows in view are filled again, which refreshes their check boxes.
   m_document->takeRedrawLevel(QGraphDoc::VIEW_TABLE);
   MetaGraph* model = listableModel();
   const AttributeTable* table = model ? model->getAttributeTable() : nullptr;
   if (m_document->viewChanged(QGraphDoc::VIEW_TABLE) || !fitsTable(table)) {
      m_document->setViewChanged(QGraphDoc::VIEW_TABLE, false);
      if (table || m_rowCount != 0 || m_fillPending) {
         loadTable();
      }
   }
   else {
      fillRows(m_firstRow);
   }
}

void tableView::dropItem(QTableWidgetItem* item)
{
   const int r = item->row();
   const int c = item->column();
   m_fillPending = true;
   // Not inside the item's own change signal: the item is dropped once
   // the signal has returned.
   QTimer::singleShot(0, this, [this, r, c] {
      FillingGuard guard;
      delete takeItem(r, c);
   });
}

void tableView::itemChanged(QTableWidgetItem* item)
{
   if (filling || !item) {
      return;
   }
   if (refuseWhileBusy()) {
      dropItem(item);
      return;
   }
   if (item->column() == 0) {
      selectRowAt(item->row());
   }
   else {
      editValue(item);
   }
}

void tableView::selectRowAt(int position)
{
   MetaGraph* model = listableModel();
   if (!model) {
      return;
   }
   const AttributeTable* table = model->getAttributeTable();
   if (!fitsTable(table)) {
      loadTable();
      return;
   }
   const int row = rowAtPosition(*table, position);
   if (row < 0) {
      return;
   }
   replaceSelection(*model, {table->getRowKey(row)});
   m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_GRAPH);
   fillRows(m_firstRow);
}

void tableView::editValue(QTableWidgetItem* item)
{
   const int position = item->row();
   const int column = item->column() - 1;
   const auto number = cellNumber(item->text());
   if (!number) {
      promptWarning(this, "Warning", "Cannot convert text to number");
      return;
   }
   MetaGraph* model = listableModel();
   if (!model) {
      return;
   }
   AttributeTable* table = model->getAttributeTable();
   auto rebuild = [this](int level) {
      // Built again once the change signal has returned, since building
      // deletes the item that sent it.
      QTimer::singleShot(0, this, [this, level] {
         loadTable();
         if (level != 0 && m_document) {
            m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, level);
         }
      });
   };
   if (!fitsTable(table) || column < 0 || column >= table->getColumnCount()) {
      rebuild(0);
      return;
   }
   const int row = rowAtPosition(*table, position);
   if (row < 0) {
      rebuild(0);
      return;
   }
   if (table->getColumn(column).locked) {
      promptWarning(this, "Warning", "This column is locked and cannot be edited");
      rebuild(0);
      return;
   }
   const float stored = table->getValue(row, column);
   if (editReplacesValue(stored, *number)) {
      table->changeValue(row, column, static_cast<float>(*number));
      m_document->setModified(true);
   }
   rebuild(QGraphDoc::REDRAW_TOTAL);
}

void tableView::itemEditChanged(QTableWidgetItem* item)
{
   if (!item || item->column() < 1 || item->column() > m_columnCount) {
      return;
   }
   MetaGraph* model = listableModel();
   const AttributeTable* table = model ? model->getAttributeTable() : nullptr;
   if (!fitsTable(table)) {
      return;
   }
   if (table->getColumn(item->column() - 1).locked) {
      promptWarning(this, "Warning", "This column is locked and cannot be edited");
   }
}

void tableView::colum_Sort(int section)
{
   if (refuseWhileBusy()) {
      return;
   }
   MetaGraph* model = listableModel();
   if (!model || !fitsTable(model->getAttributeTable()) || section < 0 || section > m_columnCount) {
      return;
   }
   if (section - 1 == model->getDisplayedAttribute()) {
      return;
   }
   model->setDisplayedAttribute(section - 1);
   clearContents();
   fillRows(m_firstRow);
   m_document->displayedColumnChanged();
}

void tableView::resizeEvent(QResizeEvent* event)
{
   QTableWidget::resizeEvent(event);
   if (m_document) {
      m_document->setView(QGraphDoc::VIEW_TABLE, this);
   }
   // A taller window shows rows that the last fill did not reach.
   if (m_rowCount > 0 && event->size().height() > event->oldSize().height()) {
      fillRows(m_firstRow);
   }
}

void tableView::closeEvent(QCloseEvent* event)
{
   if (!m_document || m_document->closeView(QGraphDoc::VIEW_TABLE, this)) {
      event->accept();
   }
   else {
      event->ignore();
   }
}
