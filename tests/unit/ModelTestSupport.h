/*
 * Gives window tests predictable parts in place of real ones. A form is built from an in-memory
 * description, and its calls to the host end up in plain vectors that a test can inspect. Input
 * goes through QApplication::sendEvent, so the widget has handled an event before the helper
 * returns; gestures are sequences of such single events. The encoders turn a QImage into complete
 * JPEG or BMP file bytes, so decoding can be tested without files on disk.
 */
#pragma once
// Small fixtures for the window model tests: a solid-colour picture, a form
// built from a description made in the test, a host that records, synthetic
// mouse input, and picture files made in memory.

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QMouseEvent>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "graphics/Picture.h"
#include "ui/FormHost.h"
#include "ui/TForm.h"

// The size is known from construction, while the pixels are made only when ReadPixels is called.
class SolidGraphic : public TGraphic {
public:
    SolidGraphic(QSize size, QColor color) : color_(color) { size_ = size; }

protected:
    QImage ReadPixels() override {
        QImage pixels(size_, QImage::Format_RGB32);
        pixels.fill(color_);
        return pixels;
    }

private:
    QColor color_;
};

// An element of that kind and name in that box; everything else as the kind's defaults.
inline ElementDesc ElementIn(ElementKind kind, std::string_view name, QRect box) {
    ElementDesc desc;
    desc.Kind = kind;
    desc.Name = name;
    desc.Left = box.left();
    desc.Top = box.top();
    desc.Width = box.width();
    desc.Height = box.height();
    return desc;
}

inline FormDescription TestDescription(int width, int height, std::vector<ElementDesc> elements = {}) {
    FormDescription desc;
    desc.Name = "TestForm";
    desc.ClassName = "TTestForm";
    desc.Caption = "Test";
    desc.ClientWidth = width;
    desc.ClientHeight = height;
    desc.Color = clBlack;
    desc.Position = poScreenCenter;
    desc.Elements = std::move(elements);
    return desc;
}

// The using lines make the two TForm names public, so a test can bind its own handlers from
// outside. The constructor binds none; the test has to do so itself.
class TestForm : public TForm {
public:
    explicit TestForm(const FormDescription& desc) : TForm(desc) {}
    using TForm::BindHandlers;
    using TForm::HandlerTable;
};

// Registers itself for its own lifetime. The destructor sets the host to null rather than to an
// earlier one, so two of these should not overlap. A close request is only noted: the form is
// neither hidden nor destroyed, and the stored pointers are valid only while their forms live.
class RecordingHost : public FormHost {
public:
    RecordingHost() { SetFormHost(this); }
    ~RecordingHost() override { SetFormHost(nullptr); }
    TForm* MainForm() const override { return main; }
    void CloseRequested(TForm& form) override { closed.push_back(&form); }
    void WindowStateChanged(TForm&) override {}
    void HandleException(const std::exception& error) override { errors.push_back(error.what()); }

    TForm* main = nullptr;
    std::vector<TForm*> closed;
    std::vector<std::string> errors;
};

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    // Qt's buttons() is the state after the event, so a release no longer includes its own button.
    // Moves also report none held, so they do not imitate a drag.
    const Qt::MouseButtons held =
        (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonPress, at, b);
}
inline void Release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonRelease, at, b);
}
inline void MoveTo(QWidget* w, QPoint at) { SendMouse(w, QEvent::MouseMove, at, Qt::NoButton); }
// The pointer leaves the widget (for a window: leaves the window).
inline void LeaveWindow(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}
inline void ClickAt(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    Press(w, at, b);
    Release(w, at, b);
}
// As the desktop delivers a double click: press, release, double-click press, release.
inline void DoubleClickAt(QWidget* w, QPoint at) {
    Press(w, at);
    Release(w, at);
    SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Release(w, at);
}

inline QByteArray EncodeJpeg(const QImage& source, int quality = 90) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The standard handler's error_exit ends the process, so the source image must not be empty.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and enlarges the memory itself. The pointer and size
    // are final only after jpeg_finish_compress, and jpeg_destroy_compress leaves the buffer for
    // the caller to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width();
    cinfo.image_height = image.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

inline QByteArray EncodeBmp(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Rows are padded to a multiple of four bytes: for w = 5, 15 bytes become (15 + 3) & ~3 = 16.
    const int w = image.width(), h = image.height(), stride = (w * 3 + 3) & ~3;
    QByteArray file(54 + stride * h, '\0');
    // Writes the lowest byte first, as BMP requires: 3779 (0x0ec3) in four bytes becomes c3 0e 00
    // 00.
    auto put = [&](int at, quint32 v, int n) {
        for (int i = 0; i < n; ++i) file[at + i] = char((v >> (8 * i)) & 0xff);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, quint32(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(w), 4);
    put(22, quint32(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(38, 3779, 4);
    put(42, 3779, 4);
    // A positive height means rows are stored bottom-up: with h = 3, file row 0 takes image row 2.
    // Each pixel changes from RGB to BGR.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = image.constScanLine(h - 1 - y) + 3 * x;
            char* d = file.data() + 54 + y * stride + 3 * x;
            d[0] = char(p[2]);
            d[1] = char(p[1]);
            d[2] = char(p[0]);
        }
    return file;
}

// A picture with colour detail everywhere, so that decoding is exercised.
inline QImage TestPattern(int w, int h) {
    // The masks wrap each channel: red reaches 252 at x = 36 and drops to 3 at x = 37.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    return image;
}
