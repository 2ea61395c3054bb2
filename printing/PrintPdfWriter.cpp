/*
 * Builds a one-page PDF in memory. WritePdfPage composes the page's drawing commands, then feeds
 * numbered objects to TPdfBuilder, which notes each one's byte offset as it appends it. Finish
 * turns those offsets into the cross-reference table, so it must come last. An image's index in
 * the list ties together its resource name, its drawing command and the object holding its pixels.
 */
#include "printing/PrintPdfWriter.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "graphics/Exception.h"
#include "printing/PredictedFlate.h"

namespace {

// Fixed decimals keep the document's length the same at every resolution.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Placement of one image in PDF user space (origin bottom-left, points).
std::string ImageDrawing(const TPageSettings& page, const TPrintedImage& placed, int index) {
    const QRectF area = page.PrintableAreaPoints();
    const double scaleX = 72.0 / page.dotsPerInch.width();
    const double scaleY = 72.0 / page.dotsPerInch.height();
    const double width = placed.target.width() * scaleX;
    const double height = placed.target.height() * scaleY;
    const double left = area.left() + placed.target.left() * scaleX;
    // PDF's y axis points up, so the top edge is flipped and the height taken off. On paper 842
    // points high with an 18-point top margin, a target at dot 0 and 300 dots high at 300 dpi is
    // 72 points high, and its bottom lies at 842 - 18 - 72 = 752.
    const double bottom = page.paperPoints.height() - (area.top() + placed.target.top() * scaleY) - height;
    return "q " + Number(width) + " 0 0 " + Number(height) + " " + Number(left) + " " + Number(bottom) +
           " cm /Im" + std::to_string(index) + " Do Q\n";
}

std::string PageContents(const TPageSettings& page, const std::vector<TPrintedImage>& images) {
    const QRectF area = page.PrintableAreaPoints();
    // Clips to the printable area, which cuts off whatever an image draws past it. The clip lasts
    // until the closing Q, while each image's own q and Q keep its matrix from reaching the next.
    std::string contents = "q " + Number(area.left()) + " " +
                           Number(page.paperPoints.height() - area.bottom()) + " " + Number(area.width()) +
                           " " + Number(area.height()) + " re W n\n";
    for (size_t i = 0; i < images.size(); ++i) {
        contents += ImageDrawing(page, images[i], int(i));
    }
    return contents + "Q\n";
}

class TPdfBuilder {
public:
    TPdfBuilder() { out_.append("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); }

    void Object(int number, const std::string& body, const QByteArray& stream = {}, bool isStream = false) {
        // The table is indexed by object number. Numbers must run without gaps, since a skipped
        // one would be listed as in use at offset 0.
        offsets_.resize(std::max<size_t>(offsets_.size(), size_t(number) + 1));
        offsets_[size_t(number)] = out_.size();
        out_.append(std::to_string(number) + " 0 obj\n" + body);
        if (isStream) {
            out_.append("\nstream\n");
            out_.append(stream);
            out_.append("\nendstream");
        }
        out_.append("\nendobj\n");
    }

    QByteArray Finish() {
        const qsizetype xref = out_.size();
        out_.append("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
        for (size_t i = 1; i < offsets_.size(); ++i) {
            char entry[24];
            // Every entry must be exactly 20 bytes, the space before the newline included, because
            // readers find entries by position. Object 1 follows the 15-byte header, so its entry
            // starts 0000000015.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
            out_.append(entry);
        }
        out_.append("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
                    std::to_string(xref) + "\n%%EOF\n");
        // The document is moved out, so the builder is finished with after this call.
        return std::move(out_);
    }

private:
    QByteArray out_;
    std::vector<qsizetype> offsets_{0};
};

}  // namespace

QByteArray WritePdfPage(const TPageSettings& page, const std::vector<TPrintedImage>& images) {
    try {
        // Objects 1 to 4 are the fixed ones below, so image i is object 5 + i and the page can
        // refer to it before it is written.
        constexpr int kFirstImage = 5;
        std::string resources;
        for (size_t i = 0; i < images.size(); ++i) {
            resources += "/Im" + std::to_string(i) + " " + std::to_string(kFirstImage + int(i)) + " 0 R ";
        }
        const std::string contents = PageContents(page, images);

        TPdfBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(page.paperPoints.width()) +
                          " " + Number(page.paperPoints.height()) + "] /Resources << /XObject << " +
                          resources + ">> >> /Contents 4 0 R >>");
        pdf.Object(4, "<< /Length " + std::to_string(contents.size()) + " >>",
                   QByteArray::fromStdString(contents), true);
        for (size_t i = 0; i < images.size(); ++i) {
            const QImage& image = images[i].image;
            // Packed before its object is begun, because the dictionary ahead of the stream states
            // the packed length.
            const QByteArray data = PredictedFlateRgb(image);
            pdf.Object(
                kFirstImage + int(i),
                "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width()) + " /Height " +
                    std::to_string(image.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 " +
                    PredictedFlateFilter(image.width()) + " /Length " + std::to_string(data.size()) + " >>",
                data, true);
        }
        return pdf.Finish();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
