/*
 * Derives a grid spacing and its limits from the plan's extent, then judges the spacing the user
 * settles on. maxDimension must be set before the dialog is shown, because showMembers computes
 * the scale from it and OnOK checks against that stored scale. Without a scale the widgets are
 * left as they were and OK is refused.
 */
#include "dialogs/griddialog.h"

#include <cmath>

#include "dialogs/prompts.h"

bool CGridDialog::scaleFor(double extent, Scale& scale)
{
   if (!std::isfinite(extent) || extent <= 0.0) {
      return false;
   }
   int exponent = static_cast<int>(std::floor(std::log10(extent)));
   int digit = static_cast<int>(std::floor(extent / std::pow(10.0, exponent)));
   // log10 may land a hair either side of a power of ten.
   if (digit >= 10) {
      // An extent of 1000 whose log10 comes out just under 3 gives exponent 2 and digit 10, which
      // becomes exponent 3 and digit 1.
      exponent++;
      digit = 1;
   } else if (digit < 1) {
      // The opposite case: just under 1000, log10 may round to 3 and give digit 0; exponent 2 then
      // gives 9.
      exponent--;
      digit = static_cast<int>(std::floor(extent / std::pow(10.0, exponent)));
   }
   scale.exponent = exponent;
   scale.leadingDigit = digit;
   // For an extent of 250 (exponent 2, digit 2) the spacing is 2, the minimum 0.2 and the maximum
   // 40.
   scale.spacing = digit * std::pow(10.0, exponent - 2);
   scale.minimum = digit * std::pow(10.0, exponent - 3);
   scale.maximum = 2 * digit * std::pow(10.0, exponent - 1);
   return true;
}

double CGridDialog::stepFor(double value)
{
   // Picks the largest of 1, 0.1 and 0.01 that fits at least twice into the value, else 0.001: 1.5
   // steps by 0.1, 0.15 by 0.01.
   if (static_cast<long long>(value) >= 2) {
      return 1.0;
   }
   if (static_cast<long long>(value / 0.1) >= 2) {
      return 0.1;
   }
   if (static_cast<long long>(value / 0.01) >= 2) {
      return 0.01;
   }
   return 0.001;
}

CGridDialog::CGridDialog(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
}

void CGridDialog::showMembers()
{
   m_scaled = scaleFor(maxDimension, m_scale);
   if (!m_scaled) {
      return;
   }
   // Each showing starts from the proposed spacing, whatever the member held. The range must be
   // set first, since setValue clamps to the range in force.
   spacing = m_scale.spacing;
   c_spacing_ctrl->setRange(m_scale.minimum, m_scale.maximum);
   c_spacing_ctrl->setValue(spacing);
   // setValue signals only a change; the step must fit the opening value
   // whatever the box held before.
   OnDeltaposSpinSpacing(c_spacing_ctrl->value());
}

void CGridDialog::OnDeltaposSpinSpacing(double value)
{
   c_spacing_ctrl->setSingleStep(stepFor(value));
}

void CGridDialog::userValue(double)
{
   spacing = c_spacing_ctrl->value();
}

namespace {

// Fixed-point text with the decimals the power of ten needs.
QString fixedText(double value, int decimals)
{
   return decimals <= 0 ? QString::asprintf("%.0f", value) : QString::number(value, 'f', decimals);
}

}

void CGridDialog::OnOK()
{
   if (!m_scaled) {
      promptWarning(this, tr("Notice"), tr("The plan has no extent to lay a grid over"));
      return;
   }
   spacing = c_spacing_ctrl->value();
   const double minimum = m_scale.minimum;
   const double maximum = m_scale.maximum;
   // The box holds three decimals: a bound it was given comes back rounded
   // by less than this.
   const double slack = 1e-9 * maximum;
   if (spacing >= minimum - slack && spacing <= maximum + slack) {
      accept();
      return;
   }
   const int p = m_scale.exponent;
   // Between a tenth of the minimum and the minimum the user decides; answering No keeps the
   // dialog open. The decimals follow the exponent: with exponent 2 a minimum of 0.2 needs 3 - 2 =
   // 1.
   if (spacing >= minimum / 10.0 - slack && spacing < minimum) {
      const QString text =
         tr("You are below the suggested minimum grid spacing of ") + fixedText(minimum, 3 - p) +
         tr(".  If you use this grid spacing, it may cause processing problems.\nAre you sure you "
            "want to proceed with this grid spacing?");
      if (promptQuestion(this, tr("Question"), text, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::NoButton) != QMessageBox::No) {
         accept();
      }
      return;
   }
   promptWarning(this, tr("Notice"),
                 tr("Please enter a spacing between ") + fixedText(minimum / 10.0, 4 - p) +
                    tr(" (at the absolute minimum) and ") + fixedText(maximum, 1 - p));
}
