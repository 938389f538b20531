#pragma once

#include <QString>

#include "foundation/pstring.h"

// Names, formulas and file properties cross between the widgets and the
// model as Latin-1; characters outside it become '?'.
pstring toModelText(const QString& text);
QString fromModelText(const pstring& text);
