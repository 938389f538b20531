/*
 * Creates, opens and saves the document and edits its descriptive properties. Both save commands
 * settle on a path and pass it to saveToFile, which asks before a graph of another format version
 * is rewritten. It then calls writeFile, which refuses while the document is busy, asks about a
 * graph flagged BUGGY and does the writing. Opening turns the model's result code into a message
 * and decides whether the document becomes current.
 */
#include "app/graphdoc.h"

#include "app/filepath.h"
#include "app/qmyevent.h"
#include "dialogs/filepropertiesdlg.h"
#include "dialogs/latin1.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"

namespace {

// The temporary byte array lives until the end of the statement, long enough for the pstring to be
// built from it.
pstring utf8Path(const QString& path)
{
   return pstring(path.toUtf8().constData());
}

}

int QGraphDoc::nextUntitledNumber()
{
   // The counter is shared by all documents and gives 1, 2, 3 and so on. A number is not handed
   // out again while the program runs, even after its document is closed.
   static int counter = 1;
   return counter++;
}

void QGraphDoc::newDocument()
{
   m_title = QString("Untitled%1").arg(nextUntitledNumber());
   setAllViewsChanged();
}

bool QGraphDoc::openDocument(const QString& path)
{
   // The model is used directly here, not through graph(), so the busy test has to be made
   // explicitly before read touches it.
   if (isBusy()) {
      promptWarning(this, tr("Warning"), tr("Please wait, another process is running"));
      return false;
   }
   m_filePath = path;
   const int result = m_meta_graph->read(utf8Path(path));
   // Views are marked as changed whatever the result, since the model has been through read either
   // way.
   setAllViewsChanged();
   QString message;
   bool usable = false;
   // Two things are decided apart: usable says whether the graph can be worked with, message
   // whether the user hears about it. READ_OK_BUGGY and READ_CONVERTED set both, READ_OK only the
   // first, and the failures only the message.
   switch (result) {
   case MetaGraph::READ_OK:
      usable = true;
      break;
   case MetaGraph::READ_OK_BUGGY:
      usable = true;
      message = tr("this graph was made with a version of Quelvanor that contained slight errors");
      break;
   case MetaGraph::READ_CONVERTED:
      usable = true;
      message = tr("Warning: this graph was made with an older version of Quelvanor.\n"
                   "Some aspects of the graph may not have been translated to the new Quelvanor "
                   "properly.");
      break;
   case MetaGraph::NOT_A_GRAPH_FILE:
      message = tr("Unable to open graph: not recognised as a graph file.");
      break;
   case MetaGraph::DAMAGED_FILE:
      message = tr("Unable to open graph: the graph file is damaged.");
      break;
   // The code is shared with writing; on opening it is reported as a disk read error.
   case MetaGraph::WRITE_FAILED:
      message = tr("Unable to open graph: an error occurred while trying to read from the disk.");
      break;
   case MetaGraph::NEWER_VERSION:
      message = tr("Unable to open graph: this graph has been written by a newer version of "
                   "Quelvanor.");
      break;
   case MetaGraph::UNSUPPORTED_VERSION:
      message = tr("Unable to open graph: this is a graph file format not supported by this "
                   "version of Quelvanor.");
      break;
   default:
      // The width of 16 right-aligns the number, so 42 is preceded by fourteen blanks.
      message = tr("Unable to open graph: error number ") + QString::asprintf("% 16d", result);
      break;
   }
   // Only a document that can be used becomes current: a failed open
   // leaves the document the user was working in where it was.
   if (usable) {
      m_title = FilePath(path).m_name;
      postNotice(this, QmyEvent::MAKE_CURRENT);
   }
   if (!message.isEmpty()) {
      promptWarning(this, tr("Warning"), message, QMessageBox::Yes, QMessageBox::Yes);
   }
   return usable;
}

bool QGraphDoc::save()
{
   // A document with a path is saved without a file dialog. Otherwise a name is asked for, and an
   // empty answer counts as cancelling.
   if (!m_filePath.isEmpty()) {
      return saveToFile(m_filePath);
   }
   const QString chosen = prompts().getSaveFileName(nullptr, tr("Save As"), m_title + ".graph",
                                                    tr("Graph file (*.graph)\nAll files (*.*)"),
                                                    nullptr);
   if (chosen.isEmpty()) {
      return false;
   }
   m_filePath = chosen;
   return saveToFile(chosen);
}

bool QGraphDoc::saveAs()
{
   // A known path is proposed unchanged; a document without one gets its title, so Untitled3
   // becomes Untitled3.graph.
   const QString proposal = m_filePath.isEmpty() ? m_title + ".graph" : m_filePath;
   const QString chosen = prompts().getSaveFileName(
      nullptr, tr("Save As"), proposal,
      tr("Graph file (*.graph)\nQuelvanor graph (*.graph)\nAll files (*.*)"), nullptr);
   if (chosen.isEmpty()) {
      return false;
   }
   const bool written = saveToFile(chosen);
   m_filePath = chosen;
   return written;
}

bool QGraphDoc::saveToFile(const QString& path)
{
   const int version = m_meta_graph->m_fileVersion;
   // A version of -1 passes without a question, as does the current one. Another value means that
   // the write changes the format, so the user has to agree.
   if (version != -1 && version != MetaGraph::CURRENT_VERSION) {
      const auto answer = promptQuestion(
         this, tr("Quelvanor"),
         tr("This will overwrite the file with the latest graph format, which may not be readable "
            "by previous versions of Quelvanor.\nDo you want to overwrite it?"),
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer != QMessageBox::Yes) {
         return false;
      }
   }
   return writeFile(path, MetaGraph::CURRENT_VERSION);
}

bool QGraphDoc::writeFile(const QString& path, int version)
{
   if (isBusy()) {
      promptWarning(this, tr("Warning"), tr("Please wait, another process is running"));
      return false;
   }
   // This comes after the version question in saveToFile, so a graph that is both of another
   // version and flagged needs two confirmations.
   if (m_meta_graph->getState() & MetaGraph::BUGGY) {
      const auto answer = promptQuestion(
         this, tr("Quelvanor"),
         tr("This graph file was created by a version of Quelvanor with slight errors.  Are you "
            "sure you want to save it?"),
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer != QMessageBox::Yes) {
         return false;
      }
   }
   // Set before the write, so that a failure leaves the document marked as modified; only a result
   // of 0 clears it.
   m_modified = true;
   const int result = m_meta_graph->write(utf8Path(path), version, false);
   if (result == 0) {
      m_modified = false;
      return true;
   }
   if (result == MetaGraph::WRITE_FAILED) {
      // The disk is named only when writing the bytes failed.
      if (m_meta_graph->lastWriteFailedOnDisk()) {
         promptWarning(this, tr("Warning"), tr("Unable to save graph: is there enough disk space?"));
      } else {
         promptWarning(this, tr("Warning"),
                       tr("Unable to save graph: %1")
                           .arg(QString::fromStdString(m_meta_graph->getLastWriteFailure())));
      }
   }
   return false;
}

void QGraphDoc::editFileProperties()
{
   MetaGraph* model = graph();
   if (model == nullptr) {
      promptWarning(this, tr("Warning"), tr("No graph"));
      return;
   }
   CFilePropertiesDlg dialog;
   dialog.title = fromModelText(model->title);
   dialog.location = fromModelText(model->location);
   dialog.description = fromModelText(model->description);
   dialog.author = fromModelText(model->author);
   dialog.organization = fromModelText(model->organization);
   dialog.createDate = fromModelText(model->create_date);
   dialog.createProgram = fromModelText(model->create_program);
   dialog.fileVersion = CFilePropertiesDlg::fileVersionText(model->m_fileVersion);
   // Only title, location and description are written back. The other fields are filled in for
   // display, and cancelling changes nothing.
   if (dialog.exec() == QDialog::Accepted) {
      model->title = toModelText(dialog.title);
      model->location = toModelText(dialog.location);
      model->description = toModelText(dialog.description);
   }
}
