// Printing a window: the image of its client area at its nominal size.
#include "ui/FormPrint.h"
#include "ui/TForm.h"

void TForm::Print() {
    PrintFormImage([this] { return GetFormImage(); }, PixelsPerInch());
}
