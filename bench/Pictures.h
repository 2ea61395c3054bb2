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

}  // namespace bench
