// Both cockpit diagram windows printed one after the other through their
// "Print" buttons, on the private scheduler's file-backed queue: each page
// holds exactly its own window, with the button in its released look.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "tests/unit/ModelTestSupport.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

bool AllJobsEnded(const char* queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    bool ended = true;
    for (int i = 0; i < count; ++i) ended = ended && jobs[i].state >= IPP_JSTATE_STOPPED;
    cupsFreeJobs(count, jobs);
    return ended;
}

QImage PrintedPage(const QString& output, const char* queue) {
    for (int i = 0; i < 400 && !AllJobsEnded(queue); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<QImage> images = ExtractImages(output);
    return images.size() == 1 ? images[0] : QImage();
}

// As the player clicks it: press and release over the button.
void ClickPrint(TForm& form) {
    const QPoint middle = form.FindControl("SpeedButton1")->BoundsRect().center();
    Press(&form, middle);
    Release(&form, middle);
    AwaitProgramPrint();
}

// The file-backed colour queue both cockpit tests print to, made the scheduler's default.
constexpr const char* kCockpitQueue = "kovra_cockpits";

QString CockpitQueueOutput() {
    return QString::fromStdString(Env("KOVRA_CUPS_OUT") + "/" + kCockpitQueue + ".pdf");
}

bool MakeCockpitQueueTheDefault() {
    const std::string device = "file://" + CockpitQueueOutput().toStdString();
    return Shell("lpadmin -p " + std::string(kCockpitQueue) + " -E -v " + device + " -P " +
                 Env("KOVRA_CUPS_PPD"))
                   .status == 0 &&
           Shell(std::string("lpadmin -d ") + kCockpitQueue).status == 0;
}

TEST(PrintCockpitWindows, EachPrintsOnlyItselfWithTheButtonReleased) {
    ASSERT_TRUE(UsePrintService());
    const char* queue = kCockpitQueue;
    const QString output = CockpitQueueOutput();
    ASSERT_TRUE(MakeCockpitQueueTheDefault());

    RecordingHost host;
    TForm5 five;
    TForm6 six;
    const QImage fiveShown = five.GetFormImage();
    const QImage sixShown = six.GetFormImage();
    ASSERT_GT(DifferentPixels(fiveShown, sixShown), 1000);

    ClickPrint(five);
    ASSERT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(DifferentPixels(PrintedPage(output, queue), fiveShown), 0);

    QFile::remove(output);
    ClickPrint(six);
    ASSERT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(DifferentPixels(PrintedPage(output, queue), sixShown), 0);
}

// Width in pixels and horizontal pixels per inch of the one image in a PDF, as pdfimages lists it.
std::pair<int, int> ImageWidthAndPixelsPerInch(const QString& pdf) {
    std::istringstream lines(Shell("pdfimages -list " + Quoted(pdf)).output);
    std::string line;
    std::getline(lines, line);  // the heading
    std::getline(lines, line);  // the rule under it
    std::getline(lines, line);
    std::istringstream fields(line);
    std::vector<std::string> columns;
    for (std::string field; fields >> field;) columns.push_back(field);
    if (columns.size() < 14) return {0, 0};
    return {std::stoi(columns[3]), std::stoi(columns[12])};  // width; x-ppi
}

// Run at ratio 1 and, as PrintCockpitWindows.*@1.5, on a screen of ratio 1.5.
TEST(PrintCockpitWindows, APageHoldsTheWindowAtTheScreensResolutionAndItsNominalSize) {
    ASSERT_TRUE(UsePrintService());
    // The queue of the test above: the program keeps the printer it chose first.
    const char* queue = kCockpitQueue;
    const QString output = CockpitQueueOutput();
    QFile::remove(output);
    ASSERT_TRUE(MakeCockpitQueueTheDefault());

    RecordingHost host;
    TForm6 six;
    const qreal ratio = six.devicePixelRatioF();
    const QImage shown = six.GetFormImage();
    ASSERT_EQ(shown.width(), qRound(1024 * ratio));
    ClickPrint(six);
    ASSERT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(DifferentPixels(PrintedPage(output, queue), shown), 0) << "at " << ratio;
    const auto [width, pixelsPerInch] = ImageWidthAndPixelsPerInch(output);
    EXPECT_EQ(width, shown.width());
    EXPECT_EQ(pixelsPerInch, qRound(96 * ratio));
    ASSERT_GT(pixelsPerInch, 0);
    EXPECT_NEAR(double(width) / pixelsPerInch, 32.0 / 3.0, 0.01) << "10 2/3 inches wide";
}

}  // namespace
