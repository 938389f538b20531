#pragma once

#include "foundation/pstring.h"

// A radius written with a precision that suits its size: no decimals above
// 100, four below 0.1, two otherwise.
pstring radiusNumberText(double value);

// The part of a column name that names its radius, after the measure's
// name: empty for the unlimited radius (-1); " R<n> step" for a radius in
// segment steps (type 0, truncated), " R<r> metric" for a metric radius
// (type 1) and " R<r>" for an angular one (any other type).
pstring radiusSuffix(int radiusType, double radius);
