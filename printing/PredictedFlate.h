#pragma once
// An image's pixels as the data of a PDF image stream: 8-bit RGB rows, each
// led by its PNG predictor byte (the first row as it is, every other row as
// its difference from the row above), compressed as one zlib stream.
// Lossless: the decoder gives back every pixel exactly.

#include <QByteArray>
#include <QImage>
#include <string>

// The filter and its parameters for the image stream's dictionary.
std::string PredictedFlateFilter(int width);

// Raises EOutOfMemory when the buffers cannot be had.
QByteArray PredictedFlateRgb(const QImage& image);
