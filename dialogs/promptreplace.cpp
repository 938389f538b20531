/*
 * Each button stores the edited message, then closes through done() with its own code, so exec()
 * can tell them apart.
 */
#include "dialogs/promptreplace.h"

CPromptReplace::CPromptReplace(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   c_message->setText(message);
}

void CPromptReplace::showMembers()
{
   c_message->setText(message);
}

void CPromptReplace::OnAdd()
{
   message = c_message->text();
   done(Add);
}

void CPromptReplace::OnReplace()
{
   message = c_message->text();
   done(Replace);
}
