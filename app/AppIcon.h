#pragma once
#include <QIcon>
#include <QImage>

// The program's icon as drawn: 32 x 32 pixels in 16 colours. kovra-icon
// writes the theme icons from it.
QImage ProgramIconImage();
// The window icon: the built-in copy of the 32 x 32 theme icon, read when a
// window first needs it, since drawing the icon costs most of a millisecond
// at start-up.
QIcon ProgramIcon();
