#pragma once

#include "dialogs/dialogbase.h"
#include "ui_aboutdlg.h"

// The program's name, version and what it is for.
class CAboutDlg : public CDialogBase, public Ui::CAboutDlg
{
   Q_OBJECT

public:
   explicit CAboutDlg(QWidget* parent = nullptr);

   static constexpr double version = 0.5;
   static constexpr const char* versionSuffix = "b";
};
