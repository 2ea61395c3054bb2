// Both cockpit diagram windows printed one after the other through their
// "Print" buttons, on the private scheduler's file-backed queue: each page
// holds exactly its own window, with the button in its released look.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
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
}

TEST(PrintCockpitWindows, EachPrintsOnlyItselfWithTheButtonReleased) {
    if (!PrivateSchedulerRuns()) GTEST_SKIP() << "needs the private scheduler of tests/cups/with_cupsd.sh";
    const char* queue = "kovra_cockpits";
    const QString output = QString::fromStdString(Env("KOVRA_CUPS_OUT") + "/" + queue + ".pdf");
    ASSERT_EQ(Shell("lpadmin -p " + std::string(queue) + " -E -v file://" + output.toStdString() + " -P " +
                    Env("KOVRA_CUPS_PPD"))
                  .status,
              0);
    ASSERT_EQ(Shell(std::string("lpadmin -d ") + queue).status, 0);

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

}  // namespace
