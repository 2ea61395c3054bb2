#pragma once
// Pre-compensation of the call-out boxes for the JPEG encoding. 4:2:0 chroma
// with smooth upsampling spreads the yellow of a frame into the white next to
// it, so a box painted white-in-yellow comes back tinted along its edges. The
// fit repaints the two innermost rows of each frame side in whichever colours
// decode best: a white interior first, a clearly yellow frame second.

#include <QImage>
#include <QRect>
#include <QVector>

// The quality at which kovra-artgen writes its JPEG pictures.
inline constexpr int kArtJpegQuality = 92;

// interiors: the white interiors (inclusive bounds) of boxes painted with a
// frame of kCalloutFrame pixels.
QImage FlightFitCalloutsForJpeg(const QImage& painted, const QVector<QRect>& interiors, int quality);

// Decodes a JPEG file the way the program does (RGB, floating-point inverse
// DCT, fancy upsampling). Throws std::runtime_error on failure.
QImage FlightDecodeJpeg(const QString& path);
