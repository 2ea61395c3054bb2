#pragma once
// The window registry: the six windows, created once in their fixed order.
// The program entry and the developer tools that need the real windows share it.

#include <vector>

#include "desktop/Rules.h"

// What the lower layers need from the top before the first window is built:
// the element kinds, the window icon, and the main window as the owner of
// what the shell shows about a launch. Safe to call again.
void PrepareProgram();

// Prepares the program, then creates Form1 to Form6 through the application
// object; Form1 becomes the main window. Raises when a window cannot be built.
void CreateForms();

// The six windows' design sizes and styles, before any is built (the display is chosen by them).
std::vector<desktop::DesignWindow> DesignWindows();
