#include "printing/PrintedSize.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// product / divisor, rounded to the nearest integer, halves away from zero:
// half the divisor is added to the magnitude before the one division.
std::int64_t DivideRounded(std::int64_t product, std::int64_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    const std::int64_t magnitude =
        (std::llabs(product) * 2 + std::llabs(divisor)) / (2 * std::llabs(divisor));
    return (product < 0) != (divisor < 0) ? -magnitude : magnitude;
}

}  // namespace

int ScaleRounded(int value, int numerator, int denominator) {
    // 64 bits hold any int product.
    return int(DivideRounded(std::int64_t(value) * numerator, denominator));
}

PixelDensity DevicePixelDensity(int logicalPixelsPerInch, double devicePixelRatio) {
    constexpr std::int64_t kPerMille = 1000;
    const std::int64_t pixels =
        std::int64_t(logicalPixelsPerInch) * std::llround(devicePixelRatio * kPerMille);
    const std::int64_t common = std::gcd(pixels, kPerMille);
    return common ? PixelDensity(pixels / common, kPerMille / common) : PixelDensity(0);
}

QSize PrintedSize(QSize imagePixels, QSize dotsPerInch, PixelDensity pixelsPerInch) {
    // image pixels x dots per inch / (pixels / inches), as one division.
    const auto printed = [&](int pixels, int dots) {
        return int(DivideRounded(std::int64_t(pixels) * dots * pixelsPerInch.inches, pixelsPerInch.pixels));
    };
    return {printed(imagePixels.width(), dotsPerInch.width()),
            printed(imagePixels.height(), dotsPerInch.height())};
}
