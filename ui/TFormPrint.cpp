// Printing a window: the image of its client area at its nominal size.
#include "printing/FormPrint.h"
#include "ui/FormHost.h"
#include "ui/TForm.h"

namespace {

// A print's failure reaches the error report as an error escaping a handler does.
void ReportPrintEnd(std::exception_ptr error) {
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        ReportError(failure, false);
    }
}

}  // namespace

void TForm::Print() {
    // The image and the density that measures it come from the same device pixel ratio.
    const qreal ratio = devicePixelRatioF();
    PrintFormImage([this, ratio] { return GetFormImage(ratio); }, PixelsPerInch(), ReportPrintEnd);
}
