#pragma once
// Makes the pictures and typefaces built into the binary reachable. The
// resources live in a static library, so they are pulled in by name.
void InitBuiltInResources();
