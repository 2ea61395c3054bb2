#pragma once
// A multi-line text box with a surface of its own: the two-pixel sunken
// edge, and inside it a Qt text editor with word wrap and no scroll bars.
// Read-only, it still takes the focus, shows its caret, selects with mouse and
// keyboard and copies; it leaves the Tab key to focus navigation.

#include <QStringList>
#include <QTextEdit>

#include "ui/TWinControl.h"

class TMemo : public TWinControl {
public:
    TMemo(const ElementDesc& desc, TWinControl* parent);

    QTextEdit* Editor() const { return editor_; }
    // The stored lines, each starting a line of its own.
    QStringList Lines() const;
    QString Text() const { return editor_->toPlainText(); }
    bool ReadOnly() const { return editor_->isReadOnly(); }
    TAlignment Alignment() const { return alignment_; }

    // Inside the sunken edge.
    QRect ClientRect() const override;
    void SetBounds(const QRect& bounds) override;
    // The edge and the editor, also while the window is hidden.
    void PaintTo(QPainter& painter) override;

protected:
    void PaintFrame(QPainter& painter, const QRegion& excluded) override;

private:
    void SetUpEditor(const ElementDesc& desc);
    void SetLines(const std::vector<std::string_view>& lines);

    QTextEdit* editor_;
    TAlignment alignment_;
};
