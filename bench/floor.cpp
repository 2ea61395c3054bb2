// bench_floor: the physical floor of showing the main menu. Plain xcb, no
// toolkit: one frameless 1024x753 window (times QT_SCALE_FACTOR, a whole
// factor, as the other programs read it) centred on the screen, the JPEG built
// into the program decoded with libjpeg-turbo straight into a MIT-SHM segment
// in the screen's format while the window manager maps the window (enlarged by
// pixel doubling at a factor above 1), and put up once at its first Expose.
// Reports the same keys as the start-up programs (BenchProbe.h) and is idle
// right after its frame.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "bench/Probe.h"

// The picture, built in as the program's own are.
asm(".section .rodata\n"
    ".global kFloorJpeg\n.global kFloorJpegEnd\n"
    "kFloorJpeg:\n.incbin \"" KOVRA_FLOOR_JPEG
    "\"\nkFloorJpegEnd:\n"
    ".previous\n");
extern "C" const unsigned char kFloorJpeg[];
extern "C" const unsigned char kFloorJpegEnd[];

namespace {

constexpr int kWidth = 1024, kHeight = 753;

struct Shm {
    uint8_t* pixels = nullptr;
    xcb_shm_seg_t segment = 0;
    std::size_t bytes = 0;
};

Shm AttachShm(xcb_connection_t* connection, std::size_t bytes) {
    Shm shm;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        std::perror("bench_floor: shmget");
        return shm;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        std::perror("bench_floor: shmat");
        return shm;
    }
    shm.pixels = static_cast<uint8_t*>(address);
    shm.segment = xcb_generate_id(connection);
    shm.bytes = bytes;
    xcb_shm_attach(connection, shm.segment, uint32_t(id), 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides have detached
    return shm;
}

// Decodes the rows the window shows (the picture is 768 high, the window 753)
// into the segment, each `scale` times as wide and as many.
void Decode(uint8_t* pixels, int scale) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, kFloorJpeg, static_cast<unsigned long>(kFloorJpegEnd - kFloorJpeg));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(kWidth) * 4 * std::size_t(scale);
    while (cinfo.output_scanline < std::min<JDIMENSION>(cinfo.output_height, kHeight)) {
        uint8_t* row = pixels + std::size_t(cinfo.output_scanline) * std::size_t(scale) * stride;
        JSAMPROW target = row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (scale == 1) continue;
        const auto* source = reinterpret_cast<const uint32_t*>(row);
        static thread_local uint32_t line[kWidth];
        std::memcpy(line, source, sizeof line);
        auto* wide = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < kWidth; ++x)
            for (int copy = 0; copy < scale; ++copy) wide[x * scale + copy] = line[x];
        for (int copy = 1; copy < scale; ++copy) std::memcpy(row + copy * stride, row, stride);
    }
    jpeg_destroy_decompress(&cinfo);  // the rows below the window are never decoded
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Frameless as Qt asks for it (_MOTIF_WM_HINTS without decorations), with its pid.
void Describe(xcb_connection_t* connection, xcb_window_t window) {
    const uint32_t motif[] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hints, hints, 32, 5, motif);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char name[] = "bench_floor";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
}

}  // namespace

int main() {
    bench::ProcessStartNs();
    bench::Mark("t_main_us");
    const char* factorText = std::getenv("QT_SCALE_FACTOR");
    const int scale = factorText ? std::max(1, std::atoi(factorText)) : 1;
    const int width = kWidth * scale, height = kHeight * scale;

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    bench::Mark("t_qt_us");

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      int16_t((screen->width_in_pixels - width) / 2),
                      int16_t((screen->height_in_pixels - height) / 2), uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    Describe(connection, window);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    bench::Mark("t_built_us");
    xcb_map_window(connection, window);
    xcb_flush(connection);
    bench::Mark("t_shown_us");

    const Shm shm = AttachShm(connection, std::size_t(width) * std::size_t(height) * 4);
    if (!shm.pixels) return 1;
    Decode(shm.pixels, scale);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool exposed = (event->response_type & 0x7f) == XCB_EXPOSE;
        std::free(event);
        if (exposed) break;
    }
    bench::Mark("t_paint_us");
    xcb_shm_put_image(connection, window, gc, uint16_t(width), uint16_t(height), 0, 0, uint16_t(width),
                      uint16_t(height), 0, 0, screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shm.segment,
                      0);
    xcb_flush(connection);
    bench::Mark("t_flushed_us");
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    bench::Mark("first_frame_us");
    bench::Report("decoded_startup_bytes", (long long)shm.bytes);
    bench::Report("surface_bytes", 0);  // the picture is its surface
    bench::ReportMemory();
    bench::ReportIdle();
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
}
