/*
 * Asks the X server and the window manager for what Qt has no call for: frame sizes, places in
 * root pixels, window states, activation and stacking. Most questions go over Qt's own connection,
 * as requests sent to the root window and properties read back. What is learnt of the window
 * manager sits in one shared record, filled at the first question and emptied by
 * ForgetWindowManager. The frame's size enters that record once, from a window's property or from
 * the place of a window made at a known point, if need be a small probe window mapped for the
 * purpose. A second connection listens for pagers' requests and for the player's presses.
 */
#include "desktop/X11Desktop.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace x11 {
namespace {

// Null on another platform or without an application object, which the callers take as "no X11
// here". The connection stays Qt's: nothing here may disconnect it.
xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// An atom keeps its number for the X server's life, so each name is asked for once per connection:
// every question costs a round trip, and the first showing asks several.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The cache serves one connection at a time. PagerRequestWatch asks with its own connection
    // and so empties it; the next question on Qt's connection empties it again, which costs round
    // trips but gives the same numbers.
    static xcb_connection_t* cachedFor = nullptr;
    static std::unordered_map<std::string, xcb_atom_t> cache;
    if (cachedFor != c) {
        cache.clear();
        cachedFor = c;
    }
    if (const auto found = cache.find(name); found != cache.end()) return found->second;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    // A failed question is not cached, so the next call asks again.
    if (!reply) return xcb_atom_t(XCB_ATOM_NONE);
    return cache[name] = reply->atom;
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// The limit counts 32-bit units: 4096 of them, 16384 bytes, and a longer property comes back cut.
// A property of another type comes back without its value, so Values makes an empty list of it.
PropertyReply GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return PropertyReply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr),
        &std::free);
}

// T must be four bytes wide. A missing property has format 0 and gives an empty list, the same as
// no reply; the length is in bytes, so the 16 bytes of four frame extents give 4 values.
template <class T>
std::vector<T> Values(const PropertyReply& reply) {
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply.get()));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// The window manager's check window; 0 when no EWMH window manager runs.
xcb_window_t CheckWindow(xcb_connection_t* c) {
    const auto values =
        Values<xcb_window_t>(GetProperty(c, Root(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW));
    return values.empty() ? 0 : values.front();
}

// What was learnt of the running window manager: read once, kept until the root window says that
// another one runs.
struct Learnt {
    bool read = false;
    Capabilities offered;
    // Empty until a usable frame was seen; a null margin is not stored here.
    std::optional<QMargins> extents;
};

Learnt learnt;

bool Lists(const std::vector<xcb_atom_t>& supported, xcb_atom_t atom) {
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// Fills the record at the first call and hands out the same one afterwards. It is marked as read
// before the check window is looked for, so the absence of a window manager is remembered too, and
// only ForgetWindowManager makes it ask again.
Learnt& Knowledge(xcb_connection_t* c) {
    if (learnt.read) return learnt;
    learnt = Learnt{};
    learnt.read = true;
    if (!CheckWindow(c)) return learnt;
    const auto supported =
        Values<xcb_atom_t>(GetProperty(c, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM));
    Capabilities& offered = learnt.offered;
    offered.windowManager = true;
    offered.requestFrameExtents = Lists(supported, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"));
    offered.moveResize = Lists(supported, Atom(c, "_NET_MOVERESIZE_WINDOW"));
    offered.activeWindow = Lists(supported, Atom(c, "_NET_ACTIVE_WINDOW"));
    offered.stacking = Lists(supported, Atom(c, "_NET_CLIENT_LIST_STACKING"));
    const auto name = GetProperty(c, CheckWindow(c), Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"));
    // Told by the exact name, not by the list of supported atoms. This flag is what allows
    // LearnFromPlace to work a frame out from a position.
    offered.placesOnlyWhereMade =
        name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                           xcb_get_property_value_length(name.get())) == "Weston WM";
    return learnt;
}

std::optional<QMargins> ReadExtents(xcb_connection_t* c, xcb_window_t id) {
    const auto values =
        Values<uint32_t>(GetProperty(c, id, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL));
    // No property gives nothing, while four zeros give a null margin. ProbeChanged relies on the
    // difference: the first means wait on, the second ends the probe.
    if (values.size() != 4) return std::nullopt;
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom. So {1, 2, 24, 3} becomes left 1, top 24, right 2, bottom 3.
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

// `data` may hold at most five values, the room in the message, as the copy does not check; values
// left out stay zero. The two substructure masks are what brings the message to the window
// manager, and the flush sends it now rather than with Qt's next request.
void SendToRoot(xcb_connection_t* c, xcb_window_t window, const char* type,
                std::initializer_list<uint32_t> data = {}) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(c, type);
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

void WriteMotifHints(xcb_connection_t* c, xcb_window_t window, const desktop::MotifHints& hints) {
    constexpr uint32_t kFunctionsGiven = 1, kDecorationsGiven = 2;
    // The first word says which of the others count: functions and decorations. The last two are
    // not flagged and stay zero. Nothing is flushed here, so the caller has to do it.
    const uint32_t values[5] = {kFunctionsGiven | kDecorationsGiven, hints.functions, hints.decorations, 0,
                                0};
    const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, values);
}

std::optional<QPoint> PointerPosition(xcb_connection_t* c) {
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, Root(c)), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

}  // namespace

bool Available() { return Connection() != nullptr; }

// Without a connection an empty static set is returned, so the reference is valid either way. With
// one, it refers to the shared record, whose contents change when ForgetWindowManager runs.
const Capabilities& Offered() {
    static const Capabilities none;
    xcb_connection_t* c = Connection();
    return c ? Knowledge(c).offered : none;
}

// The learnt frame goes along with the capabilities, as another window manager may draw another
// one. A probe in flight is left alone.
void ForgetWindowManager() { learnt = Learnt{}; }

// The probe window of ProbeFrameExtents while the window manager has not framed it yet; 0 when none.
xcb_window_t probeInFlight = 0;

// Gives only what has been learnt so far; it neither asks for a frame nor waits for one.
std::optional<QMargins> KnownFrameExtents() {
    xcb_connection_t* c = Connection();
    return c ? Knowledge(c).extents : std::nullopt;
}

// True means the request was sent, not that it was answered. The answer arrives as a property on
// the window, for LearnFrameExtents or OwnFrameExtents to read.
bool RequestFrameExtents(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !Offered().requestFrameExtents) return false;
    SendToRoot(c, xcb_window_t(window->winId()), "_NET_REQUEST_FRAME_EXTENTS");
    return true;
}

// Reads this window's property afresh and leaves the shared record as it is, so it can differ from
// KnownFrameExtents, for instance while the window is maximised.
std::optional<QMargins> OwnFrameExtents(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    return ReadExtents(c, xcb_window_t(window->winId()));
}

// After this OwnFrameExtents gives nothing until the property is set again, so an old value cannot
// pass for a new frame.
void ClearOwnFrameExtents(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    xcb_delete_property(c, xcb_window_t(window->winId()), Atom(c, "_NET_FRAME_EXTENTS"));
    xcb_flush(c);
}

// True only for the call that fills the record, so a caller can act once on the news. The first
// usable frame stays; later windows do not replace it.
bool LearnFrameExtents(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return false;
    Learnt& known = Knowledge(c);
    if (known.extents) return false;
    const auto extents = ReadExtents(c, xcb_window_t(window->winId()));
    // A window manager that maximised or has not framed the window yet tells nothing of the usual frame.
    if (!extents || extents->isNull()) return false;
    known.extents = extents;
    return true;
}

namespace {
// Translates the window's own corner to the root, so the offset inside a frame is included once
// the window manager has put the window in one.
std::optional<QPoint> RootPosition(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, Root(c), 0, 0), nullptr),
        &std::free);
    if (!reply) return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

// Works the frame out from how far the client has moved inward from `madeAt`, where the frame's
// corner now is. It is tried only for a window manager known to place windows just where they were
// made, since elsewhere the distance could be a plain move.
bool LearnFromPlace(xcb_connection_t* c, xcb_window_t window, QPoint madeAt) {
    Learnt& known = Knowledge(c);
    if (known.extents || !known.offered.placesOnlyWhereMade) return false;
    const std::optional<QPoint> client = RootPosition(c, window);
    if (!client) return false;
    const QPoint inside = *client - madeAt;
    // Not framed yet: the client is where it was made.
    if (inside.x() <= 0 || inside.y() <= 0) return false;
    // A position shows only the left and top sides; right and bottom are taken to be as wide as
    // the left. Made at (100, 100) and found at (104, 128), the frame is left 4, top 28, right 4,
    // bottom 4.
    known.extents = QMargins(inside.x(), inside.y(), inside.x(), inside.x());
    return true;
}
}  // namespace

bool LearnFrameExtentsFromPlace(QWidget* window, QPoint madeAt) {
    xcb_connection_t* c = Connection();
    return c && LearnFromPlace(c, xcb_window_t(window->winId()), madeAt);
}

// Gives the widget a new native window at `place`, in root pixels. The old one is destroyed first,
// so the geometry set next is used for making a window and not for moving one. The window id
// changes: one kept from before is no longer valid.
void RemakeNative(QWidget* window, QPoint place) {
    if (QWindow* handle = window->windowHandle()) handle->destroy();
    // Qt makes the native window at the window's geometry: the logical place of `place`.
    const QPoint origin = window->screen() ? window->screen()->geometry().topLeft() : QPoint();
    // Only the offset within the screen is scaled, not the screen's corner. With the corner at
    // (1920, 0) and a factor of 2, the place (2120, 100) becomes (1920 + 200 / 2, 0 + 100 / 2) =
    // (2020, 50).
    window->setGeometry(QRect(origin + (place - origin) / window->devicePixelRatioF(), window->size()));
    // Called for its effect: it makes the native window now.
    window->winId();
}

namespace {
// Called once when the probe is withdrawn, whether or not a frame was learnt.
std::function<void()> probeLearnt;
// Where the probe was made, in root pixels; LearnFromPlace measures from it.
QPoint probeMadeAt;
// A window manager that never frames the probe (none runs after all) has it withdrawn after this.
constexpr int kProbeWaitMs = 2000;

// The one end of a probe, reached by its property, by its place or by the timer. The timer is not
// stopped when a probe ends early, so the comparison of ids keeps a late one from touching a later
// probe.
void WithdrawProbe(xcb_connection_t* c, xcb_window_t probe) {
    if (probeInFlight != probe) return;
    LearnFromPlace(c, probe, probeMadeAt);  // a window manager that sets no extents, once it has framed it
    probeInFlight = 0;
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    // The callback is taken out of the shared variable, and the probe forgotten, before it is
    // called; it may therefore start another probe. It runs after a failed attempt too, so it has
    // to look at KnownFrameExtents for the outcome.
    if (auto learnt = std::exchange(probeLearnt, nullptr)) learnt();
}
}  // namespace

// More than a question: if the probe's place already tells the frame, this withdraws the probe and
// runs the waiting callback before it answers.
bool ProbeInFlight() {
    // A window manager that sets no extents has them learnt from the probe's place once it framed it.
    if (xcb_connection_t* c = Connection();
        c && probeInFlight && LearnFromPlace(c, probeInFlight, probeMadeAt))
        WithdrawProbe(c, probeInFlight);
    return probeInFlight != 0;
}

// True means that the event belonged to the probe and needs no other handling, even if nothing was
// learnt from it.
bool ProbeChanged(uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !probeInFlight || window != probeInFlight) return false;
    const auto extents = ReadExtents(c, window);
    if (!extents) return true;  // the window manager is still framing it
    // Zero extents are not recorded, but they end the probe all the same: the window manager has
    // given its answer.
    if (!extents->isNull() && !Knowledge(c).extents) Knowledge(c).extents = extents;
    WithdrawProbe(c, window);
    return true;
}

// Maps a small window with the same hints as the real ones, so that the window manager frames it
// alike and the frame is known before a real window is shown. It does nothing if a probe is under
// way, no window manager runs, the frame is known or the window manager answers a direct request.
// In those cases `learnt` is dropped uncalled.
void ProbeFrameExtents(const desktop::MotifHints& hints, QWidget* cover, std::function<void()> learnt) {
    xcb_connection_t* c = Connection();
    if (!c || probeInFlight || !Offered().windowManager || Knowledge(c).extents ||
        Offered().requestFrameExtents)
        return;
    const auto place = ClientPosition(cover);
    const auto size = NativeSize(cover);
    if (!place || !size) return;
    // Small, inside the cover's corner farthest from the pointer and kept below
    // it: its frame is never seen, and the window manager's input windows
    // around the frame never come under the pointer.
    constexpr uint16_t kSide = 16;
    constexpr int kInset = 64;
    // The places the probe's top left corner may take. Its own side is taken off at the right and
    // bottom, so that it stays the inset away from those edges too.
    const QRect area = QRect(*place, *size).adjusted(kInset, kInset, -kInset - kSide, -kInset - kSide);
    // If the pointer cannot be found it counts as being at the top left, which sends the probe to
    // the bottom right.
    const QPoint pointer = PointerPosition(c).value_or(area.topLeft());
    // A cover at (100, 100) of 800 by 600 gives corners from (164, 164) to (819, 619), with the
    // centre at (491, 391). A pointer at (200, 200) is left of and above it, so the probe goes to
    // (819, 619).
    const int x = pointer.x() < area.center().x() ? area.right() : area.left();
    const int y = pointer.y() < area.center().y() ? area.bottom() : area.top();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    // Its frame extents are heard of as they are set.
    const uint32_t attributes[] = {screen->black_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, int16_t(x), int16_t(y), kSide, kSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, attributes);
    // Never given the keyboard: it takes no input.
    constexpr uint32_t kInputHint = 1;
    const uint32_t wmHints[9] = {kInputHint, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        wmHints);
    // At that place (given as the player's, which window managers keep), fixed
    // in size as every framed window of the program is.
    constexpr uint32_t kUserPosition = 1, kMinSize = 16, kMaxSize = 32;
    uint32_t sizeHints[18] = {kUserPosition | kMinSize | kMaxSize, uint32_t(x), uint32_t(y), kSide, kSide};
    // Words 5 to 8 are the least width and height and the greatest width and height. All being 16,
    // the window cannot be resized.
    sizeHints[5] = sizeHints[6] = sizeHints[7] = sizeHints[8] = kSide;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, sizeHints);
    const xcb_atom_t states[] = {Atom(c, "_NET_WM_STATE_BELOW"), Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Written straight to the property because the probe is not mapped yet; the window manager
    // reads it when it takes the window on.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3,
                        states);
    WriteMotifHints(c, probe, hints);
    xcb_map_window(c, probe);
    xcb_flush(c);
    probeInFlight = probe;
    probeMadeAt = QPoint(x, y);

    probeLearnt = std::move(learnt);
    QTimer::singleShot(kProbeWaitMs, qApp, [probe] {
        if (xcb_connection_t* c = Connection()) WithdrawProbe(c, probe);
    });
}

// Writes the state itself, which is the way for a window not yet mapped; for a mapped one
// KeepOffTaskbar asks the window manager instead. The present atoms are read first and written
// back with the new ones, so other states survive and none is listed twice.
void SetSkipTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms = Values<xcb_atom_t>(GetProperty(c, id, state, XCB_ATOM_ATOM));
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = Atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

// Asks only while the state is missing, so it can be called at each change of the state without
// answering its own effect for ever. One message carries both atoms.
void KeepOffTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const auto id = xcb_window_t(window->winId());
    const std::vector<xcb_atom_t> atoms =
        Values<xcb_atom_t>(GetProperty(c, id, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM));
    const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (std::find(atoms.begin(), atoms.end(), skipTaskbar) != atoms.end()) return;
    constexpr uint32_t kAdd = 1, kFromApplication = 1;
    SendToRoot(c, id, "_NET_WM_STATE",
               {kAdd, skipTaskbar, Atom(c, "_NET_WM_STATE_SKIP_PAGER"), kFromApplication});
}

// Goes two ways: a request for a window manager that still manages the window, and, for a hidden
// window, a change of the property itself. A window that is not shaded is left untouched.
void Unshade(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms = Values<xcb_atom_t>(GetProperty(c, id, state, XCB_ATOM_ATOM));
    const xcb_atom_t shaded = Atom(c, "_NET_WM_STATE_SHADED");
    if (std::find(atoms.begin(), atoms.end(), shaded) == atoms.end()) return;
    // A window manager that keeps a closed shaded window framed (xfwm4: its client was unmapped
    // already, and the close's withdrawal goes unheeded) still manages it and hears the request.
    constexpr uint32_t kRemove = 0, kFromApplication = 1;
    SendToRoot(c, id, "_NET_WM_STATE", {kRemove, shaded, 0, kFromApplication});
    // While the window is visible its state is the window manager's to write, so the request has
    // to do.
    if (window->isVisible()) return;
    // On a hidden window the atom could otherwise remain, and the next showing would start shaded.
    std::erase(atoms, shaded);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

void SetMotifHints(QWidget* window, const desktop::MotifHints& hints) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    WriteMotifHints(c, xcb_window_t(window->winId()), hints);
    xcb_flush(c);
}

// True means the request was sent; whether and where the window moves is up to the window manager.
bool MoveAsPlayer(QWidget* window, QPoint clientPosition) {
    xcb_connection_t* c = Connection();
    if (!c || !Offered().moveResize) return false;
    // The low byte is the gravity: static, so the coordinates mean the client area and not the
    // frame. Bits 8 and 9 say that x and y are given; width and height are not flagged, so their
    // zeros are ignored. The source, 2 for a pager, starts at bit 12. Together that is 10 + 256 +
    // 512 + 8192 = 8970.
    constexpr uint32_t kStaticGravity = 10, kGivenX = 1u << 8, kGivenY = 1u << 9, kFromPager = 2u << 12;
    SendToRoot(c, xcb_window_t(window->winId()), "_NET_MOVERESIZE_WINDOW",
               {kStaticGravity | kGivenX | kGivenY | kFromPager, uint32_t(clientPosition.x()),
                uint32_t(clientPosition.y()), 0, 0});
    return true;
}

// An ordinary configure request, unlike the message of MoveAsPlayer, so it also works where
// _NET_MOVERESIZE_WINDOW is not offered. Only x and y are named, which leaves the size alone.
void PlaceNative(QWidget* window, QPoint clientPosition) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    // A negative coordinate keeps its bits in the cast and is read as signed again by the server,
    // so places left of or above the root's corner are possible.
    const uint32_t values[] = {uint32_t(clientPosition.x()), uint32_t(clientPosition.y())};
    xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

// In the server's pixels, where QWidget::size() is in logical ones; at a scale factor other than 1
// the two differ.
std::optional<QSize> NativeSize(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window->winId())), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return QSize(reply->width, reply->height);
}

// The whole root, across all monitors, taken from the data received at connecting; it costs no
// round trip.
std::optional<QSize> RootSize() {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

// True means the request was sent; the window manager may still decline it. The source is given as
// an application, which is how PagerRequestWatch tells this request from a pager's.
bool Activate(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !Offered().activeWindow) return false;
    constexpr uint32_t kFromApplication = 1;
    SendToRoot(c, xcb_window_t(window->winId()), "_NET_ACTIVE_WINDOW",
               {kFromApplication, XCB_CURRENT_TIME, 0});
    return true;
}

namespace {

// Requests sent to the root window reach every client that selects the root's substructure. The
// watch has a connection of its own: Qt's would take every frame's move for a change of the screens.
// It also hears of every key and pointer button the player presses, wherever the press goes: the
// X server reports raw device events to the root window even while the window manager holds a grab
// (its own key bindings, its frames), which the program's windows never hear of.
class PagerRequestWatch {
public:
    // Takes the connection over and closes it in the destructor. Selecting events here does not
    // disturb what Qt or the window manager selected, as the server keeps a mask for each client.
    PagerRequestWatch(xcb_connection_t* c, std::function<void()> released)
        : c_(c), activeWindow_(Atom(c, "_NET_ACTIVE_WINDOW")), released_(std::move(released)) {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, Root(c_), XCB_CW_EVENT_MASK, &mask);
        WatchPresses();
        xcb_flush(c_);
        // Drains as soon as the socket has something to read, so releases are reported without
        // anyone asking.
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    }
    ~PagerRequestWatch() {
        // The notifier goes first: it watches the descriptor that disconnecting closes.
        notifier_.reset();
        xcb_disconnect(c_);
    }
    // Answers for one window but forgets the requests for all of them, so a second question is
    // about what came since.
    bool Take(xcb_window_t window) {
        Sync();
        const bool asked = std::find(requested_.begin(), requested_.end(), window) != requested_.end();
        requested_.clear();
        return asked;
    }
    // Nothing means that presses cannot be heard here; false means that none came since the last
    // call. Asking resets the mark.
    std::optional<bool> TakePress() {
        if (!inputOpcode_) return std::nullopt;
        Sync();
        return std::exchange(pressed_, false);
    }
    // Unlike TakePress this uses nothing up. It gives nothing both when presses cannot be heard
    // and when none has come yet.
    std::optional<bool> LastPressWasKey() {
        if (!inputOpcode_) return std::nullopt;
        Sync();
        return lastPressKey_;
    }

private:
    // Raw events during another client's grab come from version 2.1 of the input extension on.
    void WatchPresses() {
        // This reply belongs to the connection and must not be freed, unlike the one below.
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(c_, &xcb_input_id);
        if (!input || !input->present) return;
        // The version has to be agreed on before events are selected. The server answers with what
        // it supports, so 2.0 is turned down below while 2.1 and 2.2 pass.
        std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
            xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr), &std::free);
        if (!version || version->major_version < 2 ||
            (version->major_version == 2 && version->minor_version < 1))
            return;
        // The mask's bits must lie directly behind its head, as the request reads them from there;
        // the 1 is the mask's length in four-byte words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        xcb_input_xi_select_events(c_, Root(c_), 1, &mask.head);
        // Set last, so it stays 0 on each early return. Zero thus means that presses are not
        // heard, and it cannot be a real opcode, as those of extensions start at 128.
        inputOpcode_ = input->major_opcode;
    }
    // A round trip: every event the server has sent before now is read.
    void Sync() {
        // The reply itself is of no interest: the server answers in order, so once it is here the
        // earlier events are in the queue for Drain.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        Drain();
    }
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
            constexpr uint32_t kFromPager = 2;
            // The top bit marks an event sent by another client and is masked off: a client
            // message arrives as 161, and 161 & 127 is 33, its plain type. Only requests with
            // source 2 count, which leaves out the program's own from Activate.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && request->type == activeWindow_ &&
                request->format == 32 && request->data.data32[0] == kFromPager)
                requested_.push_back(request->window);
            bool released = false;
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                if (IsPress(event)) {
                    pressed_ = true;
                    lastPressKey_ = reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type ==
                                    XCB_INPUT_RAW_KEY_PRESS;
                }
                released = IsRelease(event);
            }
            std::free(event);
            // Called after the event is freed, but still inside the loop: the callback may ask the
            // watch questions, yet must not end it.
            if (released && released_) released_();
        }
    }
    bool IsRelease(const xcb_generic_event_t* event) const {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // All extensions share the generic event type, and their event numbers overlap, so the
        // opcode has to match before the number means anything.
        return inputOpcode_ && generic->extension == inputOpcode_ &&
               generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE;
    }
    bool IsPress(const xcb_generic_event_t* event) const {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (!inputOpcode_ || generic->extension != inputOpcode_) return false;
        if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) return true;
        // A key held down since before repeats without being pressed again.
        return generic->event_type == XCB_INPUT_RAW_KEY_PRESS &&
               !(reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event)->flags &
                 XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT);
    }

    xcb_connection_t* c_;
    xcb_atom_t activeWindow_;
    uint8_t inputOpcode_ = 0;
    bool pressed_ = false;
    // True for a key, false for a button, empty until the first press.
    std::optional<bool> lastPressKey_;
    std::function<void()> released_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // One entry for each pager's request since the last Take.
    std::vector<xcb_window_t> requested_;
};

std::unique_ptr<PagerRequestWatch> pagerWatch;

}  // namespace

// Does nothing while a watch runs already; the new callback is then dropped and the first one
// stays.
void WatchPagerRequests(std::function<void()> released) {
    if (!Connection() || pagerWatch) return;
    xcb_connection_t* own = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    // xcb_connect never returns null: a failure shows only here, and even a failed connection has
    // to be disconnected to free it.
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return;
    }
    pagerWatch = std::make_unique<PagerRequestWatch>(own, std::move(released));
}

void StopWatchingPagerRequests() { pagerWatch.reset(); }

// Without a watch the answer is false, the same as when no pager asked.
bool TakePagerRequest(QWidget* window) {
    return window && pagerWatch && pagerWatch->Take(xcb_window_t(window->winId()));
}

std::optional<bool> TakePress() { return pagerWatch ? pagerWatch->TakePress() : std::nullopt; }

std::optional<bool> LastPressWasKey() { return pagerWatch ? pagerWatch->LastPressWasKey() : std::nullopt; }

bool PointerButtonDown() {
    xcb_connection_t* c = Connection();
    if (!c) return false;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, Root(c)), nullptr), &std::free);
    // The wheel counts as buttons 4 and 5 in X and is left out, so scrolling is not taken for a
    // held button.
    constexpr uint16_t kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return reply && (reply->mask & kButtons);
}

// The corner of the client area in root pixels, not the frame's; for the frame's corner the left
// and top extents have to be taken off.
std::optional<QPoint> ClientPosition(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), Root(c), 0, 0), nullptr),
        &std::free);
    if (!reply) return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

std::optional<QRect> WorkArea() {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    // Both asked at once: one round trip.
    const auto areasAsked =
        xcb_get_property(c, 0, Root(c), Atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4096);
    const auto currentAsked =
        xcb_get_property(c, 0, Root(c), Atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    const auto areas =
        Values<uint32_t>(PropertyReply(xcb_get_property_reply(c, areasAsked, nullptr), &std::free));
    const auto current =
        Values<uint32_t>(PropertyReply(xcb_get_property_reply(c, currentAsked, nullptr), &std::free));
    const std::size_t desktop = current.empty() ? 0 : current.front();
    // Each desktop has four values. With desktop 1 current at least 4 * (1 + 1) = 8 are needed,
    // and its area starts at index 4; a shorter list gives nothing rather than another desktop's
    // area. A missing current desktop counts as 0.
    if (areas.size() < 4 * (desktop + 1)) return std::nullopt;
    const uint32_t* area = &areas[4 * desktop];
    return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
}

// Zero both when no window is active and when the property cannot be read.
WId ActiveWindow() {
    xcb_connection_t* c = Connection();
    if (!c) return 0;
    const auto values =
        Values<xcb_window_t>(GetProperty(c, Root(c), Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    return values.empty() ? 0 : WId(values.front());
}

// From the bottom to the top, as the property lists them. Empty when the window manager does not
// keep the list.
std::vector<WId> StackingOrder() {
    xcb_connection_t* c = Connection();
    if (!c) return {};
    std::vector<WId> order;
    for (xcb_window_t w :
         Values<xcb_window_t>(GetProperty(c, Root(c), Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)))
        order.push_back(WId(w));
    return order;
}

}  // namespace x11
