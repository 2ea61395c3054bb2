#include "controls/TMemo.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include "graphics/Bevel.h"

namespace {
// The space between the edge and the text, as the desktop's text boxes keep it.
constexpr int kTextMarginX = 2;
constexpr int kTextMarginY = 0;
}  // namespace

TMemo::TMemo(const ElementDesc& desc, TWinControl* parent)
    : TWinControl(desc, parent),
      alignment_(desc.Alignment),
      lines_(desc.Lines),
      wordWrap_(desc.WordWrap.value_or(DefaultWordWrap(ElementKind::TMemo))),
      readOnly_(desc.ReadOnly) {
    // A tab stop already; the focus passes on to the editor once it exists.
    setFocusPolicy(Qt::StrongFocus);
}

// Callers that need the editor to exist go through here; code that must not create it, such as
// SetBounds, tests editor_ itself. The cast lets const readers like Lines() trigger the one-time
// creation.
QTextEdit* TMemo::Editor() const {
    if (!editor_) const_cast<TMemo*>(this)->MakeEditor();
    return editor_;
}

void TMemo::MakeEditor() {
    LoadBuiltInFonts();  // before the editor's first layout looks for a font
    editor_ = new QTextEdit(this);
    SetLines();
    SetUpEditor();
    editor_->setGeometry(ClientRect());
    if (isVisible()) editor_->show();
}

void TMemo::SetUpEditor() {
    editor_->setObjectName(objectName() + QStringLiteral(".Editor"));
    editor_->setFrameStyle(QFrame::NoFrame);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setLineWrapMode(wordWrap_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor_->setAcceptRichText(false);
    editor_->setTabChangesFocus(true);  // Tab moves the focus; it is never typed
    editor_->setReadOnly(readOnly_);
    if (readOnly_) {
        // Has to follow setReadOnly, which resets the interaction flags; selection by keyboard is
        // what gives a read-only editor its caret.
        editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The normal width is noted before any blink sets it to 0, so that it can be restored
        // later.
        caretWidth_ = editor_->cursorWidth();
        caretBlink_.callOnTimeout(this, [this] { BlinkCaret(); });
        editor_->installEventFilter(this);
    }
    // A tab stop; the focus goes on to the editor.
    editor_->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(editor_);

    // The colours are set for all palette groups, so the box looks the same when disabled or in an
    // inactive window.
    QPalette palette = ClassicPalette();
    palette.setColor(QPalette::All, QPalette::Base, ToQColor(Color()));
    palette.setColor(QPalette::All, QPalette::Text, ToQColor(Font().Color));
    editor_->setPalette(palette);
    editor_->setFont(ToQFont(Font()));
    editor_->viewport()->setCursor(Qt::IBeamCursor);

    QTextDocument* document = editor_->document();
    QTextFrameFormat margins = document->rootFrame()->frameFormat();
    // setMargin writes all four sides, so it comes before the single sides; called last it would
    // wipe them out.
    margins.setMargin(0);
    margins.setLeftMargin(kTextMarginX);
    margins.setRightMargin(kTextMarginX);
    margins.setTopMargin(kTextMarginY);
    margins.setBottomMargin(kTextMarginY);
    document->rootFrame()->setFrameFormat(margins);
}

// Each stored line becomes one text block, and an empty one a blank line: four entries with an
// empty third give four blocks. With no stored lines the document still has one empty block, so
// Lines() then returns one empty string, not an empty list.
void TMemo::SetLines() {
    QStringList texts;
    for (std::string_view line : lines_) texts << QString::fromUtf8(line.data(), qsizetype(line.size()));
    editor_->setPlainText(texts.join(u'\n'));

    QTextDocument* document = editor_->document();
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment_ == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    all.mergeBlockFormat(format);
    // Without this, the alignment change just made could be undone by the user in an editable box.
    document->clearUndoRedoStacks();
    editor_->moveCursor(QTextCursor::Start);  // the caret waits at the start of the text
}

// Goes by text blocks, so a line that word wrap shows on several rows is still one entry.
QStringList TMemo::Lines() const {
    QStringList lines;
    for (QTextBlock block = Editor()->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

QRect TMemo::ClientRect() const {
    return rect().adjusted(kSunkenClientEdgeWidth, kSunkenClientEdgeWidth, -kSunkenClientEdgeWidth,
                           -kSunkenClientEdgeWidth);
}

// A width of 0 hides the caret. Without the focus a tick changes nothing.
void TMemo::BlinkCaret() {
    if (!editor_ || !editor_->hasFocus()) return;
    editor_->setCursorWidth(editor_->cursorWidth() > 0 ? 0 : caretWidth_);
}

// Restores the width first, so the caret is never left hidden when blinking stops. The flash time
// covers one full cycle, shown and hidden, so each tick takes half: 1000 ms gives a tick every 500
// ms. Starting a running timer restarts it, so the caret stays visible for a full half cycle after
// each key.
void TMemo::ShowCaretSteady(bool blink) {
    editor_->setCursorWidth(caretWidth_);
    const int flashMs = QGuiApplication::styleHints()->cursorFlashTime();
    // A flash time below 2 ms means the desktop's caret does not blink.
    if (blink && flashMs >= 2)
        caretBlink_.start(flashMs / 2);
    else
        caretBlink_.stop();
}

bool TMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
                ShowCaretSteady(true);  // the caret shows at once where it moves to, then blinks
                break;
            case QEvent::FocusOut:
                ShowCaretSteady(false);
                break;
            default:
                break;
        }
    }
    // The filter only watches: it passes every event to the base class and swallows none itself.
    return TWinControl::eventFilter(watched, event);
}

// The base class goes first because ClientRect() is worked out from the new size. A memo without
// an editor needs nothing more, as MakeEditor places the editor itself.
void TMemo::SetBounds(const QRect& bounds) {
    TWinControl::SetBounds(bounds);
    if (editor_) editor_->setGeometry(ClientRect());
}

QRegion TMemo::FrameArea() const { return QRegion(rect()) - ClientRect(); }

void TMemo::PaintFrame(QPainter& painter, const QRegion& shown) {
    if (shown.intersects(FrameArea())) DrawSunkenClientEdge(painter, rect());
}

// Needs an existing editor. The values are in the order of TLook's fields, which they fill by
// position. The caret's width is left out on purpose, so a blink does not cause the picture to be
// remade.
TMemo::TLook TMemo::CurrentLook() const {
    const QTextCursor cursor = editor_->textCursor();
    return {editor_->document()->revision(),
            editor_->size(),
            QPoint(editor_->horizontalScrollBar()->value(), editor_->verticalScrollBar()->value()),
            cursor.anchor(),
            cursor.position(),
            editor_->hasFocus(),
            editor_->isActiveWindow(),
            editor_->isEnabled(),
            editor_->palette().cacheKey()};
}

void TMemo::RenderEditor(QPainter& painter, QPoint at) const {
    // The blinking caret is no part of the window's picture.
    const int caretWidth = editor_->cursorWidth();
    // The width is put back afterwards, because BlinkCaret and CaretShown() read the caret's state
    // from it.
    editor_->setCursorWidth(0);
    editor_->render(&painter, at);
    editor_->setCursorWidth(caretWidth);
}

void TMemo::PaintInto(QPainter& painter) {
    TWinControl::PaintTo(painter);  // the edge; the editor paints all of its area
    RenderEditor(painter, editor_->pos());
}

// Editor() comes first, since the snapshot and the rendering use editor_ without a check. The
// picture is reused only if it fits the painter and the look is unchanged; moving the selection by
// one character, for instance, changes position and forces a new one.
void TMemo::PaintTo(QPainter& painter) {
    Editor();
    // Turned or skewed, a kept picture would lose detail (and there is none of no size).
    if (!DeviceMapping(painter).Plain() || size().isEmpty()) {
        PaintInto(painter);
        return;
    }
    const TLook look = CurrentLook();
    if (!rendered_.Fits(painter, rect()) || look != renderedLook_) {
        rendered_.Make(painter, rect(), ToQColor(Color()), [this](QPainter& into) { PaintInto(into); });
        renderedLook_ = look;
    }
    rendered_.Draw(painter, rect());
}
