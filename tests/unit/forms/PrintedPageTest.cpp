// Every window's page as the print object writes it (its image on the page's
// canvas, its rows predicted and packed) holds exactly the window's pixels,
// read back by poppler: at ratio 1 and at 1.25, where the windows are 1280
// pixels wide and 941 and 936 high.
#include <gtest/gtest.h>

#include "printing/PrintCanvas.h"
#include "printing/PrintPdfWriter.h"
#include "printing/PrintedSize.h"
#include "tests/unit/AllWindows.h"
#include "tests/unit/ModelTestSupport.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

TEST(EveryWindowsPage, HoldsExactlyTheWindowsPixels) {
    RecordingHost host;
    TPageSettings page;  // A4 with the margins of a typical printer description
    page.paperPoints = QSizeF(595, 842);
    page.marginsPoints = QMarginsF(18, 36, 18, 36);
    page.dotsPerInch = QSize(600, 600);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    const auto forms = AllSixWindows();
    for (const qreal ratio : {1.0, 1.25}) {
        for (const auto& form : forms) {
            const QImage shown = form->GetFormImage(ratio);
            TPrintCanvas canvas(page.dotsPerInch, page.PrintableAreaDots());
            canvas.StretchDraw(QRect(QPoint(0, 0), PrintedSize(shown.size(), page.dotsPerInch, 96)), shown);
            ASSERT_TRUE(WriteFile(pdf, WritePdfPage(page, canvas.TakeImages())));
            const std::vector<QImage> images = ExtractImages(pdf);
            ASSERT_EQ(images.size(), 1u) << form->Name() << " at " << ratio;
            EXPECT_EQ(DifferentPixels(images[0], shown), 0) << form->Name() << " at " << ratio;
        }
    }
}

}  // namespace
