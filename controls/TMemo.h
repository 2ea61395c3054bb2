#pragma once
// A multi-line text box with a surface of its own: the two-pixel sunken
// edge, and inside it a Qt text editor with word wrap and no scroll bars.
// Read-only, it still takes the focus, shows its caret, selects with mouse and
// keyboard and copies; it leaves the Tab key to focus navigation.

#include <QImage>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>

#include "graphics/DevicePixels.h"
#include "ui/TWinControl.h"

class TMemo : public TWinControl {
public:
    TMemo(const ElementDesc& desc, TWinControl* parent);

    // The editor is made when the window completes its loading (or at the
    // first call), since a text widget is what first wakes the font database.
    QTextEdit* Editor() const;
    // The stored lines, each starting a line of its own.
    QStringList Lines() const;
    QString Text() const { return Editor()->toPlainText(); }
    bool ReadOnly() const { return Editor()->isReadOnly(); }
    void Loaded() override { Editor(); }
    TAlignment Alignment() const { return alignment_; }

    // The caret of a read-only text box blinks as the desktop's caret does
    // while the box has the focus; each step shows or hides it.
    void BlinkCaret();
    bool CaretShown() const { return editor_ && editor_->cursorWidth() > 0; }
    bool CaretBlinking() const { return caretBlink_.isActive(); }

    // Inside the sunken edge.
    QRect ClientRect() const override;
    void SetBounds(const QRect& bounds) override;
    // The edge and the editor, also while the window is hidden. The memo's
    // picture is kept and drawn again while nothing it shows has changed.
    void PaintTo(QPainter& painter) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PaintFrame(QPainter& painter, const QRegion& shown) override;
    // The sunken edge covers all of the area outside the editor.
    QRegion FrameArea() const override;

private:
    void MakeEditor();
    void SetUpEditor();
    void SetLines();

    // What the memo's picture depends on.
    struct TLook {
        int revision = -1;
        QSize size;  // the editor's, which follows the memo's
        QPoint scrolled;
        int anchor = 0;
        int position = 0;
        bool focused = false;
        bool active = false;
        bool enabled = false;
        qint64 palette = 0;
        bool operator==(const TLook&) const = default;
    };
    TLook CurrentLook() const;
    void RenderEditor(QPainter& painter, QPoint at) const;
    // The edge and the editor, drawn anew.
    void PaintInto(QPainter& painter);

    mutable QTextEdit* editor_ = nullptr;
    TAlignment alignment_;
    std::vector<std::string_view> lines_;  // the description's texts, which live for the whole run
    bool wordWrap_;
    bool readOnly_;
    KeptPicture rendered_;
    TLook renderedLook_;
    // Qt's read-only editor shows a steady caret; this timer makes it blink.
    QTimer caretBlink_;
    int caretWidth_ = 1;
    void ShowCaretSteady(bool blink);
};
