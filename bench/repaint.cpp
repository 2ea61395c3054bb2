// bench_repaint ROUNDS BATCH: a full repaint of each window's client area,
// its pictures already decoded, against a bare QPainter::drawImage of a
// picture of the same size in the screen's format, alternating in the same
// process. Two ways:
//   repaint_image:  the window's paint path into an image of the screen's
//                   format, against drawImage into such an image;
//   repaint_screen: QWidget::repaint() of the shown window (paint into its
//                   surface and flush to the X server), against repaint() of
//                   a plain window of the same size whose paint is drawImage.
// At a device pixel ratio other than 1 (QT_SCALE_FACTOR) both paint in the
// screen's device pixels: the baseline's picture is the window's image at that
// ratio. The baseline's picture is an ordinary image, as ours are.
// Prints one line per round and window: KIND FORM OURS_NS BASE_NS (per paint).
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "ui/Application.h"

namespace {

constexpr QImage::Format kScreenFormat = QImage::Format_RGB32;

class PlainWindow : public QWidget {
public:
    explicit PlainWindow(const QImage& picture) : picture_(picture) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(picture.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

long long PerPaintNs(int batch, const std::function<void()>& paint) {
    const long long start = bench::MonotonicNs();
    for (int i = 0; i < batch; ++i) paint();
    return (bench::MonotonicNs() - start) / batch;
}

// Runs both batches in alternating order and prints one line per round.
void Alternate(const char* kind, const TForm& form, int rounds, int batch, const std::function<void()>& ours,
               const std::function<void()>& base) {
    ours();  // warm both paths
    base();
    for (int round = 0; round < rounds; ++round) {
        long long oursNs = 0;
        long long baseNs = 0;
        if (round % 2 == 0) {
            oursNs = PerPaintNs(batch, ours);
            baseNs = PerPaintNs(batch, base);
        } else {
            baseNs = PerPaintNs(batch, base);
            oursNs = PerPaintNs(batch, ours);
        }
        std::printf("%s %s %lld %lld\n", kind, form.objectName().toUtf8().constData(), oursNs, baseNs);
    }
    std::fflush(stdout);
}

bool WaitExposed(QWidget& a, QWidget& b) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (a.windowHandle() && a.windowHandle()->isExposed() && b.windowHandle() &&
            b.windowHandle()->isExposed())
            return true;
    }
    return false;
}

void MeasureForm(TForm& form, int rounds, int batch) {
    // The first full paint decodes the window's pictures; what follows are repaints.
    const QImage image = form.GetFormImage().convertToFormat(kScreenFormat);
    QImage picture = image;
    QImage target(picture.size(), kScreenFormat);
    target.setDevicePixelRatio(picture.devicePixelRatio());
    Alternate(
        "repaint_image", form, rounds, batch,
        [&] {
            QPainter painter(&target);
            form.PaintTo(painter);
        },
        [&] {
            QPainter painter(&target);
            painter.drawImage(0, 0, picture);
        });

    PlainWindow plain(picture);
    plain.move(0, 0);  // beside the centred window on the wide screen of run.sh: neither covers the other
    form.Show();
    plain.show();
    if (!WaitExposed(form, plain)) {
        std::fprintf(stderr, "bench_repaint: %s was not exposed\n", form.objectName().toUtf8().constData());
        std::exit(1);
    }
    Alternate(
        "repaint_screen", form, rounds, batch, [&] { form.repaint(); }, [&] { plain.repaint(); });
    plain.hide();
    form.Hide();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_repaint ROUNDS BATCH\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int batch = std::atoi(argv[2]);
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    try {
        CreateForms();
        for (TForm* form : Application->Forms()) MeasureForm(*form, rounds, batch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_repaint: %s\n", error.what());
        return 1;
    }
    return 0;
}
