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
std::size_t bytesHeld = 0;

const unsigned char* Bytes(const QByteArray& array) {
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// A whole factor at which the device size is the picture's size that many times over.
bool WholeFactor(const DeviceMapping& mapping, QSize device, QSize own) {
    const int whole = int(mapping.Scale());
    return whole == mapping.Scale() && device == own * whole;
}
}  // namespace

TGraphic::~TGraphic() { bytesHeld -= BytesHeld(); }

void TGraphic::Hold(QImage pixels) {
    bytesHeld -= BytesHeld();
    pixels_ = std::move(pixels);
    bytesHeld += BytesHeld();
}

const QImage& TGraphic::OwnSizePixels() {
    if (!HoldsOwnSize()) {
        Hold(QImage());  // the enlarged copy goes first: never two copies at once
        Hold(ReadPixels());
    }
    return pixels_;
}

void TGraphic::Draw(QPainter& painter, QPoint at) {
    const DeviceMapping mapping(painter);
    if (!mapping.Plain()) {  // turned or skewed: only Qt can draw that
        if (const QImage& own = OwnSizePixels(); !own.isNull()) painter.drawImage(at, own);
        return;
    }
    const QRect device = mapping.DeviceRect(QRect(at, size_));
    if (device.size() != pixels_.size()) {
        const QImage own = OwnSizePixels();
        if (own.isNull() || device.size() == size_) {
            if (!own.isNull()) DrawDevicePixels(painter, device.topLeft(), own);
            return;
        }
        // At a whole factor Qt's own enlargement onto the device gives the same blocks of pixels as
        // the copy, at several times a copy's cost: the first paint at that size (the main menu's
        // first frame) draws so, and a later one makes the enlarged copy, which takes the place of
        // the picture at its own size. Its edges may round to one pixel more or less where it lies
        // elsewhere.
        if (WholeFactor(mapping, device.size(), size_) && drawnAt_ != device.size()) {
            drawnAt_ = device.size();
            painter.drawImage(QRect(at, size_), own);
            return;
        }
        Hold(QImage());
        Hold(EnlargedPicture(own, device.size()));
    }
    DrawDevicePixels(painter, device.topLeft(), pixels_);
}

std::size_t PictureBytesHeld() { return bytesHeld; }

TJPEGImage::TJPEGImage(QByteArray bytes) : bytes_(std::move(bytes)) {
    size_ = ReadJpegSize(Bytes(bytes_), std::size_t(bytes_.size()));
}

int TJPEGImage::DecodeCount() { return decodeCount; }

QImage TJPEGImage::ReadPixels() {
    if (failed_) return QImage();
    failed_ = true;
    ++decodeCount;
    QImage decoded = DecodeJpeg(Bytes(bytes_), std::size_t(bytes_.size()), ScreenColorDepth());
    failed_ = false;
    return decoded;
}

TBitmap::TBitmap(QByteArray bytes)
    : bytes_(std::move(bytes)), layout_(ReadBmpLayout(Bytes(bytes_), std::size_t(bytes_.size()))) {
    size_ = QSize(layout_.width, layout_.height);
}

QImage TBitmap::ReadPixels() { return ReadBmpPixels(Bytes(bytes_), layout_); }

QImage TBitmap::Image() const { return HoldsOwnSize() ? Held() : ReadBmpPixels(Bytes(bytes_), layout_); }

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
