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
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic();
    QSize Size() const { return size_; }
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    // Draws the picture with its top-left corner at `at`, one picture pixel
    // to one design unit, the painter's clip deciding what shows. The picture
    // holds one copy of its pixels at a time: at its own size where it is
    // drawn one to one, or enlarged for the device it shows on (at a whole
    // factor each pixel a block, smoothly otherwise), copied one to one from
    // there. A draw at another size makes its copy anew from the encoded bytes.
    void Draw(QPainter& painter, QPoint at);
    // Bytes of the pixels the picture holds now.
    std::size_t BytesHeld() const { return std::size_t(pixels_.sizeInBytes()); }

protected:
    // The picture at its own size, read anew from its bytes.
    virtual QImage ReadPixels() = 0;
    // The pixels at the picture's own size, made now if the copy held is enlarged.
    const QImage& OwnSizePixels();
    bool HoldsOwnSize() const { return !pixels_.isNull() && pixels_.size() == size_; }
    const QImage& Held() const { return pixels_; }
    QSize size_;

private:
    void Hold(QImage pixels);
    QImage pixels_;  // the one copy: at the picture's own size, or enlarged for its device
    QSize drawnAt_;  // the device size it was last drawn at by Qt's enlargement, without a copy
};

class TJPEGImage : public TGraphic {
public:
    // Reads the header; raises EJPEG when it is broken.
    explicit TJPEGImage(QByteArray bytes);
    bool Decoded() const { return !Held().isNull(); }
    // The pixels held: the decoded picture, or its enlarged copy where it shows enlarged.
    const QImage& DecodedImage() const { return Held(); }
    // Full decodes made by all JPEG pictures of the process so far.
    static int DecodeCount();

protected:
    QImage ReadPixels() override;

private:
    QByteArray bytes_;
    bool failed_ = false;  // a picture that failed to decode is not tried again
};

class TBitmap : public TGraphic {
public:
    // Takes the whole file and checks it; raises EInvalidGraphic when it is
    // malformed. Its pixels are copied into the screen's format at the first draw.
    explicit TBitmap(QByteArray bytes);
    // The pixels at the bitmap's own size.
    QImage Image() const;

protected:
    QImage ReadPixels() override;

private:
    QByteArray bytes_;
    BmpLayout layout_;
};

// Bytes of the pixels every picture of the process holds now.
std::size_t PictureBytesHeld();

// The graphic for a format tag and the bytes of its file.
std::unique_ptr<TGraphic> LoadGraphic(PictureFormat format, QByteArray bytes);
// The built-in picture named by a description; raises when it is missing.
std::unique_ptr<TGraphic> LoadPicture(const PictureRef& picture);
