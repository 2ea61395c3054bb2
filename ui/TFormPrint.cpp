// Printing a window: the image of its client area at its nominal size.
#include "ui/TForm.h"

#include "printing/FormPrint.h"

void TForm::Print() {
    PrintFormImage([this] { return GetFormImage(); }, PixelsPerInch());
}
