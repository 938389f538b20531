/*
 * Moves the document's properties between the string members and the widgets through one routine,
 * exchange, whose flag gives the direction. Showing the dialog writes the members out, and OK
 * reads every field back, the read-only ones included, before accepting; Cancel leaves the members
 * alone.
 */
#include "dialogs/filepropertiesdlg.h"

CFilePropertiesDlg::CFilePropertiesDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   exchange(false);
}

QString CFilePropertiesDlg::fileVersionText(int version)
{
   return version == -1 ? QString("<Unsaved>") : QString::number(version);
}

void CFilePropertiesDlg::exchange(bool read)
{
   // Widgets and members pair up by position, so both arrays must keep the same order and length.
   QLineEdit* const lines[] = {c_title, c_location, c_author, c_organization,
                               c_create_date, c_create_program, c_file_version};
   QString* const members[] = {&title, &location, &author, &organization,
                               &createDate, &createProgram, &fileVersion};
   for (size_t i = 0; i < std::size(lines); i++) {
      if (read) {
         *members[i] = lines[i]->text();
      } else {
         lines[i]->setText(*members[i]);
      }
   }
   if (read) {
      description = c_description->toPlainText();
   } else {
      c_description->setPlainText(description);
   }
}

void CFilePropertiesDlg::showMembers()
{
   exchange(false);
}

void CFilePropertiesDlg::OnOK()
{
   exchange(true);
   accept();
}
