/*
 * Puts a QTextEdit inside a windowed element and keeps it fitted to the area within the sunken
 * edge. The constructor fills in the lines first, then sets behaviour, colours and margins, and
 * last sizes the editor. On screen Qt paints the editor as a child widget, while PaintTo draws it
 * by hand after the surface, since the editor is not among the elements that the base class
 * paints.
 */
#include "ui/TMemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include "ui/Bevel.h"

namespace {
// The space between the edge and the text, as the desktop's text boxes keep it.
constexpr int kTextMarginX = 2;
constexpr int kTextMarginY = 0;
}  // namespace

TMemo::TMemo(const ElementDesc& desc, TWinControl* parent)
    : TWinControl(desc, parent), editor_(new QTextEdit(this)), alignment_(desc.Alignment) {
    // The text comes before the margins of SetUpEditor: setPlainText rebuilds the document with
    // its root frame, and margins set earlier would be lost.
    SetLines(desc.Lines);
    SetUpEditor(desc);
    editor_->setGeometry(ClientRect());
}

void TMemo::SetUpEditor(const ElementDesc& desc) {
    editor_->setObjectName(objectName() + QStringLiteral(".Editor"));
    editor_->setFrameStyle(QFrame::NoFrame);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setLineWrapMode(desc.WordWrap.value_or(DefaultWordWrap(ElementKind::TMemo)) ? QTextEdit::WidgetWidth
                                                                                           : QTextEdit::NoWrap);
    // A word wider than the line is broken, since without a horizontal scroll bar its end would
    // stay out of view.
    editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor_->setAcceptRichText(false);
    editor_->setTabChangesFocus(true);  // Tab moves the focus; it is never typed
    editor_->setReadOnly(desc.ReadOnly);
    // Follows setReadOnly, which picks flags of its own. Selecting by keyboard is what keeps a
    // caret in a read-only editor.
    if (desc.ReadOnly)
        editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A tab stop; the focus goes on to the editor.
    editor_->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(editor_);

    QPalette palette = ClassicPalette();
    palette.setColor(QPalette::All, QPalette::Base, ToQColor(Color()));
    palette.setColor(QPalette::All, QPalette::Text, ToQColor(Font().Color));
    editor_->setPalette(palette);
    editor_->setFont(ToQFont(Font()));
    editor_->viewport()->setCursor(Qt::IBeamCursor);

    QTextDocument* document = editor_->document();
    QTextFrameFormat margins = document->rootFrame()->frameFormat();
    margins.setMargin(0);
    margins.setLeftMargin(kTextMarginX);
    margins.setRightMargin(kTextMarginX);
    margins.setTopMargin(kTextMarginY);
    margins.setBottomMargin(kTextMarginY);
    document->rootFrame()->setFrameFormat(margins);
}

void TMemo::SetLines(const std::vector<std::string_view>& lines) {
    QStringList texts;
    for (std::string_view line : lines) texts << QString::fromUtf8(line.data(), qsizetype(line.size()));
    editor_->setPlainText(texts.join(u'\n'));

    QTextDocument* document = editor_->document();
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment_ == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    all.mergeBlockFormat(format);
    // Filling in the text is no edit: Undo must not go back behind it.
    document->clearUndoRedoStacks();
    editor_->moveCursor(QTextCursor::Start);  // the caret waits at the start of the text
}

QStringList TMemo::Lines() const {
    QStringList lines;
    // One block is one stored line, however often it wraps. An empty document still has one block
    // and gives one empty line.
    for (QTextBlock block = editor_->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

QRect TMemo::ClientRect() const {
    return rect().adjusted(kSunkenClientEdgeWidth, kSunkenClientEdgeWidth, -kSunkenClientEdgeWidth,
                           -kSunkenClientEdgeWidth);
}

void TMemo::SetBounds(const QRect& bounds) {
    // The base class resizes this widget first, because ClientRect is worked out from its current
    // size.
    TWinControl::SetBounds(bounds);
    editor_->setGeometry(ClientRect());
}

// Draws the whole edge whatever area is asked for. FrameArea is not overridden, so the plain
// colour is filled in beneath it first.
void TMemo::PaintFrame(QPainter& painter, const QRegion&) { DrawSunkenClientEdge(painter, rect()); }

void TMemo::PaintTo(QPainter& painter) {
    TWinControl::PaintTo(painter);
    // The blinking caret is no part of the window's picture.
    const int caretWidth = editor_->cursorWidth();
    editor_->setCursorWidth(0);
    editor_->render(&painter, editor_->pos());
    editor_->setCursorWidth(caretWidth);
}
