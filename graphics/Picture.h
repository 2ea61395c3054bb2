#pragma once
// A picture box's picture: the encoded bytes of a picture file tagged with
// its format. A JPEG reads only its header when loaded and decodes at its
// first draw; a bitmap reads its pixels when loaded.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <memory>

#include "graphics/BmpReader.h"
#include "graphics/Graphics.h"

class TGraphic {
public:
    virtual ~TGraphic() = default;
    QSize Size() const { return size_; }
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    // Draws the picture with its top-left corner at `at`, one picture pixel
    // to one design unit: copied one to one on a device of ratio 1, from an
    // enlarged copy kept for the device's size otherwise. The painter's clip
    // decides what shows.
    virtual void Draw(QPainter& painter, QPoint at) = 0;

protected:
    // Draws `pixels`, the picture at its own size, as Draw describes.
    void DrawPixels(QPainter& painter, QPoint at, const QImage& pixels);
    QSize size_;

private:
    QImage enlarged_;  // made once for the device size the picture shows at
    QSize drawnAt_;    // the device size it was last drawn at without a copy
};

class TJPEGImage : public TGraphic {
public:
    // Reads the header; raises EJPEG when it is broken.
    explicit TJPEGImage(QByteArray bytes);
    void Draw(QPainter& painter, QPoint at) override;
    bool Decoded() const { return !decoded_.isNull(); }
    const QImage& DecodedImage() const { return decoded_; }
    // Full decodes made by all JPEG pictures of the process so far.
    static int DecodeCount();

private:
    void Decode();
    QByteArray bytes_;
    QImage decoded_;
    bool failed_ = false;  // a picture that failed to decode is not tried again
};

class TBitmap : public TGraphic {
public:
    // Takes the whole file and checks it; raises EInvalidGraphic when it is
    // malformed. Its pixels are copied into the screen's format at the first draw.
    explicit TBitmap(QByteArray bytes);
    void Draw(QPainter& painter, QPoint at) override;
    const QImage& Image() const;

private:
    QByteArray bytes_;
    BmpLayout layout_;
    mutable QImage image_;
};

// The graphic for a format tag and the bytes of its file.
std::unique_ptr<TGraphic> LoadGraphic(PictureFormat format, QByteArray bytes);
// The built-in picture named by a description; raises when it is missing.
std::unique_ptr<TGraphic> LoadPicture(const PictureRef& picture);
