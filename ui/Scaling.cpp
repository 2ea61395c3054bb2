/*
 * Fits a copy of a form description to another density. ScaleForm adapts the window font first and
 * measures it; the measured over the stored text height becomes the Ratio that ScaleElement
 * carries down the element tree. MulDivRound does the rounding at each step.
 */
#include "ui/Scaling.h"

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

// Half the divisor is added before truncating and the sign put back last: 7 x 3 / 2 gives (21 + 1)
// / 2 = 11. c must not be zero.
int MulDivRound(int a, int b, int c) {
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return int(negative ? -magnitude : magnitude);
}

int MeasureTextHeight(const TFontDesc& font) { return QFontMetrics(ToQFont(font)).height(); }

namespace {

struct Ratio {
    int num;
    int den;
    int ppi;
};

// Own fonts keep their point size relation: points at the screen density,
// scaled, and back to pixels.
void ScaleFont(TFontDesc& font, const Ratio& r) {
    // Height -13 at 120 ppi is 8 points; times 16/13 that is 10, stored as -17.
    const int points = MulDivRound(std::abs(font.Height), 72, r.ppi);
    const int scaledPoints = MulDivRound(points, r.num, r.den);
    font.Height = -MulDivRound(scaledPoints, r.ppi, 72);
}

void ScaleElement(ElementDesc& element, const Ratio& r) {
    const int left = MulDivRound(element.Left, r.num, r.den);
    const int top = MulDivRound(element.Top, r.num, r.den);
    // Edges are rounded, not sizes, so touching boxes still touch: at 5/4, Left 1 and Width 1
    // become 1 and 2.
    element.Width = MulDivRound(element.Left + element.Width, r.num, r.den) - left;
    element.Height = MulDivRound(element.Top + element.Height, r.num, r.den) - top;
    element.Left = left;
    element.Top = top;
    if (!element.ParentFont) ScaleFont(element.Font, r);
    for (ElementDesc& nested : element.Elements) ScaleElement(nested, r);
}

}  // namespace

FormDescription ScaleForm(const FormDescription& desc, int screenPpi, const TextHeightMeasure& measure) {
    FormDescription scaled = desc;
    if (screenPpi == desc.PixelsPerInch) return scaled;
    scaled.Font.Height = MulDivRound(desc.Font.Height, screenPpi, desc.PixelsPerInch);
    const int textHeight = measure(scaled.Font);
    // Here only the window font has changed.
    if (textHeight == desc.TextHeight) return scaled;
    const Ratio r{textHeight, desc.TextHeight, screenPpi};
    for (ElementDesc& element : scaled.Elements) ScaleElement(element, r);
    scaled.ClientWidth = MulDivRound(desc.ClientWidth, r.num, r.den);
    scaled.ClientHeight = MulDivRound(desc.ClientHeight, r.num, r.den);
    if (desc.DesignSize)
        scaled.DesignSize = std::pair(MulDivRound(desc.DesignSize->first, r.num, r.den),
                                      MulDivRound(desc.DesignSize->second, r.num, r.den));
    return scaled;
}
