/*
 * Screens, parses and formats radius texts for dialogs, with -1 as the unlimited radius.
 */
#include "dialogs/radiustext.h"

#include <cmath>
#include <string>

#include <QLineEdit>

#include "dialogs/dialogbase.h"
#include "maps/analysisoptions.h"

// A quick screen, not a parse: "0.5" passes by its 5 and "banana" by its n, while "0.0" fails.
bool radiusTextMayNameARadius(const QString& text)
{
   for (const QChar c : text) {
      if (c == 'n' || c == 'N' || (c >= '1' && c <= '9')) {
         return true;
      }
   }
   return false;
}

void replaceTextNamingNoRadius(CDialogBase& dialog, QLineEdit* field, const QString& warning)
{
   const QString text = field->text();
   if (!text.isEmpty() && !radiusTextMayNameARadius(text)) {
      dialog.warn(warning);
      // "n" passes the test above, so a change signal sent by setText() cannot bring a second
      // warning.
      field->setText("n");
      field->setFocus();
   }
}

bool radiusListFromDialogText(const QString& text, pvector<double>& list)
{
   // Characters outside Latin-1 become '?', which no item accepts.
   const std::string latin1 = text.toLatin1().toStdString();
   return radiusListFromText(latin1, list, true);
}

bool radiiAreSteps(const pvector<double>& list, bool wholeOnly)
{
   for (size_t i = 0; i < list.size(); i++) {
      const double radius = list[i];
      if (radius == -1.0) {
         continue;
      }
      // 2.5 passes unless wholeOnly is set; 0.5 and 100 fail either way.
      if (radius < 1.0 || radius > 99.0 || (wholeOnly && radius != std::floor(radius))) {
         return false;
      }
   }
   return true;
}

QString singleRadiusText(double radius)
{
   // Truncated toward zero, -1 is the unlimited radius.
   if (radius > -2.0 && radius <= -1.0) {
      return "n";
   }
   // Six significant digits at most: 2.0 gives "2", 1234567 gives "1.23457e+06".
   return QString::asprintf("%g", radius);
}
