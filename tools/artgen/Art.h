#pragma once
// The painters of the seven built-in pictures and the writers of their
// stored formats. Each painter returns the picture at its exact pixel size.

#include <QImage>
#include <QString>

QImage PaintMainMenu();         // 1024 x 768, JPEG
QImage PaintScenario();         // 1024 x 768, JPEG
QImage PaintControls();         // 1000 x 660, JPEG
QImage PaintJetpackCraft();     // 441 x 210, BMP
QImage PaintKovrajetCraft();    // 441 x 210, BMP
QImage PaintJetpackCockpit();   // 641 x 480, JPEG
QImage PaintKovrajetCockpit();  // 640 x 480, BMP

// Baseline JFIF 1.01, 4:2:0, two quantisation and four Huffman tables,
// no restart markers. Throws std::runtime_error on failure.
void WriteBaselineJpeg(const QImage& image, const QString& path, int quality);

// Uncompressed 24-bit bottom-up Windows bitmap, 3779 pixels per metre.
void WriteBmp24(const QImage& image, const QString& path);

// Registers the Debian typefaces the painters letter with; returns the
// family name of the font file, or throws when it is missing.
QString LoadArtFont(const QString& fileName);
