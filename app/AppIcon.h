#pragma once
#include <QIcon>
#include <QImage>

#include <span>
#include <string>
#include <vector>

// The program's icon as drawn: 32 x 32 pixels in 16 colours. kovra-icon
// writes the theme icons and the built-in pixel table from it.
QImage ProgramIconImage();
// The window icon, made from the built-in pixel table: drawing the icon, or
// reading a PNG (Qt looks through its image plugins first), costs most of a
// millisecond at start-up; the table costs a few microseconds.
QIcon ProgramIcon();

// The pixel table's text: one string per row, one character per pixel, '.'
// for transparent and a hexadecimal digit for one of the sixteen colours.
// Empty if the image holds any other pixel.
std::vector<std::string> IconPixelRows(const QImage& icon);
// The image a pixel table describes; a null image if the table is malformed.
QImage IconFromPixelRows(std::span<const char* const> rows);
