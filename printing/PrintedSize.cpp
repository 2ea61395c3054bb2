#include "printing/PrintedSize.h"

#include <cstdint>
#include <cstdlib>

int ScaleRounded(int value, int numerator, int denominator) {
    if (denominator == 0) {
        return 0;
    }
    // 64 bits hold any int product; halves round away from zero by adding
    // half the divisor to the magnitude before the one division.
    const std::int64_t product = std::int64_t(value) * numerator;
    const std::int64_t divisor = std::llabs(denominator);
    const std::int64_t magnitude = (std::llabs(product) * 2 + divisor) / (2 * divisor);
    const bool negative = (product < 0) != (denominator < 0);
    return int(negative ? -magnitude : magnitude);
}

QSize PrintedSize(QSize imagePixels, QSize dotsPerInch, int pixelsPerInch) {
    return {ScaleRounded(imagePixels.width(), dotsPerInch.width(), pixelsPerInch),
            ScaleRounded(imagePixels.height(), dotsPerInch.height(), pixelsPerInch)};
}
