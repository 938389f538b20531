#pragma once

#include <QTableWidget>
#include <QPointer>
#include <QTimer>

class AttributeTable;
class MetaGraph;
class QGraphDoc;

// The table window of a document: the rows of the displayed map's
// attribute table with the reference number and every column, in the
// order of the displayed column. Rows are made a block of 40 at a time as
// the user scrolls; a row's check box selects it, a value can be edited
// and a header click re-sorts by that column.
class tableView : public QTableWidget
{
   Q_OBJECT

public:
   explicit tableView(QGraphDoc* document, QWidget* parent = nullptr);
   ~tableView() override;

   QGraphDoc* document() const;

   // Builds the window afresh from the displayed map's table.
   void loadTable();
   // Makes the rows of the block from the listed position `first`.
   void fillRows(int first);
   int firstRow() const { return m_firstRow; }

   QSize sizeHint() const override;

public slots:
   void itemChanged(QTableWidgetItem* item);
   void itemEditChanged(QTableWidgetItem* item);
   void colum_Sort(int section);

protected:
   bool event(QEvent* event) override;
   void scrollContentsBy(int dx, int dy) override;
   void resizeEvent(QResizeEvent* event) override;
   void closeEvent(QCloseEvent* event) override;

private:
   // Null once the document has gone before the window.
   QPointer<QGraphDoc> m_document;
   int m_columnCount = 0;
   int m_rowCount = 0;
   int m_firstRow = 0;
   // The table the window was built from; another one (or the same one
   // grown or shrunk) means the window no longer fits it.
   const AttributeTable* m_builtTable = nullptr;
   // Rows that could not be filled while the document ran a job.
   bool m_fillPending = false;
   // Takes up a redraw request that came while the document ran a job.
   QTimer m_idleRetry;

   // The model and its displayed table when they may be read now: the
   // document runs no job and its front map has values to list.
   MetaGraph* listableModel() const;
   bool refuseWhileBusy();
   void redrawFromModel();
   bool fitsTable(const AttributeTable* table) const;
   int visibleRowCount() const;
   void editValue(QTableWidgetItem* item);
   void selectRowAt(int position);
   // The cell made again from the model at the next fill.
   void dropItem(QTableWidgetItem* item);
};
