// The built-in pictures must be exactly what the picture decoder and the
// placement rule expect: baseline 4:2:0 JFIF or plain 24-bit bottom-up BMP,
// at their exact pixel sizes.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Returns false only if the file can't be opened. An empty file gives true with no bytes, and the
// format checks then report it.
bool ReadFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// JPEG stores its numbers high byte first: 04 00 gives 1024. The caller makes sure that at + 1
// lies inside the data.
uint32_t Be16(const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }

// BMP stores its numbers low byte first, so the loop starts at the highest byte and shifts down:
// C3 0E 00 00 gives 0x0EC3, which is 3779.
uint32_t Le(const Bytes& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// What the markers of a JPEG stream say about its coding.
struct JpegLayout {
    std::string error;  // set when the stream could not be walked
    // Stays at -1 when no JFIF segment is met, so the version check fails instead of passing on a
    // default.
    int jfifMajor = -1, jfifMinor = -1;
    bool baseline = false;
    int precision = 0, width = 0, height = 0;
    std::vector<int> sampling;                 // H << 4 | V for each component
    std::set<int> quantTables, huffmanTables;  // ids; Huffman as class << 4 | id
    int restartInterval = 0, scans = 0, restartMarkers = 0, otherFrames = 0;
    bool endsWithEoi = false;
};

// One segment may define several tables, each an id byte followed by 64 values of one byte or, if
// the high four bits are set, of two bytes. A table defined again under the same id counts once,
// because the ids go into a set.
void ReadDqt(const Bytes& b, size_t at, size_t end, JpegLayout& layout) {
    while (at < end) {
        const int precisionAndId = b[at];
        layout.quantTables.insert(precisionAndId & 0x0f);
        at += 1 + ((precisionAndId >> 4) ? 128 : 64);
    }
}

// Each table is an id byte, 16 counts of codes by length, then one byte per code. The counts must
// be summed to find the next table: 12 codes make a table of 17 + 12 = 29 bytes.
void ReadDht(const Bytes& b, size_t at, size_t end, JpegLayout& layout) {
    while (at + 17 <= end) {
        layout.huffmanTables.insert(b[at]);
        size_t symbols = 0;
        for (int i = 1; i <= 16; ++i) symbols += b[at + i];
        at += 17 + symbols;
    }
}

// Height comes before width in a frame header. Three bytes follow for each component, and the
// middle one holds the sampling factors, hence the + 1 below.
void ReadSof(const Bytes& b, size_t at, JpegLayout& layout) {
    layout.precision = b[at];
    layout.height = int(Be16(b, at + 1));
    layout.width = int(Be16(b, at + 3));
    const int components = b[at + 5];
    for (int i = 0; i < components; ++i) layout.sampling.push_back(b[at + 6 + 3 * i + 1]);
}

// Skips entropy-coded data after a scan header; returns the offset of the
// next marker and counts restart markers met on the way.
size_t SkipScan(const Bytes& b, size_t at, JpegLayout& layout) {
    while (at + 1 < b.size()) {
        // Inside a scan, FF 00 stands for a data byte FF, and FF FF is fill before a marker, so
        // neither ends the scan.
        if (b[at] == 0xff && b[at + 1] != 0x00 && b[at + 1] != 0xff) {
            // Restart markers D0 to D7 belong to the scan, so the walk counts them and goes on.
            if (b[at + 1] >= 0xd0 && b[at + 1] <= 0xd7) {
                ++layout.restartMarkers;
                at += 2;
                continue;
            }
            return at;
        }
        ++at;
    }
    // With no marker left, this offset ends the caller's loop, which then reports "no EOI".
    return b.size();
}

// Walks the stream from marker to marker without decoding pixels. Facts gathered before an error
// stay in the layout, but are incomplete, so callers look at the error first.
JpegLayout ParseJpeg(const Bytes& b) {
    JpegLayout layout;
    if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) {
        layout.error = "no SOI";
        return layout;
    }
    size_t at = 2;
    while (at + 2 <= b.size()) {
        if (b[at] != 0xff) {
            layout.error = "marker expected at " + std::to_string(at);
            return layout;
        }
        const int marker = b[at + 1];
        // The end marker carries no length, so it must be handled before one is read. Bytes after
        // it leave endsWithEoi false without setting an error.
        if (marker == 0xd9) {
            layout.endsWithEoi = at + 2 == b.size();
            return layout;
        }
        if (at + 4 > b.size()) break;
        // The stored length counts its own two bytes but not the marker. A segment at offset 2
        // with length 16 has its body at 6 and ends at 20.
        const size_t length = Be16(b, at + 2), body = at + 4, end = at + 2 + length;
        if (end > b.size()) {
            layout.error = "segment runs past the end";
            return layout;
        }
        // The explicit length 5 keeps the closing zero byte in the comparison; a plain literal
        // would stop before it.
        if (marker == 0xe0 && length >= 16 &&
            std::string(b.begin() + body, b.begin() + body + 5) == std::string("JFIF\0", 5)) {
            layout.jfifMajor = b[body + 5];
            layout.jfifMinor = b[body + 6];
        } else if (marker == 0xdb) {
            ReadDqt(b, body, end, layout);
        } else if (marker == 0xc4) {
            ReadDht(b, body, end, layout);
        } else if (marker == 0xc0) {
            layout.baseline = true;
            ReadSof(b, body, layout);
        } else if (marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            ++layout.otherFrames;
            ReadSof(b, body, layout);
        } else if (marker == 0xdd) {
            layout.restartInterval = int(Be16(b, body));
        }
        at = end;
        // The length of a scan segment covers its header only. The coded data behind it has no
        // length and must be searched for the next marker.
        if (marker == 0xda) {
            ++layout.scans;
            at = SkipScan(b, at, layout);
        }
    }
    layout.error = "no EOI";
    return layout;
}

// The manager must stay the first member: libjpeg hands back a pointer to it, which the error
// handler casts to the whole struct to reach the jump buffer.
struct DecodeError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes the whole picture with libjpeg; returns false on a fatal error.
bool DecodesCompletely(const Bytes& b, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    DecodeError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    // libjpeg's default handler ends the process, which would take the whole test run with it. The
    // handler must not return, so it jumps back to the setjmp below.
    error.manager.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
    };
    error.manager.emit_message = [](j_common_ptr, int) {};
    // Set before the first libjpeg call that can fail. As cinfo starts zeroed, destroying it also
    // works when creation itself did not finish.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, b.data(), static_cast<unsigned long>(b.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output colour space, so this choice has to come after it
    // and before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(size_t(cinfo.output_width) * cinfo.output_components);
    // libjpeg advances output_scanline itself. Every row has to be read, because finishing early
    // is a fatal error.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Every way a stream can break the rules, as one list of messages.
std::vector<std::string> JpegFaults(const Bytes& bytes, int width, int height) {
    std::vector<std::string> faults;
    const JpegLayout l = ParseJpeg(bytes);
    // After a broken walk the other fields mean little, so the walk's error is the only message.
    if (!l.error.empty()) return {l.error};
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) faults.push_back(what);
    };
    expect(l.jfifMajor == 1 && l.jfifMinor == 1, "not JFIF 1.01");
    expect(l.baseline && l.otherFrames == 0 && l.precision == 8, "not baseline 8-bit");
    expect(l.width == width && l.height == height,
           "size " + std::to_string(l.width) + "x" + std::to_string(l.height));
    // 0x22 is luminance sampled 2 by 2; the two 0x11 are chroma at half the resolution both ways.
    expect(l.sampling == std::vector<int>{0x22, 0x11, 0x11}, "not three components at 4:2:0");
    expect(l.quantTables.size() == 2, std::to_string(l.quantTables.size()) + " quantisation tables");
    // Two DC tables (class 0) and two AC tables (class 1), each with ids 0 and 1.
    expect(l.huffmanTables == std::set<int>{0x00, 0x01, 0x10, 0x11}, "not four Huffman tables");
    expect(l.restartInterval == 0 && l.restartMarkers == 0, "restart interval");
    expect(l.scans == 1, std::to_string(l.scans) + " scans");
    expect(l.endsWithEoi, "no EOI at the end");
    return faults;
}

std::vector<std::string> BmpFaults(const Bytes& b, int width, int height) {
    // The checks below read header fields up to byte 53, so a shorter file has to leave here.
    if (b.size() < 54) return {"shorter than its headers"};
    std::vector<std::string> faults;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) faults.push_back(what);
    };
    // Rows are padded to a multiple of four bytes: 441 pixels take 1323 bytes and a stride of
    // 1324, while 640 pixels take 1920 and need no padding.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    expect(b[0] == 'B' && b[1] == 'M', "no BM");
    expect(Le(b, 2, 4) == b.size() && b.size() == 54 + stride * size_t(height), "file size");
    expect(Le(b, 6, 4) == 0, "reserved fields");
    expect(Le(b, 10, 4) == 54, "pixel offset");
    expect(Le(b, 14, 4) == 40, "info header size");
    // Read as signed, because a negative height is how a BMP marks rows stored from the top down.
    expect(int32_t(Le(b, 18, 4)) == width && int32_t(Le(b, 22, 4)) == height, "size or top-down rows");
    expect(Le(b, 26, 2) == 1 && Le(b, 28, 2) == 24, "planes or bit count");
    expect(Le(b, 30, 4) == 0, "compressed");
    // 3779 pixels per metre is 96 per inch, rounded down.
    expect(Le(b, 38, 4) == 3779 && Le(b, 42, 4) == 3779, "pixels per metre");
    expect(Le(b, 46, 4) == 0 && Le(b, 50, 4) == 0, "colour table");
    // Runs only if all checks so far passed, as the file size check is what keeps these offsets
    // inside the data. The first bad byte also stops the outer loop, so one message is reported at
    // most.
    for (size_t row = 0; faults.empty() && row < size_t(height); ++row)
        for (size_t i = size_t(width) * 3; i < stride; ++i)
            if (b[54 + row * stride + i] != 0) {
                faults.push_back("row padding not zero");
                break;
            }
    return faults;
}

struct Asset {
    const char* file;
    bool jpeg;
    int width, height;
};

const Asset kAssets[] = {
    {"main_menu.jpg", true, 1024, 768},        {"scenario.jpg", true, 1024, 768},
    {"controls.jpg", true, 1000, 660},         {"jetpack_craft.bmp", false, 441, 210},
    {"kovrajet_craft.bmp", false, 441, 210},   {"jetpack_cockpit.jpg", true, 641, 480},
    {"kovrajet_cockpit.bmp", false, 640, 480},
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a parameter
// instead of its raw bytes.
void PrintTo(const Asset& asset, std::ostream* os) { *os << asset.file; }

class AssetFormatTest : public testing::TestWithParam<Asset> {};

TEST_P(AssetFormatTest, HasItsStoredFormatAndSize) {
    const Asset& asset = GetParam();
    Bytes bytes;
    // The pictures are committed: one missing is a broken checkout, not a case to leave out.
    ASSERT_TRUE(ReadFile(std::string(KOVRA_SOURCE_DIR) + "/assets/" + asset.file, bytes))
        << "assets/" << asset.file << " is missing (build/kovra-artgen assets makes it)";
    if (asset.jpeg) {
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // every fault.
        EXPECT_EQ(JpegFaults(bytes, asset.width, asset.height), std::vector<std::string>{});
        int width = 0, height = 0;
        // The marker walk never looks at the coded pixels, so a full decode checks them
        // separately.
        ASSERT_TRUE(DecodesCompletely(bytes, width, height));
        EXPECT_EQ(width, asset.width);
        EXPECT_EQ(height, asset.height);
    } else {
        EXPECT_EQ(BmpFaults(bytes, asset.width, asset.height), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInPictures, AssetFormatTest, testing::ValuesIn(kAssets),
                         [](const testing::TestParamInfo<Asset>& info) {
                             std::string name = info.param.file;
                             // Test names may hold only letters, digits and underscores, so
                             // main_menu.jpg becomes main_menu_jpg.
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// The checker itself must tell a wrongly coded stream from a right one.
struct EncoderSettings {
    const char* name;
    bool progressive;
    // Counted in rows of coding blocks, not pixel rows; 0 writes no restart markers.
    int restartRows;
    int chromaH;  // horizontal sampling factor of luminance
    int width;
    const char* fault;  // the fault expected, or nullptr
};

Bytes Encode(const EncoderSettings& s) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = 24;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // The defaults give luminance 2 by 2, so this must follow them. A value of 1 changes only the
    // horizontal factor, and the sampling byte becomes 0x12 instead of 0x22.
    cinfo.comp_info[0].h_samp_factor = s.chromaH;
    cinfo.restart_in_rows = s.restartRows;
    if (s.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(s.width) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE(i * 7);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The library allocates the buffer and sets its final address and size on finishing, so the
    // copy comes after that, and the caller frees the buffer.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

TEST(AssetFormatCheckTest, FindsEachKindOfWrongCoding) {
    const EncoderSettings cases[] = {
        {"right", false, 0, 2, 40, nullptr},
        {"progressive", true, 0, 2, 40, "not baseline 8-bit"},
        {"restarts", false, 1, 2, 40, "restart interval"},
        {"4:4:4", false, 0, 1, 40, "not three components at 4:2:0"},
        {"wrong width", false, 0, 2, 41, "size 41x24"},
    };
    for (const EncoderSettings& c : cases) {
        // Every case is checked against 40 by 24, so a picture encoded 41 wide yields "size
        // 41x24".
        const std::vector<std::string> faults = JpegFaults(Encode(c), 40, 24);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.name << ": " << (faults.empty() ? "" : faults[0]);
        } else {
            // Other faults may come along, as a progressive stream also has several scans, so only
            // the presence of the expected one is tested.
            EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << c.name;
        }
    }
}

TEST(AssetFormatCheckTest, FindsWrongBmpHeaders) {
    const int width = 3, height = 2;  // rows of 9 bytes padded to 12
    Bytes good(54 + 12 * height, 0);
    struct Field {
        size_t at;
        uint32_t value;
        int bytes;
    };
    // Fields not listed stay zero, which is what the checks want for the reserved fields,
    // compression and colour table.
    const Field fields[] = {{2, uint32_t(good.size()), 4},
                            {10, 54, 4},
                            {14, 40, 4},
                            {18, width, 4},
                            {22, height, 4},
                            {26, 1, 2},
                            {28, 24, 2},
                            {38, 3779, 4},
                            {42, 3779, 4}};
    good[0] = 'B';
    good[1] = 'M';
    for (const Field& f : fields)
        for (int i = 0; i < f.bytes; ++i) good[f.at + i] = (f.value >> (8 * i)) & 0xff;
    EXPECT_TRUE(BmpFaults(good, width, height).empty());

    struct Broken {
        size_t at;
        unsigned char value;
        const char* fault;
    };
    // Pixel data starts at 54 and the first row uses bytes 0 to 8 of its 12, so byte 10 lies in
    // the padding.
    const Broken cases[] = {
        {22, 0xfe, "size or top-down rows"},  // with the bytes after it: height -2, rows top-down
        {28, 32, "planes or bit count"},      {30, 1, "compressed"},
        {38, 0x13, "pixels per metre"},       {46, 16, "colour table"},
        {54 + 10, 1, "row padding not zero"},
    };
    for (const Broken& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        // A height of -2 is FE FF FF FF, so the three higher bytes have to change too.
        if (c.at == 22) bad[23] = bad[24] = bad[25] = 0xff;
        const std::vector<std::string> faults = BmpFaults(bad, width, height);
        EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << c.fault;
    }
}

}  // namespace
