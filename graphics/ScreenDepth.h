#pragma once
// The colour depth of the primary screen, which decides the format pictures
// are decoded into. Tests may simulate another depth; the program never does.

int ScreenColorDepth();                    // bits per pixel
void SimulateScreenColorDepth(int depth);  // 0: the real screen's
