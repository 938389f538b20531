#pragma once

#include <cstdint>

// A column's thresholds and scale type, kept by the attribute table
// (maps/attributetable.h).
struct ColourScaleParams;

// Colours are 32-bit ARGB words (0xAARRGGBB). The tables hold RGB; the
// stepped scales add alpha 0xFF when they use an entry.

// Scale type 0, "Equal Ranges (3-Colour)".
inline constexpr uint32_t tenColourTable[10] = {0x3333DD, 0x3388DD, 0x22CCDD, 0x22CCBB, 0x22DD88,
                                                0x88DD22, 0xBBCC22, 0xDDCC22, 0xDD8833, 0xDD3333};
// Scale types 1 and 2, "Equal Ranges (Greyscale)" and "Equal Ranges (Monochrome)".
inline constexpr uint32_t sevenGreyTable[7] = {0x000000, 0x444444, 0x777777, 0xAAAAAA,
                                               0xCCCCCC, 0xEEEEEE, 0xFFFFFF};
// Scale type 4, "Equal Ranges (Purple-Orange)".
inline constexpr uint32_t purpleOrangeTable[7] = {0x542788, 0x998EC3, 0xD8DAEB, 0xF7F7F7,
                                                  0xFEE0B6, 0xF1A340, 0xB35806};
// Scale type 5, "Equal Ranges (Blue-Red)".
inline constexpr uint32_t blueRedTable[7] = {0x4575B4, 0x91BFDB, 0xE0F3F8, 0xFFFFBF,
                                             0xFEE090, 0xFC8D59, 0xD73027};

// The colour of a normalised display value (0 to 1; -1 or NaN for no value)
// under a column's scale. Thresholds with blue above red invert the scale.
// Type 3 is the continuous ramp; types 0, 1, 2, 4 and 5 are stepped. A
// value without a value gives grey with alpha 0 (black with alpha 0 for the
// grey scales); an unknown scale type gives 0.
uint32_t makeColour(double value, ColourScaleParams params);

// The continuous ramp from violet below the blue threshold through blue,
// cyan, green, yellow and red to magenta above the red threshold, with the
// blue-to-green part squeezed into the first tenth between the thresholds.
// Always opaque.
uint32_t makeRampColour(double value, double blue, double red);

// The ten-colour table without thresholds, for values from 0 to 1; values
// outside give the first or last colour. Always opaque.
uint32_t makeTenBandColour(double value);
