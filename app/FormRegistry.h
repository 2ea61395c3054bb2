#pragma once
// The window registry: the six windows, created once in their fixed order.
// The program entry and the developer tools that need the real windows share it.

// Creates Form1 to Form6 through the application object; Form1 becomes the
// main window. Raises when a window cannot be built.
void CreateForms();
