#pragma once
// The pictures that the program's windows hold decoded at a given moment, and
// the window surfaces that shown windows need: what the memory figure allows
// for beyond the baseline program.

#include <cstddef>

#include "controls/TImage.h"
#include "graphics/Picture.h"
#include "ui/TForm.h"

namespace bench {

// Bytes of the pixels every picture in the container and what it contains holds
// (a JPEG once painted, a bitmap once drawn; enlarged where it shows enlarged).
inline std::size_t DecodedPictureBytes(const TWinControl& container) {
    std::size_t bytes = 0;
    for (const auto& control : container.Controls()) {
        if (const auto* image = dynamic_cast<const TImage*>(control.get()); image && image->Picture())
            bytes += image->Picture()->BytesHeld();
        if (const auto* nested = dynamic_cast<const TWinControl*>(control.get()))
            bytes += DecodedPictureBytes(*nested);
    }
    return bytes;
}

// The exact bytes of the pictures, what the memory figures allow beyond the
// bare program: one copy of each picture that holds its pixels, at its own size
// (the bare program lets Qt draw its picture enlarged from such a copy).
inline std::size_t ExactPictureBytes(const TWinControl& container) {
    std::size_t bytes = 0;
    for (const auto& control : container.Controls()) {
        if (const auto* image = dynamic_cast<const TImage*>(control.get());
            image && image->Picture() && image->Picture()->BytesHeld() > 0)
            bytes += std::size_t(image->Picture()->Width()) * std::size_t(image->Picture()->Height()) * 4;
        if (const auto* nested = dynamic_cast<const TWinControl*>(control.get()))
            bytes += ExactPictureBytes(*nested);
    }
    return bytes;
}

// The window surface of a shown window: 32-bit pixels at its device size.
inline std::size_t SurfaceBytes(const TForm& form) {
    if (!form.Visible()) return 0;
    const std::size_t ratio = std::size_t(form.devicePixelRatio());
    return std::size_t(form.width()) * std::size_t(form.height()) * 4 * ratio * ratio;
}

}  // namespace bench
