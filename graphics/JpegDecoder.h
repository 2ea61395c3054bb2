#pragma once
// Baseline JPEG decoding through libjpeg, from bytes held in memory. Fatal
// libjpeg errors raise EJPEG with libjpeg's message code; warnings are dropped.

#include <QImage>
#include <QSize>
#include <cstddef>

// Reads the header only: the picture's width and height.
QSize ReadJpegSize(const unsigned char* data, std::size_t size);

// Decodes the whole picture at full size. Deep screens get a picture in the
// format the screen blits as is (32-bit RGB); screens of 8 bits or fewer an
// 8-bit picture quantised to 236 colours with Floyd-Steinberg dithering.
QImage DecodeJpeg(const unsigned char* data, std::size_t size, int screenDepth);
