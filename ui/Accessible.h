#pragma once
// The windows as the desktop's accessibility bus shows them: each window and each surface with its
// elements as children in painting order, each element with its role, name, box and text, and a
// press action on everything the player can click. Qt asks for these only once an assistive tool
// listens, so a run without one does none of this work.

// Makes the interfaces known to Qt; safe to call again.
void InstallAccessibility();
