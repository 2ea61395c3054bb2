#pragma once
// The exact bytes that the program's windows need at a given moment, what the
// memory figures allow for beyond the bare program: one copy of each picture
// held decoded, at the size it is drawn on the screen, and the surfaces of the
// shown windows.

#include <cstddef>

#include "controls/TImage.h"
#include "graphics/Picture.h"
#include "ui/TForm.h"

namespace bench {

// Bytes of 32-bit pixels of every picture held decoded (JPEGs once painted,
// bitmaps from the start) in the container and what it contains, each
// `scale` times as wide and as high (the window's device pixel ratio: one
// copy at the size the screen shows it).
inline std::size_t DecodedPictureBytes(const TWinControl& container, int scale = 1) {
    std::size_t bytes = 0;
    for (const auto& control : container.Controls()) {
        if (const auto* image = dynamic_cast<const TImage*>(control.get())) {
            const TGraphic* picture = image->Picture();
            const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture);
            if (picture && (!jpeg || jpeg->Decoded()))
                bytes += std::size_t(picture->Width() * scale) * std::size_t(picture->Height() * scale) * 4;
        }
        if (const auto* nested = dynamic_cast<const TWinControl*>(control.get()))
            bytes += DecodedPictureBytes(*nested, scale);
    }
    return bytes;
}

// A shown window's pictures at its device pixel ratio, a hidden one's at their own size.
inline std::size_t FormPictureBytes(const TForm& form) {
    return DecodedPictureBytes(form, form.Visible() ? int(form.devicePixelRatio()) : 1);
}

// The window surface of a shown window: 32-bit pixels at its device size.
inline std::size_t SurfaceBytes(const TForm& form) {
    if (!form.Visible()) return 0;
    const std::size_t ratio = std::size_t(form.devicePixelRatio());
    return std::size_t(form.width()) * std::size_t(form.height()) * 4 * ratio * ratio;
}

}  // namespace bench
