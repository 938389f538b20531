#pragma once

#include <QString>

class QWidget;

#include "maps/analysisoptions.h"

// What the dialogs share with the main window, which derives from this
// class: the one analysis options record of the program and the formula
// text last entered in any document. A dialog finds them itself, so its
// commands need not pass them through.
class DialogHost
{
public:
   // The record starts as the program starts: global measures on.
   DialogHost() { analysisOptions.globalMeasures = 1; }
   virtual ~DialogHost() = default;

   // Read by the analysis dialogs when built and written on OK; a job works
   // on a copy taken when it starts.
   AnalysisOptions analysisOptions;
   // Written by every OK of the formula dialog, read when a query starts.
   QString formulaText;
};

// The first top-level widget of the application that is a DialogHost, or
// null when there is none (a dialog shown on its own).
DialogHost* findDialogHost();
// The host's analysis options record, or null without a host.
AnalysisOptions* findAnalysisOptions();

// The window that owns a dialog, message box or progress dialog asked for on
// behalf of `asked`: `asked` itself when it is shown (a dialog, or a widget
// in a shown window); otherwise (no one, or the never-shown document
// controller) the main window. Owned this way a box is centred over its
// window, stays above it and blocks it; without an owner the window system
// ties it to no window, puts it in the screen's corner and may let it fall
// behind the main window. Never a dialog that was not asked for: a progress
// dialog that happens to be open may close, and delete what it owns, while
// the box is still up. Null only without a main window.
QWidget* dialogOwner(QWidget* asked);

// Widens a window that has not been shown yet so that its title bar shows
// the whole title at the default font (the window systems cut long titles
// short with an ellipsis).
void widenForTitle(QWidget& window);
