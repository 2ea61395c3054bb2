// The least a program can do to show the main menu: plain Qt, one frameless
// 1024x753 window, the same JPEG decoded once with libjpeg (its defaults,
// straight into the window's pixel format) at the first paint and drawn.
// Built and placed as ours is: its native window made where it will show
// before it is shown. Timed and measured exactly as startup_kovra: its
// memory once idle, with its picture's and its surface's exact bytes.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QWidget>
#include <cstdio>

#include <jpeglib.h>

#include "bench/BenchProbe.h"

namespace {

QImage DecodePlain(const QResource& resource) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // exits on an error: acceptable for a baseline
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, resource.data(), static_cast<unsigned long>(resource.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;  // the byte order of QImage::Format_RGB32
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

class MenuWindow : public QWidget {
public:
    MenuWindow() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(1024, 753);
    }

    std::size_t PictureBytes() const { return std::size_t(picture_.sizeInBytes()); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) picture_ = DecodePlain(QResource(QStringLiteral(":/bench/main_menu.jpg")));
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

}  // namespace

int main(int argc, char** argv) {
    bench::ProcessStartNs();
    bench::Mark("t_main_us");
    QApplication app(argc, argv);
    bench::Mark("t_qt_us");
    MenuWindow window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.topLeft() + QPoint((screen.width() - 1024) / 2, (screen.height() - 753) / 2));
    window.winId();
    bench::Mark("t_built_us");
    new bench::FirstFrameProbe(
        &window,
        [&window] {
            bench::Mark("first_frame_us");
            bench::WhenIdle([] { return true; },
                            [&window] {
                                bench::ReportIdle();
                                bench::ReportMemory();
                                const qreal ratio = window.devicePixelRatioF();
                                bench::Report("decoded_startup_bytes", (long long)window.PictureBytes());
                                bench::Report("surface_bytes", (long long)(1024 * ratio * 753 * ratio * 4));
                                std::fflush(stdout);
                                QCoreApplication::quit();
                            });
        },
        true);
    window.show();
    return app.exec();
}
