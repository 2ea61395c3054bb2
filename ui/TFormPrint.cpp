// Printing a window: the image of its client area at its nominal size.
#include "ui/TForm.h"

#include "printing/FormPrint.h"

void TForm::Print() {
    // The image and the density that measures it come from the same device pixel ratio.
    const qreal ratio = devicePixelRatioF();
    PrintFormImage([this, ratio] { return GetFormImage(ratio); }, PixelsPerInch());
}
