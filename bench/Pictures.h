#pragma once
// The pictures that the program's windows hold decoded at a given moment, and
// the window surfaces that shown windows need: what the memory figure allows
// for beyond the baseline program.

#include <cstddef>

#include "controls/TImage.h"
#include "graphics/Picture.h"
#include "ui/TForm.h"

namespace bench {

// Bytes of 32-bit pixels of every picture held decoded (JPEGs once painted,
// bitmaps from the start) in the container and what it contains.
inline std::size_t DecodedPictureBytes(const TWinControl& container) {
    std::size_t bytes = 0;
    for (const auto& control : container.Controls()) {
        if (const auto* image = dynamic_cast<const TImage*>(control.get())) {
            const TGraphic* picture = image->Picture();
            const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture);
            if (picture && (!jpeg || jpeg->Decoded()))
                bytes += std::size_t(picture->Width()) * std::size_t(picture->Height()) * 4;
        }
        if (const auto* nested = dynamic_cast<const TWinControl*>(control.get()))
            bytes += DecodedPictureBytes(*nested);
    }
    return bytes;
}

}  // namespace bench
