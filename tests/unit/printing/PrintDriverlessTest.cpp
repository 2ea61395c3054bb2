// A cockpit diagram window printed to a real driverless printer
// (tests/cups/with_ippeveprinter.sh: ippeveprinter behind the private
// scheduler, queue made with `lpadmin -m everywhere`), so that the page goes
// through CUPS's own filters and arrives as the printer's raster. Read back
// from that raster: the printable corner holds the window image at its
// nominal size, every pixel where its centre falls, cut at the printable
// area; on A4 and on Letter.

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "forms/Unit5.h"
#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/PrintedSize.h"
#include "printing/Printer.h"
#include "tests/unit/ModelTestSupport.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

struct TRaster {
    cups_page_header2_t header{};
    QImage image;  // the page as the printer received it, RGB
};

// The one page of a PWG raster file, or a null image.
TRaster ReadRaster(const QString& path) {
    TRaster page;
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) {
        return page;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster && cupsRasterReadHeader2(raster, &page.header) && page.header.cupsBitsPerPixel == 24) {
        QImage image(int(page.header.cupsWidth), int(page.header.cupsHeight), QImage::Format_RGB888);
        bool whole = true;
        for (int y = 0; whole && y < image.height(); ++y) {
            whole = cupsRasterReadPixels(raster, image.scanLine(y), page.header.cupsBytesPerLine) ==
                    page.header.cupsBytesPerLine;
        }
        if (whole) {
            page.image = image;
        }
    }
    if (raster) {
        cupsRasterClose(raster);
    }
    close(fd);
    return page;
}

// The state of the queue's latest job; 0 when it has none.
int LastJobState(const std::string& queue) {
    cups_job_t* list = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int state = 0;
    for (int i = 0; i < count; ++i) {
        state = list[i].id ==
                        std::max_element(list, list + count,
                                         [](const cups_job_t& a, const cups_job_t& b) { return a.id < b.id; })
                            ->id
                    ? list[i].state
                    : state;
    }
    cupsFreeJobs(count, list);
    return state;
}

QString NewestRaster(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList({"*.pwg"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.front().filePath();
}

int MaxChannelDifference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct TPaper {
    const char* name;
    const char* pageSize;  // the queue's PageSize
    QSize pagePoints;
    int width;  // hundredths of a millimetre, as the printer gives sizes and margins
    int left, top, right;
    int visibleColumns;  // window pixels across the printable width
};

class PrintDriverlessTest : public ::testing::TestWithParam<TPaper> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsePrintService(TTestPrintService::kDriverless));
        EnsureApplication();
    }
};

TEST_P(PrintDriverlessTest, PrintableCornerHoldsTheWindowAtItsNominalSize) {
    const TPaper& paper = GetParam();
    const std::string queue = Env("KOVRA_EVE_QUEUE");
    ASSERT_EQ(Shell("lpadmin -p " + queue + " -o PageSize=" + paper.pageSize).status, 0);

    RecordingHost host;
    TForm5 window;
    const QImage shown = window.GetFormImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(1024, 753));

    TPrinter printer;
    ASSERT_EQ(PrintOutcome(printer, [&] { return window.GetFormImage(); }), "printed");
    int state = 0;
    for (int i = 0; i < 1200 && (state = LastJobState(queue)) < IPP_JSTATE_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(state, IPP_JSTATE_COMPLETED) << "the job did not complete";

    const TRaster page = ReadRaster(NewestRaster(QString::fromStdString(Env("KOVRA_EVE_SPOOL"))));
    ASSERT_FALSE(page.image.isNull()) << "no 24-bit raster page from the printer";
    const int dpi = int(page.header.HWResolution[0]);
    ASSERT_EQ(dpi, 300);
    ASSERT_EQ(int(page.header.HWResolution[1]), 300);
    EXPECT_EQ(QSize(int(page.header.PageSize[0]), int(page.header.PageSize[1])), paper.pagePoints);

    // 1024 x 753 pixels at 96 per inch: 10 2/3 x 7 27/32 inches.
    EXPECT_EQ(PrintedSize(shown.size(), QSize(dpi, dpi), 96), QSize(3200, 2353));
    const double left = paper.left / 2540.0 * dpi;  // the printable corner, in dots
    const double top = paper.top / 2540.0 * dpi;
    const double right = (paper.width - paper.right) / 2540.0 * dpi;
    const double dotsPerPixel = dpi / 96.0;

    long compared = 0;
    long differing = 0;
    int worst = 0;
    int columns = 0;
    for (int x = 0; x < shown.width(); ++x) {
        const int column = int(std::floor(left + (x + 0.5) * dotsPerPixel));
        if (column >= int(right)) {
            break;
        }
        ++columns;
        for (int y = 0; y < shown.height(); ++y) {
            const int row = int(std::floor(top + (y + 0.5) * dotsPerPixel));
            const int difference = MaxChannelDifference(page.image.pixel(column, row), shown.pixel(x, y));
            worst = std::max(worst, difference);
            differing += difference != 0;
            ++compared;
        }
    }
    std::printf("%s: %ld window pixels compared, worst channel difference %d\n", paper.name, compared, worst);
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels; worst channel difference " << worst;
    // The printable width holds this many of the window's columns, no more: the rest is cut off.
    EXPECT_EQ(columns, paper.visibleColumns);

    // Nothing outside: the margins and the paper below the window stay white.
    const QRgb white = qRgb(255, 255, 255);
    const int below = int(std::ceil(top + shown.height() * dotsPerPixel)) + 1;
    int marks = 0;
    for (int x = 0; x < page.image.width(); x += 7) {
        marks += page.image.pixel(x, below) != white;
        marks += page.image.pixel(x, int(top) - 1) != white;
    }
    for (int y = 0; y < page.image.height(); y += 7) {
        marks += page.image.pixel(int(left) - 1, y) != white;
        marks += page.image.pixel(int(std::ceil(right)), y) != white;
    }
    EXPECT_EQ(marks, 0) << "ink outside the window's printed area";
}

const TPaper kPapers[] = {
    // Both leave 8 inches across: 768 pixels of the window at 96 per inch.
    {"Letter", "Letter", {612, 792}, 21590, 635, 635, 635, 768},
    {"A4", "A4", {595, 842}, 21000, 340, 635, 340, 768},
};

INSTANTIATE_TEST_SUITE_P(Papers, PrintDriverlessTest, ::testing::ValuesIn(kPapers),
                         [](const ::testing::TestParamInfo<TPaper>& info) { return info.param.name; });

// A raw queue that forwards to the driverless printer has no paper of its
// own: the page is laid out on the printer's default paper, inside its
// margins, at its resolution (Letter, 635 hundredths of a millimetre all
// round, 300 dots per inch), not on a guess.
TEST(PrintForwardingQueue, PageIsTheForwardedToPrintersPage) {
    ASSERT_TRUE(UsePrintService(TTestPrintService::kDriverless));
    EnsureApplication();
    const TCommandResult made =
        Shell("lpadmin -p kovra_forward -E -v " + Env("KOVRA_EVE_URI") + " && lpadmin -d kovra_forward");
    ASSERT_EQ(made.status, 0) << made.output;
    TPrinter printer;
    const std::string outcome = PrintOutcome(printer, SyntheticFormImage(64, 48));
    Shell("cancel -a -x kovra_forward; lpadmin -x kovra_forward; lpadmin -d " + Env("KOVRA_EVE_QUEUE"));
    ASSERT_EQ(printer.PrinterName(), "kovra_forward") << outcome;
    const TPageSettings& page = printer.PageSettings();
    EXPECT_NEAR(page.paperPoints.width(), 612, 0.1);
    EXPECT_NEAR(page.paperPoints.height(), 792, 0.1);
    for (double margin : {page.marginsPoints.left(), page.marginsPoints.top(), page.marginsPoints.right(),
                          page.marginsPoints.bottom()}) {
        EXPECT_NEAR(margin, 18.0, 0.01);
    }
    EXPECT_EQ(page.dotsPerInch, QSize(300, 300));
}

}  // namespace
