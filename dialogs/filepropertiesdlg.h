#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_filepropertiesdlg.h"

// Shows a document's descriptive properties; title, location and
// description can be edited, the others are read-only.
class CFilePropertiesDlg : public CDialogBase, public Ui::CFilePropertiesDlg
{
   Q_OBJECT

public:
   explicit CFilePropertiesDlg(QWidget* parent = nullptr);

   // The file version as shown: the number, or "<Unsaved>" for a document
   // never written (version -1).
   static QString fileVersionText(int version);

   QString title;
   QString location;
   QString description;
   QString author;
   QString organization;
   QString createDate;
   QString createProgram;
   QString fileVersion;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;

private:
   void exchange(bool read);
};
