#pragma once

#include <QString>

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
