#pragma once
// A caption label: an opaque box that fits its text, filled in its colour,
// with the caption from the top in its font colour. It is an element of its
// parent's surface and never takes the keyboard focus.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <string>

#include "graphics/DevicePixels.h"
#include "ui/TControl.h"

class TLabel : public TControl {
public:
    TLabel(const ElementDesc& desc, TWinControl* parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    TAlignment Alignment() const { return alignment_; }
    bool WordWrap() const { return wordWrap_; }
    bool AutoSize() const { return autoSize_; }
    // The caption as drawn: one line, or broken at blanks to the box's width.
    const QStringList& DisplayLines() const { return lines_; }

    bool Opaque() const override { return true; }
    // A label named and read by its caption.
    QAccessible::Role AccessibleRole() const override { return QAccessible::StaticText; }
    QString AccessibleName() const override { return QString::fromStdString(caption_).trimmed(); }
    QString AccessibleText() const override { return AccessibleName(); }
    void Paint(QPainter& painter) override;
    // Sizes the box to the caption once the window is built and scaled.
    void Loaded() override { AdjustBounds(); }

private:
    void AdjustBounds();
    void Render(QPainter& painter) const;

    std::string caption_;
    TAlignment alignment_;
    bool wordWrap_;
    bool autoSize_;
    QStringList lines_;
    // The label as drawn, kept so that a repaint is a plain copy of pixels;
    // remade when the box, the caption or the device's scale changes.
    KeptPicture rendered_;
};

// Breaks `text` at blanks into lines no wider than `width` in `font`; a word
// wider than `width` stands on a line of its own. The blanks at a break are
// dropped, the others kept.
QStringList BreakAtBlanks(const QString& text, const QFont& font, int width);
