/* wm_delete WINDOW: asks an X client to close one of its windows the way a window manager's close box
 * does, with a WM_DELETE_WINDOW message; for displays whose window manager offers no close request
 * (weston's Xwayland) and that take no synthetic input. WINDOW is decimal or 0x-hex; DISPLAY names the
 * server. Exit code 0 once the message is sent, 1 on any failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wm_delete WINDOW\n");
        return 1;
    }
    char* end = NULL;
    const unsigned long window = strtoul(argv[1], &end, 0);
    if (!*argv[1] || *end || window == 0) {
        fprintf(stderr, "wm_delete: '%s' is not a window id\n", argv[1]);
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "wm_delete: cannot open the display\n");
        return 1;
    }
    xcb_client_message_event_t message;
    memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = (xcb_window_t)window;
    message.type = Atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, (xcb_window_t)window, XCB_EVENT_MASK_NO_EVENT,
                                           (const char*)&message));
    const int failed = error != NULL || message.type == XCB_ATOM_NONE;
    if (error) fprintf(stderr, "wm_delete: the server refused the message (error %d)\n", error->error_code);
    free(error);
    xcb_disconnect(connection);
    return failed;
}
