// Keyboard focus: the first tab stop in TabOrder at the first activation,
// the last focused element at later ones, Tab and Shift+Tab wrapping, and a
// window without tab stops.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "controls/TMemo.h"
#include "forms/Unit4.h"
#include "tests/unit/ModelTestSupport.h"
#include "ui/FocusOrder.h"

namespace {

// Builds windows from small descriptions, shows them, sends key events and compares the
// application's focus widget with the editor inside the expected memo. The editor, not the memo
// control around it, is what holds the focus. A window has to go through Activate before PressKey,
// because keys are delivered to whatever has the focus or, failing that, to the active window.
// Most tests use one shuffled set of memos; the last takes the real TForm4.
ElementDesc MemoDesc(std::string_view name, int left, int tabOrder) {
    ElementDesc desc = ElementIn(ElementKind::TMemo, name, {left, 10, 50, 30});
    desc.Lines = {"some text"};
    desc.ReadOnly = true;
    desc.TabOrder = tabOrder;
    return desc;
}

ElementDesc PanelDesc(std::string_view name, int tabOrder) {
    ElementDesc desc = ElementIn(ElementKind::TPanel, name, {0, 50, 40, 40});
    desc.TabOrder = tabOrder;
    return desc;
}

QWidget* EditorOf(TForm& form, std::string_view name) {
    // The name must belong to a TMemo of this form, since the result of the cast is used without a
    // check.
    return dynamic_cast<TMemo*>(form.FindControl(name))->Editor();
}

void Activate(TForm& form) {
    form.Show();
    // Lets the pending activation and focus events arrive before the caller looks at the focus.
    QApplication::processEvents();
}

void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The fallback serves a window without tab stops, where no widget has the focus.
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // sendEvent delivers at once, so the focus has already moved on return and the event can live
    // on the stack.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// Memos created in another order than their TabOrder, with a panel (never a tab stop) among them.
FormDescription Shuffled() {
    // Created B, A, C: a cycle that differs from A, B, C.
    return TestDescription(300, 100,
                           {MemoDesc("MemoB", 100, 3), PanelDesc("Panel1", 0), MemoDesc("MemoA", 0, 2),
                            MemoDesc("MemoC", 200, 4)});
}

TEST(KeyboardFocus, TabStopsAreTheMemosInTabOrder) {
    TestForm form(Shuffled());
    // The TabOrder values 2, 3 and 4 give A, B, C although B was created first. The panel's 0
    // would put it in front if panels counted.
    const std::vector<QWidget*> expected = {EditorOf(form, "MemoA"), EditorOf(form, "MemoB"),
                                            EditorOf(form, "MemoC")};
    EXPECT_EQ(TabStops(form), expected);
}

TEST(KeyboardFocus, FirstActivationFocusesTheFirstTabStopWithTheCaretAtTheStart) {
    TestForm form(Shuffled());
    Activate(form);
    ASSERT_TRUE(form.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), EditorOf(form, "MemoA"));
    EXPECT_EQ(static_cast<QTextEdit*>(EditorOf(form, "MemoA"))->textCursor().position(), 0);
    form.hide();
}

TEST(KeyboardFocus, TabAndShiftTabCycleThroughTheTabStopsWrapping) {
    TestForm form(Shuffled());
    Activate(form);
    // Starts from MemoA, which the activation focused. Following creation order, the first Tab
    // would lead to MemoC instead of MemoB.
    const std::vector<const char*> forward = {"MemoB", "MemoC", "MemoA", "MemoB"};
    for (const char* name : forward) {
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), EditorOf(form, name))
            << "Tab to " << name << " got "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
    const std::vector<const char*> backward = {"MemoA", "MemoC", "MemoB"};
    for (const char* name : backward) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, not as Key_Tab with a modifier.
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), EditorOf(form, name))
            << "Shift+Tab to " << name << " got "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
    EXPECT_EQ(dynamic_cast<TMemo*>(form.FindControl("MemoB"))->Text(), "some text") << "no Tab was typed";
    form.hide();
}

TEST(KeyboardFocus, LaterActivationsGiveTheFocusBackToWhereItWas) {
    TestForm form(Shuffled());
    TestForm other(TestDescription(100, 100, {MemoDesc("Memo1", 0, 0)}));
    Activate(form);
    // Two Tabs lead to MemoC, away from the first tab stop; otherwise restoring the focus could
    // not be told from the rule for a first activation.
    PressKey(Qt::Key_Tab);
    PressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), EditorOf(form, "MemoC"));
    Activate(other);
    ASSERT_TRUE(other.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), EditorOf(other, "Memo1"));
    // The form was not hidden in between, so this is a return to a window that is still shown.
    Activate(form);
    EXPECT_EQ(QApplication::focusWidget(), EditorOf(form, "MemoC"));
    form.hide();
    other.hide();
}

TEST(KeyboardFocus, AWindowWithoutTabStopsKeepsTheFocusItself) {
    TestForm form(TestDescription(100, 100, {PanelDesc("Panel1", 0)}));
    Activate(form);
    ASSERT_TRUE(form.isActiveWindow());
    // Qt names no focus widget here, so the Tab below goes to the active window itself.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    PressKey(Qt::Key_Tab);  // nowhere to go
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    form.hide();
}

TEST(KeyboardFocus, FlyWindowMemo1ThenMemo2Memo3AndBack) {
    TForm4 form;
    Activate(form);
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1->Editor());
    EXPECT_EQ(form.Memo1->Editor()->textCursor().position(), 0);
    // Ends on Memo1 again to cover the wrap from the last memo to the first.
    for (TMemo* memo : {form.Memo2, form.Memo3, form.Memo1}) {
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), memo->Editor()) << memo->Name();
    }
    form.hide();
}

}  // namespace
