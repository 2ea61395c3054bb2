/*
 * Keeps a caption as a list of lines and paints them over a filled background. A new caption goes
 * through AdjustBounds, which drops the cached rendering, breaks the text again and, with
 * auto-size on, resizes the box; Paint then draws from those stored lines without measuring for
 * breaks again.
 */
#include "controls/TLabel.h"

#include <QFontMetrics>
#include <algorithm>

TLabel::TLabel(const ElementDesc& desc, TWinControl* parent)
    : TControl(desc, parent),
      caption_(desc.Caption),
      alignment_(desc.Alignment),
      wordWrap_(desc.WordWrap.value_or(DefaultWordWrap(ElementKind::TLabel))),
      autoSize_(desc.AutoSize.value_or(DefaultAutoSize(ElementKind::TLabel))) {
    // The caption starts as one unbroken line; wrapping happens only in AdjustBounds.
    lines_ = QStringList{QString::fromStdString(caption_)};
}

void TLabel::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    AdjustBounds();
    Invalidate();
}

// Breaks greedily: with room for five equal-width characters, "ab cd ef" gives "ab cd" and "ef",
// the blanks at the break being dropped. A word wider than the width stays whole, and empty text
// still yields one empty line.
QStringList BreakAtBlanks(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines;
    QString line;
    qsizetype at = 0;
    while (at < text.size()) {
        // The next word with the blanks before it.
        qsizetype wordStart = at;
        while (wordStart < text.size() && text[wordStart] == u' ') ++wordStart;
        qsizetype end = wordStart;
        while (end < text.size() && text[end] != u' ') ++end;
        const QString piece = text.mid(at, end - at);
        if (line.isEmpty() || metrics.horizontalAdvance(line + piece) <= width) {
            line += piece;
        } else {
            lines << line;
            line = text.mid(wordStart, end - wordStart);
        }
        at = end;
    }
    if (!line.isEmpty() || lines.isEmpty()) lines << line;
    return lines;
}

void TLabel::AdjustBounds() {
    // Fits is given only the painter and box, not the caption, so old text must be discarded here.
    rendered_.Clear();
    const QFont font = ToQFont(Font());
    const QString text = QString::fromStdString(caption_);
    lines_ = wordWrap_ ? BreakAtBlanks(text, font, Width()) : QStringList{text};
    if (!autoSize_) return;
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines_) width = std::max(width, metrics.horizontalAdvance(line));
    SetBounds(QRect(Left(), Top(), width, metrics.height() * int(lines_.size())));
}

void TLabel::Paint(QPainter& painter) {
    const QRect box(QPoint(0, 0), BoundsRect().size());
    // Under any other mapping the text is drawn directly, bypassing the cache.
    if (!DeviceMapping(painter).Plain()) {
        painter.fillRect(box, ToQColor(Color()));
        Render(painter);
        return;
    }
    if (!rendered_.Fits(painter, box))
        rendered_.Make(painter, box, ToQColor(Color()), [this](QPainter& into) { Render(into); });
    rendered_.Draw(painter, box);
}

void TLabel::Render(QPainter& painter) const {
    const QFont font = ToQFont(Font());
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(ToQColor(Font().Color));
    int top = 0;
    for (const QString& line : lines_) {
        const int left = alignment_ == taCenter ? (Width() - metrics.horizontalAdvance(line)) / 2 : 0;
        // drawText takes the baseline, hence the added ascent.
        painter.drawText(QPoint(left, top + metrics.ascent()), line);
        top += metrics.height();
    }
}
