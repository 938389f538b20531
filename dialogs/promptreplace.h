#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_promptreplace.h"

// Asks whether a new result is added to an existing map or replaces it:
// exec() gives 1 for Add, 2 for Replace, 0 for Cancel or closing.
class CPromptReplace : public CDialogBase, public Ui::CPromptReplace
{
   Q_OBJECT

public:
   enum { Add = 1, Replace = 2 };

   explicit CPromptReplace(QWidget* parent = nullptr);

   QString message;

public slots:
   void OnAdd();
   void OnReplace();

protected:
   void showMembers() override;
};
