// The read-only memo: what typing, pasting and deleting do (nothing), what
// selecting and copying do, its edge and ground, wrapping and alignment, and
// its picture while the window is hidden.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "controls/TMemo.h"
#include "graphics/Bevel.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

// The look test passes this same description through ToQFont to get its row height, so the bands
// it searches for ink follow the memo's rows. A different font given to the memo alone would shift
// those bands off the text.
constexpr TFontDesc kMemoFont{
    .Name = "MS Sans Serif", .Height = -13, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET};

// The description holds views of the text, not copies, so the characters behind the lines must
// outlive it; the callers pass string literals. ParentFont is turned off together with setting
// Font, so that the memo is described with a font of its own.
ElementDesc MemoDesc(std::string_view name, QRect box, std::vector<std::string_view> lines,
                     TAlignment alignment) {
    ElementDesc desc = ElementIn(ElementKind::TMemo, name, box);
    desc.Lines = std::move(lines);
    desc.Alignment = alignment;
    desc.ReadOnly = true;
    desc.ParentFont = false;
    desc.Font = kMemoFont;
    desc.TabOrder = 0;
    return desc;
}

// The empty third entry matters: Text() must keep it as two newlines in a row, and the look test
// expects the third row of the picture to hold no ink while the fourth does.
const std::vector<std::string_view> kBases = {"The Jetpack is based at Arden",
                                              "Arden Home Base: 500.00/109.00", "",
                                              "Enemy base at Zexis: 501.00/108.00"};

// The cast gives null for a control that is not a memo. Callers use the result without a check, so
// the name has to be one their description gave to a memo.
TMemo* MemoOf(TForm& form, std::string_view name) { return dynamic_cast<TMemo*>(form.FindControl(name)); }

// The text is passed apart from the key code because a Qt editor inserts the text of the event,
// not its key. A letter sent without text would type nothing even where editing is allowed.
// sendEvent delivers at once, so the effect can be checked as soon as this returns.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// A shown window with the focus in its memo's editor, ready for keys. The memo pointer belongs to
// the form and is valid as long as the form lives.
struct MemoWindow {
    MemoWindow() : form(TestDescription(300, 120, {MemoDesc("Memo2", {20, 20, 234, 81}, kBases, taCenter)})) {
        memo = MemoOf(form, "Memo2");
        form.Show();
        // Lets the events of showing the window arrive before the editor asks for the focus.
        QApplication::processEvents();
        memo->Editor()->setFocus();
    }
    ~MemoWindow() { form.hide(); }
    QTextEdit* Editor() const { return memo->Editor(); }

    TestForm form;
    TMemo* memo = nullptr;
};

TEST(MemoEditing, TypingPastingAndDeletingChangeNothing) {
    MemoWindow window;
    const QString before = window.memo->Text();
    // An assertion, because the later comparisons against this text would prove nothing if it were
    // wrong from the start. The empty line appears as the double newline.
    ASSERT_EQ(before,
              "The Jetpack is based at Arden\nArden Home Base: 500.00/109.00\n\nEnemy base at Zexis: "
              "501.00/108.00");
    // The clipboard is filled first, so that the paste steps have something they could insert.
    // With an empty one they would pass whatever the memo did.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTextEdit* editor = window.Editor();
    struct Input {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // The order counts. "select all" comes before cut, delete and typing over, so those three meet
    // a selection they could remove, and undo comes last, when there would be a change to take
    // back if one had slipped in.
    const std::vector<Input> inputs = {
        {"letter", Qt::Key_X, Qt::NoModifier, "x"},
        {"space", Qt::Key_Space, Qt::NoModifier, " "},
        {"return", Qt::Key_Return, Qt::NoModifier, "\r"},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, {}},
        {"delete", Qt::Key_Delete, Qt::NoModifier, {}},
        {"paste", Qt::Key_V, Qt::ControlModifier, {}},
        {"paste (shift+insert)", Qt::Key_Insert, Qt::ShiftModifier, {}},
        {"select all", Qt::Key_A, Qt::ControlModifier, {}},
        {"cut", Qt::Key_X, Qt::ControlModifier, {}},
        {"delete the selection", Qt::Key_Delete, Qt::NoModifier, {}},
        {"type over the selection", Qt::Key_Q, Qt::NoModifier, "q"},
        {"undo", Qt::Key_Z, Qt::ControlModifier, {}},
    };
    for (const Input& input : inputs) {
        Key(editor, input.key, input.modifiers, input.text);
        // Compared after each input rather than once at the end, so that the message names the
        // input that changed the text.
        EXPECT_EQ(window.memo->Text(), before) << input.what;
    }
    // Calls the editor's slot directly, past the key handling that the two paste rows went
    // through.
    editor->paste();  // the context menu's Paste
    EXPECT_EQ(window.memo->Text(), before);
    // The two drag events keep a pointer to this data and do not own it, so it has to live until
    // both have been delivered.
    QMimeData dropped;
    dropped.setText(QStringLiteral("dropped"));
    const QPointF at(20, 10);
    // A drop is preceded by an enter event in Qt's drag sequence, and a scroll area takes both
    // through its viewport, hence the receiver here.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
    EXPECT_EQ(window.memo->Text(), before) << "drop";
    EXPECT_TRUE(window.memo->ReadOnly());
}

TEST(MemoEditing, KeyboardSelectionCopiesToTheClipboard) {
    MemoWindow window;
    QTextEdit* editor = window.Editor();
    // The count of key presses below starts from this position: "The Jetpack" is 3 + 1 + 7 = 11
    // characters, so eleven steps from 0 select exactly that.
    EXPECT_EQ(editor->textCursor().position(), 0);
    // Emptied first, so that the text found later can have come only from the copy.
    QApplication::clipboard()->clear();
    for (int i = 0; i < 11; ++i) Key(editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor->textCursor().selectedText(), "The Jetpack");
    Key(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "The Jetpack");
    Key(editor, Qt::Key_A, Qt::ControlModifier);
    Key(editor, Qt::Key_C, Qt::ControlModifier);
    // The clipboard is compared rather than selectedText(), because Qt separates paragraphs in a
    // selection with U+2029, while the copied plain text has newlines as Text() does.
    EXPECT_EQ(QApplication::clipboard()->text(), window.memo->Text());
}

TEST(MemoEditing, MouseSelectionAndTheTextInsertionPointer) {
    MemoWindow window;
    QWidget* viewport = window.Editor()->viewport();
    EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);
    const QTextBlock first = window.Editor()->document()->begin();
    // This rectangle is in document coordinates. It serves as a viewport position because the
    // editor has not been scrolled.
    const QRectF line = window.Editor()->document()->documentLayout()->blockBoundingRect(first);
    const QPoint from(int(line.left() + first.layout()->lineAt(0).x()) + 1, int(line.center().y()));
    // How many letters 60 pixels cover depends on the font, so the checks below ask for a
    // non-empty beginning of the line and not for an exact string.
    const QPoint to(from.x() + 60, from.y());
    SendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move has no button of its own, so the first button argument is NoButton, while the second
    // says that the left one is held. Without the held button the editor would see a plain move
    // and select nothing.
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    SendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    const QString selected = window.Editor()->textCursor().selectedText();
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_TRUE(QStringLiteral("The Jetpack is based at Arden").startsWith(selected))
        << selected.toStdString();
}

TEST(MemoLook, SunkenEdgeWhiteGroundNoScrollBars) {
    TestForm form(TestDescription(300, 120, {MemoDesc("Memo2", {20, 20, 234, 81}, kBases, taCenter)}));
    TMemo* memo = MemoOf(form, "Memo2");
    // The sunken edge takes 2 pixels on each side: 234 - 4 = 230 wide and 81 - 4 = 77 high. The
    // editor fills what is left.
    EXPECT_EQ(memo->ClientRect(), QRect(2, 2, 230, 77));
    EXPECT_EQ(memo->Editor()->geometry(), QRect(2, 2, 230, 77));
    EXPECT_EQ(memo->Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QImage image = form.GetFormImage();
    const QRect box(20, 20, 234, 81);
    const QRgb shadow = ToQColor(clBtnShadow).rgb(), light = ToQColor(clBtnHighlight).rgb();
    // The edge is two rings. The outer is shadow at the left and top and highlight at the right
    // and bottom; the inner is dark shadow at the left and light at the right. right() is the last
    // column inside the box, here 20 + 234 - 1 = 253.
    EXPECT_EQ(image.pixel(box.left(), box.center().y()), shadow);
    EXPECT_EQ(image.pixel(box.left() + 1, box.center().y()), Classic3DDarkShadow().rgb());
    EXPECT_EQ(image.pixel(box.center().x(), box.top()), shadow);
    EXPECT_EQ(image.pixel(box.right(), box.center().y()), light);
    EXPECT_EQ(image.pixel(box.right() - 1, box.center().y()), Classic3DLight().rgb());
    EXPECT_EQ(image.pixel(box.center().x(), box.bottom()), light);
    EXPECT_EQ(image.pixel(box.left() + 2, box.top() + 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(box.right() - 2, box.bottom() - 2), qRgb(255, 255, 255));
    // Column 254 is the first one outside the box and must still have the form's black, so the
    // edge does not spill over.
    EXPECT_EQ(image.pixel(box.right() + 1, box.bottom()), qRgb(0, 0, 0));
}

// The ink of one row band of a picture: its left and right extent.
QRect InkIn(const QImage& image, const QRect& band) {
    // Starts as a null rectangle, and uniting with that gives the other rectangle unchanged. A
    // band without dark pixels therefore returns an empty result, which the callers test for.
    QRect ink;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(MemoLook, CentredOrLeftLinesFromTheTopDrawnAlsoWhileHidden) {
    const QRect box(10, 10, 234, 81);
    TestForm centred(TestDescription(260, 100, {MemoDesc("Memo2", box, kBases, taCenter)}));
    TestForm left(TestDescription(260, 100, {MemoDesc("Memo2", box, kBases, taLeftJustify)}));
    // The first pictures must come from windows that were never shown, since the comparison
    // further down is between hidden and shown.
    ASSERT_FALSE(centred.isVisible());
    const QImage c = centred.GetFormImage(), l = left.GetFormImage();
    const int lineHeight = QFontMetrics(ToQFont(kMemoFont)).height();
    // The first row inside the 2-pixel edge: it starts at x 12 and is 230 wide, so its centre is
    // at x 126. The other rows are found by moving this band down by whole line heights.
    const QRect firstLine(box.left() + 2, box.top() + 2, box.width() - 4, lineHeight);
    const QRect inkC = InkIn(c, firstLine), inkL = InkIn(l, firstLine);
    ASSERT_FALSE(inkC.isEmpty());
    EXPECT_NEAR(inkC.center().x(), firstLine.center().x(), 2);
    EXPECT_LE(inkL.left() - firstLine.left(), 4);
    // Alignment moves the row without changing its letters, so the ink has the same width in both
    // pictures.
    EXPECT_EQ(inkL.width(), inkC.width());
    // The third line is empty; the fourth has text.
    EXPECT_TRUE(InkIn(c, firstLine.translated(0, 2 * lineHeight)).isEmpty());
    EXPECT_FALSE(InkIn(c, firstLine.translated(0, 3 * lineHeight)).isEmpty());

    centred.Show();
    QApplication::processEvents();
    TMemo* memo = MemoOf(centred, "Memo2");
    memo->Editor()->setFocus();
    // Without the focus there would be no caret, and the two comparisons that follow could not
    // tell a picture that leaves it out from one that shows it.
    ASSERT_TRUE(memo->Editor()->hasFocus());
    EXPECT_EQ(centred.GetFormImage(), c) << "the same hidden and shown, without the caret";
    // The conversion is needed because QImage comparison also compares the format, and a grabbed
    // window need not come in the one GetFormImage gives.
    EXPECT_NE(centred.grab().toImage().convertToFormat(QImage::Format_RGB32), c)
        << "the caret shows on the screen";
    memo->Editor()->clearFocus();
    EXPECT_EQ(centred.grab().toImage().convertToFormat(QImage::Format_RGB32), c)
        << "as painted on the screen";
    centred.hide();
}

TEST(MemoLook, LongLinesWrapAtBlanksAndTextBeyondTheBoxIsCutOff) {
    const std::vector<std::string_view> lines = {
        "Do not be concerned about relative sizes - both the jetpack and the kovrajet are fully competitive"};
    // The form is 20 rows higher than the memo, which leaves ground below the box where text
    // running out of it would be seen.
    TestForm form(TestDescription(200, 60, {MemoDesc("Memo1", {0, 0, 150, 40}, lines, taLeftJustify)}));
    TMemo* memo = MemoOf(form, "Memo1");
    const QImage image = form.GetFormImage();
    const QTextBlock block = memo->Editor()->document()->begin();
    // More than three rows cannot fit: the edge leaves 40 - 4 = 36 pixels of height. This makes
    // sure that there is text to cut off.
    ASSERT_GT(block.layout()->lineCount(), 3);
    // Lines wrap at blanks: every line but the last ends where a blank was.
    const QString text = block.text();
    for (int i = 0; i + 1 < block.layout()->lineCount(); ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        // Qt counts the blank at which it breaks as part of the row it ends, so the row's last
        // character is looked at: a row starting at 0 with length 10 gives index 9.
        EXPECT_EQ(text[line.textStart() + line.textLength() - 1], u' ') << i;
    }
    // Wrapping belongs to the layout alone, so Lines() still returns one string. The size is
    // passed because a string_view need not end in a zero.
    EXPECT_EQ(memo->Lines(), QStringList{QString::fromUtf8(lines[0].data(), qsizetype(lines[0].size()))});
    // Nothing is drawn below the box, and no scroll bar shows inside it.
    for (int x = 0; x < 200; ++x) ASSERT_EQ(image.pixel(x, 45), qRgb(0, 0, 0));
    EXPECT_FALSE(memo->Editor()->verticalScrollBar()->isVisible());
}

}  // namespace

namespace {

// The editor drawn afresh by Qt, as the window's picture shows it.
QImage FreshEditorPicture(QTextEdit* editor, QColor ground) {
    QImage picture(editor->size(), QImage::Format_RGB32);
    // The ground is laid first, since render() may leave pixels the editor does not paint itself,
    // and a new QImage starts with undefined content.
    picture.fill(ground);
    const int caretWidth = editor->cursorWidth();
    // A width of 0 keeps the caret out, as the window's picture leaves it out too. The old width
    // is put back below, so that the editor goes on to the next step as it was.
    editor->setCursorWidth(0);
    QPainter painter(&picture);
    editor->render(&painter, QPoint());
    painter.end();
    editor->setCursorWidth(caretWidth);
    return picture;
}

// The memo keeps its editor's last picture: every change to what the editor
// shows must give the window's picture the new one.
TEST(MemoLook, TheWindowsPictureFollowsEveryChangeOfTheEditor) {
    MemoWindow window;
    TestForm& form = window.form;
    TMemo* memo = window.memo;
    QTextEdit* editor = window.Editor();
    // MemoWindow gives the editor the focus; taking it away lets the "focused" step be a real
    // change.
    memo->Editor()->clearFocus();
    const QColor ground = ToQColor(memo->Color());
    // Position and size are read at each call, so the cut-out follows the memo when a step widens
    // it. At first it starts at (20 + 2, 20 + 2) and measures 230 x 77.
    const auto editorInWindow = [&] {
        return form.GetFormImage().copy(QRect(memo->pos() + editor->pos(), editor->size()));
    };

    struct TStep {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other and cannot be reordered freely: clearing needs the selection
    // made before it, and scrolling needs the long text.
    const TStep steps[] = {
        {"as built", [] {}},
        {"all selected", [&] { editor->selectAll(); }},
        {"focused", [&] { editor->setFocus(); }},
        {"selection cleared", [&] { editor->moveCursor(QTextCursor::End); }},
        {"focus gone", [&] { editor->clearFocus(); }},
        {"caret at the start", [&] { editor->moveCursor(QTextCursor::Start); }},
        {"other text",
         [&] {
             QStringList many;
             // Twelve lines are more than the 77 pixels of height can show, which gives the scroll
             // bar a range to move in.
             for (int i = 0; i < 12; ++i) many << QStringLiteral("Line %1 of a longer briefing").arg(i);
             editor->setPlainText(many.join(u'\n'));
         }},
        {"scrolled down",
         [&] { editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum()); }},
        {"wider", [&] { memo->SetBounds(memo->BoundsRect().adjusted(0, 0, 30, 0)); }},
        {"disabled", [&] { editor->setEnabled(false); }},
    };
    for (const TStep& step : steps) {
        step.change();
        QApplication::processEvents();
        // Taken before the reference is drawn, because drawing that one changes the caret width
        // for a moment and could itself refresh what the memo keeps. The second look afterwards
        // checks that the picture has stayed the same.
        const QImage shown = editorInWindow();
        EXPECT_EQ(shown, FreshEditorPicture(editor, ground)) << step.what;
        EXPECT_EQ(editorInWindow(), shown) << step.what << ", drawn again";
    }
}

}  // namespace

namespace {

// Qt's read-only editor keeps a steady caret; the text box makes it blink
// while it has the focus, and shows it at once where a key or click moves it.
TEST(MemoCaret, BlinksWhileFocusedShowsAtOnceOnInputAndStopsWithoutTheFocus) {
    MemoWindow window;
    // A widget has the focus in Qt's sense only inside the active window, so the window is
    // activated before the focus is set.
    QApplication::setActiveWindow(&window.form);
    window.Editor()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(window.Editor()->hasFocus());
    EXPECT_TRUE(window.memo->CaretShown());
    EXPECT_TRUE(window.memo->CaretBlinking());

    // The test calls the blink step itself instead of waiting for time to pass. From a shown caret
    // each call turns it over: hidden, shown, hidden, shown.
    const std::vector<bool> steps = {false, true, false, true};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        window.memo->BlinkCaret();
        EXPECT_EQ(window.memo->CaretShown(), steps[i]) << "step " << i;
    }
    // Hides the caret again, so that the key press has something to bring back.
    window.memo->BlinkCaret();
    ASSERT_FALSE(window.memo->CaretShown());
    Key(window.Editor(), Qt::Key_Right);
    EXPECT_TRUE(window.memo->CaretShown()) << "a key shows the caret at once";

    // The focus is lost in the hidden half of a blink, the case in which the caret could otherwise
    // stay away for good.
    window.memo->BlinkCaret();
    window.Editor()->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(window.memo->CaretBlinking());
    window.memo->BlinkCaret();
    EXPECT_TRUE(window.memo->CaretShown()) << "without the focus the caret is left as Qt shows it";
}

}  // namespace
