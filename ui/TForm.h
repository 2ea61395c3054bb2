#pragma once
// A window built from its form description: hidden until shown, centred by
// its outer size at its first showing, hidden (never destroyed) when the
// player closes it. The window classes add their elements' members and their
// click handlers, bound by name, and nothing else.

#include <QImage>
#include <QTimer>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "printing/PrintedSize.h"
#include "ui/FormDescription.h"
#include "ui/TWinControl.h"
#include "ui/X11Desktop.h"

class TForm : public TWinControl {
public:
    const std::string& Caption() const { return caption_; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    TPosition Position() const { return position_; }
    // The density the window is drawn at now, in device pixels per inch: the
    // design's 96 times the window's device pixel ratio. A window so prints
    // at its designed size on every screen.
    PixelDensity PixelsPerInch() const;

    // Visible, placed at the first showing, raised and activated.
    void Show();
    // Show in its two steps: visible and placed at the first showing; then
    // raised and activated.
    void MakeVisible();
    void BringToFront();
    // Creates the window's native window, still hidden.
    void CreateNativeWindow();
    // Hidden, remembering where its client area was: the next showing puts it back there.
    void Hide();
    // As the player's close: the host decides (the main window ends the program).
    void Close();
    bool Visible() const { return isVisible(); }

    // The client area drawn afresh, complete even where covered or off the
    // screen, in the device pixels of the window's screen (or of that ratio).
    QImage GetFormImage();
    QImage GetFormImage(qreal devicePixelRatio);
    // Prints the client area on the default printer at its nominal size. The
    // print runs on its own thread; a failure reaches the error report once
    // it has ended.
    void Print();

    // Raises when an element names a handler that the window's class lacks.
    void CheckHandlersBound() const;

    // Completes the window's loading: labels size themselves, text boxes make
    // their editors. Everything that text needs waits until the window is
    // first shown, drawn or asked for it, so that the fonts cost nothing
    // before the main menu is on the screen. Safe to call again.
    void EnsureLoaded();
    bool Loaded() const { return loaded_; }

protected:
    using HandlerTable = std::vector<std::pair<std::string_view, TNotifyEvent>>;

    explicit TForm(const FormDescription& desc);

    template <class Form>
    static std::pair<std::string_view, TNotifyEvent> On(std::string_view name, Form* form,
                                                        void (Form::*handler)(TObject*)) {
        return {name, [form, handler](TObject* sender) { (form->*handler)(sender); }};
    }
    // Binds every element's OnClick by name; raises for a name not in `handlers`.
    void BindHandlers(const HandlerTable& handlers);
    // Sets a member to the element of that name and kind; raises if there is none.
    template <class Element>
    void Bind(Element*& member, std::string_view name) {
        member = dynamic_cast<Element*>(FindControl(name));
        if (!member) MissingElement(name);
    }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void SetWindowStyle(const FormDescription& desc);
    void AddElements(TWinControl* parent, const std::vector<ElementDesc>& elements);
    void LayOut(TWinControl* container);
    void FitToElements();
    bool PlacesAreLogical() const;
    QSize PlacingSize() const;
    QPoint LogicalPlace(QPoint place) const;
    QPoint CurrentPlace();
    void PutAt(QPoint place);
    QPoint FirstShowingPlace();
    void PlaceOnFirstShowing();
    void PrepareMapping();
    void AfterMapping();
    void AskForPlace(QPoint actual, QPoint wanted);
    void GoHome();
    void SetMotifHints(bool mapping);
    [[noreturn]] void MissingHandler(const TControl& control) const;
    [[noreturn]] void MissingElement(std::string_view name) const;

    std::string caption_;
    std::string className_;
    TBorderStyle borderStyle_;
    TBorderIcons borderIcons_;
    TPosition position_;
    int designPixelsPerInch_;
    bool autoSize_;
    bool loaded_ = false;
    // Where the client area was when the window was last hidden, and where it
    // must be once the window manager has mapped the window (places: the
    // window system's pixels, see PutAt).
    std::optional<QPoint> leftAt_;
    std::optional<QPoint> wanted_;
    bool awaitingMapping_ = false;
    bool watchingExposure_ = false;
    bool movedWhileHidden_ = false;
    bool activateOnMapping_ = false;
    // Where a window without a frame belongs (a place), and the timer that takes it back there.
    std::optional<QPoint> home_;
    QTimer homing_;
    int homingTries_ = 0;
    int mappingChecks_ = 0;
    bool placedWithoutExtents_ = false;
};

// The Motif hints of a window: the main window (no frame) can be closed and
// minimised, but not moved or resized; a dialog-framed window can be moved
// and, with its system menu, closed, but never resized, minimised or
// maximised. xfwm4 maximises a window whose frame is as large as the screen
// unless maximising is among its functions while it is mapped, so there it is
// offered for the mapping only.
x11::MotifHints WindowMotifHints(TBorderStyle style, TBorderIcons icons, bool mappingUnderXfwm4);

// Where a window of `outer` size goes when centred on a screen: truncated
// toward zero, and never above or left of the screen's edge.
QPoint CenteredPosition(const QRect& screen, const QSize& outer);

// The frame position at a window's first showing: centred on the primary
// screen, or, when that would put it on another screen than the active
// window's, centred on the active window's screen.
QPoint FirstShowingPosition(const QRect& primary, const QSize& outer, const std::vector<QRect>& screens,
                            const std::optional<QRect>& activeScreen);
