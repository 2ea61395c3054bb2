#pragma once
#include <QIcon>
#include <QImage>

// The program's icon: 32 x 32 pixels in 16 colours.
QImage ProgramIconImage();
QIcon ProgramIcon();
