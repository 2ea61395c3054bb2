#include "ui/Accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ui/TControl.h"
#include "ui/TWinControl.h"

namespace {

// The action's name as the bus's clients look for it.
const QString kPress = QStringLiteral("press");

// Where a box of `widget` lies on the screen, in the screen's device pixels: Qt's bridge passes boxes
// on as they are, and the design's edges land on the device pixels its hot spots answer on, each
// rounded from the window's corner.
QRect DeviceBox(const QWidget& widget, const QRect& box) {
    const QWidget* window = widget.window();
    const qreal ratio = widget.devicePixelRatioF();
    const QScreen* screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const QPointF corner = QPointF(window->mapToGlobal(QPoint(0, 0)) - origin) * ratio;
    const QPoint deviceCorner = origin + QPoint(qRound(corner.x()), qRound(corner.y()));
    const QRect inWindow = box.translated(widget.mapTo(window, QPoint(0, 0)));
    const QPoint topLeft(qRound(inWindow.left() * ratio), qRound(inWindow.top() * ratio));
    const QPoint end(qRound((inWindow.right() + 1) * ratio), qRound((inWindow.bottom() + 1) * ratio));
    return QRect(deviceCorner + topLeft, deviceCorner + end - QPoint(1, 1));
}

// The point of `widget` under a point of the screen in device pixels.
QPoint WidgetPoint(const QWidget& widget, QPoint device) {
    const QRect corner = DeviceBox(widget, QRect(0, 0, 1, 1));
    const QPointF logical = QPointF(device - corner.topLeft()) / widget.devicePixelRatioF();
    return logical.toPoint();
}

QRect ScreenBox(const TWinControl& surface, const QRect& clientBox) {
    return DeviceBox(surface, clientBox.translated(surface.ClientRect().topLeft()));
}

// An element without a surface of its own: it lives as long as the surface that holds it.
class ElementAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleTextInterface {
public:
    ElementAccessible(TWinControl* surface, TControl* control) : surface_(surface), control_(control) {}

    bool isValid() const override { return !surface_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return surface_ ? surface_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(surface_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!surface_) return {};
        if (t == QAccessible::Name) return control_->AccessibleName();
        if (t == QAccessible::Description) return control_->AccessibleText();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return surface_ ? ScreenBox(*surface_, control_->BoundsRect()) : QRect(); }
    QAccessible::Role role() const override { return control_->AccessibleRole(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !surface_ || !surface_->isVisible();
        state.offscreen = state.invisible;
        state.readOnly = !Text().isEmpty();
        state.multiLine = Text().contains(u'\n');
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface && Pressable())
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && !Text().isEmpty())
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // The press: the click handler, as a click runs it, once the bus has had its answer (a handler
    // may end the program).
    QStringList actionNames() const override { return Pressable() ? QStringList{kPress} : QStringList{}; }
    QString localizedActionName(const QString& name) const override {
        return name == kPress ? QAccessibleActionInterface::localizedActionName(pressAction()) : name;
    }
    void doAction(const QString& name) override {
        if ((name != kPress && name != pressAction()) || !Pressable()) return;
        TControl* control = control_;
        QTimer::singleShot(0, surface_.data(), [control] { control->Click(); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text the element shows, read only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Text().mid(start, end - start); }
    int characterCount() const override { return int(Text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    bool Pressable() const { return surface_ && control_->AccessibleRole() == QAccessible::Button; }
    QString Text() const { return surface_ ? control_->AccessibleText() : QString(); }

    QPointer<TWinControl> surface_;
    TControl* control_;
};

// A window, a panel or a text box's edge: its elements, then any widget of its own (a text box's
// editor).
class SurfaceAccessible : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(TWinControl* surface)
        : QAccessibleWidget(surface, RoleOf(*surface)), surface_(surface) {}
    ~SurfaceAccessible() override {
        for (const auto& [control, id] : elements_) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !surface_->isWindow()) return surface_->AccessibleName();
        return QAccessibleWidget::text(t);
    }
    QRect rect() const override {
        const QRect own(-surface_->ClientRect().topLeft(), surface_->size());
        return ScreenBox(*surface_, own);
    }
    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto children = Children();
        return index >= 0 && index < int(children.size()) ? children[size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto children = Children();
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The last in painting order is the one on top, as a press finds it.
        const auto children = Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->rect().contains(x, y)) return *it;
        return nullptr;
    }

private:
    static QAccessible::Role RoleOf(const TWinControl& surface) {
        if (surface.isWindow()) return QAccessible::Window;
        const QAccessible::Role role = surface.AccessibleRole();
        return role == QAccessible::NoRole ? QAccessible::Pane : role;
    }

    QAccessibleInterface* Element(TControl* control) const {
        auto found = elements_.find(control);
        if (found != elements_.end()) return QAccessible::accessibleInterface(found->second);
        auto* element = new ElementAccessible(surface_, control);
        elements_.emplace(control, QAccessible::registerAccessibleInterface(element));
        return element;
    }

    std::vector<QAccessibleInterface*> Children() const {
        std::vector<QAccessibleInterface*> children;
        for (const auto& control : surface_->Controls()) {
            if (auto* windowed = dynamic_cast<TWinControl*>(control.get())) {
                if (auto* child = QAccessible::queryAccessibleInterface(windowed)) children.push_back(child);
            } else if (control->AccessibleRole() != QAccessible::NoRole) {
                children.push_back(Element(control.get()));
            }
        }
        for (QObject* object : surface_->children()) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (!widget || widget->isWindow() || dynamic_cast<TWinControl*>(widget)) continue;
            if (auto* child = QAccessible::queryAccessibleInterface(widget)) children.push_back(child);
        }
        return children;
    }

    TWinControl* surface_;
    mutable std::unordered_map<TControl*, QAccessible::Id> elements_;
};

// A text box's editor: its text, caret and selection, with its boxes in device pixels as every other
// box here.
class TextBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextBoxAccessible(QTextEdit* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText), editor_(editor) {}

    QRect rect() const override { return DeviceBox(*editor_, editor_->rect()); }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = editor_->isReadOnly();
        state.editable = !editor_->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? editor_->toPlainText() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = editor_->textCursor();
        *start = *end = 0;
        if (index != 0 || !cursor.hasSelection()) return;
        *start = cursor.selectionStart();
        *end = cursor.selectionEnd();
    }
    int selectionCount() const override { return editor_->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor cursor = editor_->textCursor();
        cursor.clearSelection();
        editor_->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(Clamped(start));
        cursor.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    }
    int cursorPosition() const override { return editor_->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(Clamped(position));
        editor_->setTextCursor(cursor);
    }
    QString text(int start, int end) const override { return editor_->toPlainText().mid(start, end - start); }
    int characterCount() const override { return int(editor_->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(editor_->document());
        cursor.setPosition(Clamped(offset));
        QRect box = editor_->cursorRect(cursor);
        const QString text = editor_->toPlainText();
        if (offset < text.size())
            box.setWidth(QFontMetrics(editor_->font()).horizontalAdvance(text.at(offset)));
        return DeviceBox(*editor_->viewport(), box);
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = WidgetPoint(*editor_->viewport(), point);
        if (!editor_->viewport()->rect().contains(at)) return -1;
        return editor_->cursorForPosition(at).position();
    }
    void scrollToSubstring(int, int end) override {
        QTextCursor cursor(editor_->document());
        cursor.setPosition(Clamped(end));
        editor_->setTextCursor(cursor);
        editor_->ensureCursorVisible();
    }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    int Clamped(int position) const { return std::clamp(position, 0, characterCount()); }

    QTextEdit* editor_;
};

QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
    if (auto* surface = dynamic_cast<TWinControl*>(object)) return new SurfaceAccessible(surface);
    // The editor inside one of our text boxes.
    auto* editor = qobject_cast<QTextEdit*>(object);
    if (editor && dynamic_cast<TWinControl*>(editor->parent())) return new TextBoxAccessible(editor);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&MakeInterface);
}
