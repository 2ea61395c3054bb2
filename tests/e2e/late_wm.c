/* late_wm LATE_MS: a window manager that takes a window in only a while after it has mapped it, as
 * weston 10's X window manager does when its compositor takes the window's surface in late: it maps
 * each window at 32,32 and, for LATE_MS after the map, answers a request to move or resize it with a
 * ConfigureNotify of where it is (as the ICCCM lets a window manager refuse); later requests are
 * carried out. No frames, no focus, no EWMH. Prints "ready" once it manages the screen of DISPLAY,
 * and each refusal on stderr; runs until killed. Exit code 1 when another window manager runs or the display is gone. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

enum { kMaxWindows = 64, kMapX = 32, kMapY = 32 };

static struct {
    xcb_window_t window;
    long long mappedAtMs;
} mapped[kMaxWindows];
static int mappedCount;

static long long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static long long MappedAt(xcb_window_t window) {
    for (int i = 0; i < mappedCount; ++i)
        if (mapped[i].window == window) return mapped[i].mappedAtMs;
    return -1;
}

static void NoteMapped(xcb_window_t window) {
    for (int i = 0; i < mappedCount; ++i)
        if (mapped[i].window == window) {
            mapped[i].mappedAtMs = NowMs();
            return;
        }
    if (mappedCount < kMaxWindows) mapped[mappedCount++] = (typeof(mapped[0])){window, NowMs()};
}

static void MapAtCorner(xcb_connection_t* c, xcb_window_t window) {
    const uint32_t place[] = {kMapX, kMapY};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_map_window(c, window);
    NoteMapped(window);
}

/* Tells the client where its window is, unchanged: the refusal of its request. */
static void Refuse(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    xcb_translate_coordinates_reply_t* onRoot =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), NULL);
    if (geometry && onRoot) {
        xcb_configure_notify_event_t notify;
        memset(&notify, 0, sizeof notify);
        notify.response_type = XCB_CONFIGURE_NOTIFY;
        notify.event = window;
        notify.window = window;
        notify.x = onRoot->dst_x;
        notify.y = onRoot->dst_y;
        notify.width = geometry->width;
        notify.height = geometry->height;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, (const char*)&notify);
    }
    free(geometry);
    free(onRoot);
}

static void CarryOut(xcb_connection_t* c, const xcb_configure_request_event_t* request) {
    static const uint16_t kFields[] = {XCB_CONFIG_WINDOW_X,     XCB_CONFIG_WINDOW_Y,
                                       XCB_CONFIG_WINDOW_WIDTH, XCB_CONFIG_WINDOW_HEIGHT,
                                       XCB_CONFIG_WINDOW_BORDER_WIDTH, XCB_CONFIG_WINDOW_SIBLING,
                                       XCB_CONFIG_WINDOW_STACK_MODE};
    const uint32_t given[] = {(uint32_t)request->x,     (uint32_t)request->y,
                              request->width,           request->height,
                              request->border_width,    request->sibling,
                              request->stack_mode};
    uint32_t values[7];
    int count = 0;
    for (int i = 0; i < 7; ++i)
        if (request->value_mask & kFields[i]) values[count++] = given[i];
    xcb_configure_window(c, request->window, request->value_mask, values);
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long lateMs = argc == 2 ? strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || !*argv[1] || *end || lateMs < 0) {
        fprintf(stderr, "usage: late_wm LATE_MS\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "late_wm: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    if (refused) {
        fprintf(stderr, "late_wm: another window manager runs\n");
        free(refused);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                MapAtCorner(c, ((xcb_map_request_event_t*)event)->window);
                break;
            case XCB_CONFIGURE_REQUEST: {
                const xcb_configure_request_event_t* request = (xcb_configure_request_event_t*)event;
                const long long at = MappedAt(request->window);
                if (at >= 0 && NowMs() - at < lateMs) {
                    fprintf(stderr, "late_wm: refused a request of 0x%x\n", request->window);
                    Refuse(c, request->window, root);
                } else
                    CarryOut(c, request);
                break;
            }
            default:
                break;
        }
        free(event);
        xcb_flush(c);
    }
    return 1;
}
