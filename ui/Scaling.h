#pragma once
// Density scaling: a description laid out at 96 pixels per inch, adapted to a
// screen of another logical density.

#include <functional>

#include "ui/FormDescription.h"

// a x b / c, formed exactly and rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c);

// The height in pixels of the text "0" in a font, as the screen draws it.
using TextHeightMeasure = std::function<int(const TFontDesc&)>;
int MeasureTextHeight(const TFontDesc& font);

// The window font's height follows the density; if the text height T of the
// scaled font differs from the stored TextHeight, every box, the client size
// and the elements' own fonts are scaled by T / TextHeight. Pictures are not
// scaled. At the stored density the description is returned unchanged.
FormDescription ScaleForm(const FormDescription& desc, int screenPpi,
                          const TextHeightMeasure& measure = MeasureTextHeight);
