#include "graphics/Picture.h"

#include <QResource>

#include "graphics/BmpReader.h"
#include "graphics/DevicePixels.h"
#include "graphics/Exception.h"
#include "graphics/JpegDecoder.h"
#include "graphics/Resources.h"
#include "graphics/ScreenDepth.h"

namespace {
int decodeCount = 0;

const unsigned char* Bytes(const QByteArray& array) {
    return reinterpret_cast<const unsigned char*>(array.constData());
}
}  // namespace

void TGraphic::DrawPixels(QPainter& painter, QPoint at, const QImage& pixels) {
    const DeviceMapping mapping(painter);
    if (!mapping.Plain()) {  // turned or skewed: only Qt can draw that
        painter.drawImage(at, pixels);
        return;
    }
    const QRect device = mapping.DeviceRect(QRect(at, pixels.size()));
    if (device.size() == pixels.size()) {
        DrawDevicePixels(painter, device.topLeft(), pixels);
        return;
    }
    // Its edges may round to one pixel more or less where it lies elsewhere.
    if (enlarged_.size() != device.size()) {
        // At a whole factor Qt's own enlargement onto the device gives the
        // same blocks of pixels, at no more cost than the copy's: the first
        // paint (the main menu's first frame) draws so, a later one keeps a copy.
        const int whole = int(mapping.Scale());
        if (whole == mapping.Scale() && device.size() == pixels.size() * whole && drawnAt_ != device.size()) {
            drawnAt_ = device.size();
            painter.drawImage(QRect(at, pixels.size()), pixels);
            return;
        }
        enlarged_ = EnlargedPicture(pixels, device.size());
    }
    DrawDevicePixels(painter, device.topLeft(), enlarged_);
}

TJPEGImage::TJPEGImage(QByteArray bytes) : bytes_(std::move(bytes)) {
    size_ = ReadJpegSize(Bytes(bytes_), std::size_t(bytes_.size()));
}

int TJPEGImage::DecodeCount() { return decodeCount; }

void TJPEGImage::Decode() {
    failed_ = true;
    ++decodeCount;
    decoded_ = DecodeJpeg(Bytes(bytes_), std::size_t(bytes_.size()), ScreenColorDepth());
    failed_ = false;
}

void TJPEGImage::Draw(QPainter& painter, QPoint at) {
    if (decoded_.isNull()) {
        if (failed_) return;
        Decode();
    }
    DrawPixels(painter, at, decoded_);
}

TBitmap::TBitmap(QByteArray bytes)
    : bytes_(std::move(bytes)), layout_(ReadBmpLayout(Bytes(bytes_), std::size_t(bytes_.size()))) {
    size_ = QSize(layout_.width, layout_.height);
}

const QImage& TBitmap::Image() const {
    if (image_.isNull()) image_ = ReadBmpPixels(Bytes(bytes_), layout_);
    return image_;
}

void TBitmap::Draw(QPainter& painter, QPoint at) { DrawPixels(painter, at, Image()); }

std::unique_ptr<TGraphic> LoadGraphic(PictureFormat format, QByteArray bytes) {
    if (format == PictureFormat::TJPEGImage) return std::make_unique<TJPEGImage>(std::move(bytes));
    return std::make_unique<TBitmap>(std::move(bytes));
}

std::unique_ptr<TGraphic> LoadPicture(const PictureRef& picture) {
    InitBuiltInResources();
    const QResource resource(QString::fromUtf8(picture.Resource.data(), qsizetype(picture.Resource.size())));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        throw EInvalidGraphic("Built-in picture missing: " + std::string(picture.Resource));
    // The resource lives in the binary for the whole run, so its bytes are used in place.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
    return LoadGraphic(picture.Format, std::move(bytes));
}
