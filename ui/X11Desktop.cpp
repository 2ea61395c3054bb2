/*
 * Exchanges properties and messages with the X server over the xcb connection Qt already holds, so
 * nothing here opens or closes one. Each public call fetches that connection first and gives an
 * empty result, or does nothing, without it. Reads go through one path: a name becomes an atom,
 * the property is fetched in a blocking round trip, and its reply is unpacked into a vector that
 * is empty on failure.
 */
#include "ui/X11Desktop.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace x11 {
namespace {

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Reads without deleting, at most 4096 32-bit units (16 KiB). A property of another type comes
// back with no value bytes.
PropertyReply GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return PropertyReply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr),
        &std::free);
}

// T must be four bytes wide: the length is in bytes, so 16 bytes give 4 values. An absent property
// has format 0 and yields an empty vector.
template <class T>
std::vector<T> Values(const PropertyReply& reply) {
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply.get()));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace

bool Available() { return Connection() != nullptr; }

std::optional<QMargins> RequestFrameExtents(QWidget* window, int timeoutMs) {
    xcb_connection_t* c = Connection();
    if (!c) return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with the substructure masks, because the window manager is the client
    // listening there.
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The property is read at least once, even with a zero timeout, then about every half
    // millisecond.
    do {
        const auto values = Values<uint32_t>(GetProperty(c, id, extents, XCB_ATOM_CARDINAL));
        // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
        // bottom: 4, 5, 28, 6 becomes QMargins(4, 28, 5, 6).
        if (values.size() == 4)
            return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
        QThread::usleep(500);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void SetSkipTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    // The write below replaces the whole list, so states already set are read first and kept.
    std::vector<xcb_atom_t> atoms = Values<xcb_atom_t>(GetProperty(c, id, state, XCB_ATOM_ATOM));
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = Atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());
    // No reply is awaited here, so without the flush the change could stay in the output buffer.
    xcb_flush(c);
}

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
