#pragma once

#include "dialogs/dialogbase.h"
#include "ui_griddialog.h"

// The spacing of the grid laid over the plan, offered around a hundredth of
// the plan's largest extent.
class CGridDialog : public CDialogBase, public Ui::CGridDialog
{
   Q_OBJECT

public:
   // The grid spacings a plan of the extent allows: e = floor(log10 extent),
   // c the leading digit; the spacing offered is c * 10^(e-2), the range
   // c * 10^(e-3) to 2c * 10^(e-1).
   struct Scale
   {
      int exponent = 0;
      int leadingDigit = 1;
      double spacing = 0.0;
      double minimum = 0.0;
      double maximum = 0.0;
   };
   // False for an extent that is not a positive finite number: such a plan
   // has no scale to lay a grid at.
   static bool scaleFor(double extent, Scale& scale);
   // The spin box's single step for a value.
   static double stepFor(double value);

   explicit CGridDialog(QWidget* parent = nullptr);

   double spacing = 0.01;
   // The larger of the plan's width and height; set before showing.
   double maxDimension = 1.0;

public slots:
   void OnDeltaposSpinSpacing(double value);
   void OnOK() override;
   void userValue(double);

protected:
   void showMembers() override;

private:
   Scale m_scale;
   bool m_scaled = false;
};
