#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_renameobjectdlg.h"

// Asks the name of a new column or layer, or the new name of a column. It
// accepts whatever is typed: the command checks the name and may show the
// same dialog again.
class CRenameObjectDlg : public CDialogBase, public Ui::CRenameObjectDlg
{
   Q_OBJECT

public:
   CRenameObjectDlg(const QString& kind, const QString& name, QWidget* parent = nullptr);

   // In display case: "Column", "Layer".
   QString objectKind;
   // The current name on entry (empty for a new object); the text entered on return.
   QString newName;
   QString promptText;

public slots:
   void OnOK() override;

protected:
   // The mode follows newName at every showing, so a new-column dialog shown
   // again after a refused name offers to rename that name.
   void showMembers() override;
};
