#pragma once

#include <QString>
#include <QWidget>

class QGraphDoc;

// The 2-D map view of a document: the first view a document gets and the one
// that carries its file path in the window.
class QQuelvaneView : public QWidget
{
   Q_OBJECT

public:
   explicit QQuelvaneView(QGraphDoc* document, QWidget* parent = nullptr);

   QGraphDoc* document() const { return m_document; }

   // The view's part of File New and File Open: the document is made new,
   // or reads the file, and the window title follows its title.
   void newDocument();
   bool openDocumentFile(const QString& path);

   // Whether the view shows the links of its map (its join or unjoin
   // mode); the export of links follows it.
   bool showingLinks() const { return false; }

   // The path exactly as the document was opened or saved.
   const QString& filePath() const { return m_filePath; }
   void setFilePath(const QString& path) { m_filePath = path; }

protected:
   void closeEvent(QCloseEvent* event) override;
   void focusInEvent(QFocusEvent* event) override;
   void paintEvent(QPaintEvent* event) override;

private:
   QGraphDoc* m_document;
   QString m_filePath;
};
