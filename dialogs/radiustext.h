#pragma once

#include <QString>

#include "foundation/pmemvec.h"

class CDialogBase;
class QLineEdit;

// What the analysis dialogs make of a typed radius or list of radii.

// A text that holds no "n", "N" and no digit 1-9 cannot name a radius
// ("0", ",", "abc"); the dialogs refuse it at once, while it is typed.
bool radiusTextMayNameARadius(const QString& text);

// The check made at every keystroke of a list of radii: a text that cannot
// name a radius gets the warning and becomes "n", with the focus kept in the
// field. An empty text passes here; OK refuses it.
void replaceTextNamingNoRadius(CDialogBase& dialog, QLineEdit* field, const QString& warning);

// The radii of a comma-separated text, by the one parser of radius texts:
// ascending without repeats, -1 (no limit) last. Empty items are passed
// over. False, with the list left alone, when an item is neither "n", "N"
// nor a positive number.
bool radiusListFromDialogText(const QString& text, pvector<double>& list);

// True when every limited radius of the list is from 1 to 99 steps, and,
// with wholeOnly, a whole number.
bool radiiAreSteps(const pvector<double>& list, bool wholeOnly);

// The record's single radius as a text: "n" for no limit, else the number
// in its shortest form.
QString singleRadiusText(double radius);
