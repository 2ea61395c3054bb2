#pragma once
// A window built from its form description: hidden until shown, centred by
// its outer size at its first showing, hidden (never destroyed) when the
// player closes it. The window classes add their elements' members and their
// click handlers, bound by name, and nothing else.

#include <QImage>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/FormDescription.h"
#include "ui/TWinControl.h"

struct PixelDensity;
namespace desktop {
class Window;
}

class TForm : public TWinControl {
public:
    ~TForm() override;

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
    // The window on the desktop: where the window manager puts it, and how it is shown there.
    desktop::Window& Desktop() const { return *desktop_; }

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
    bool IsLoaded() const { return loaded_; }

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
    std::unique_ptr<desktop::Window> desktop_;
};
