#pragma once

#include <QPointer>

#include "dialogs/dialogbase.h"
#include "ui_attributesummary.h"

class QGraphDoc;

// Lists every column of the document's displayed map with its stored
// minimum, average and maximum. Changes nothing.
class CAttributeSummary : public CDialogBase, public Ui::CAttributeSummary
{
   Q_OBJECT

public:
   explicit CAttributeSummary(QGraphDoc* document, QWidget* parent = nullptr);

   // Not owned; a document that goes, or is busy with a job, shows an
   // empty list.
   QPointer<QGraphDoc> document;

protected:
   void showMembers() override;
};
