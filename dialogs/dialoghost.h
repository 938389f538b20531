#pragma once

#include <QString>

// What the dialogs share with the main window, which derives from this
// class: the formula text last entered in any document. A dialog finds it
// itself, so its commands need not pass it through.
class DialogHost
{
public:
   virtual ~DialogHost() = default;

   // Written by every OK of the formula dialog, read when a query starts.
   QString formulaText;
};

// The first top-level widget of the application that is a DialogHost, or
// null when there is none (a dialog shown on its own).
DialogHost* findDialogHost();
