// bench_decode FILE: decodes one JPEG file once through the program's own
// decoding path, as a process of its own, like `djpeg -dct float` does. The
// runner takes the process's CPU time; a run on a tiny picture gives the part
// that is process start and end, which it subtracts, for djpeg alike.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "graphics/Exception.h"
#include "graphics/JpegDecoder.h"

namespace {

// The whole file in one read: the program finds its pictures' bytes in place,
// so reading them must cost no more here than djpeg's own reading does.
std::vector<unsigned char> ReadWhole(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::FILE* file = error ? nullptr : std::fopen(path, "rb");
    if (!file) return {};
    std::vector<unsigned char> bytes(size);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size()) return {};
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_decode FILE\n");
        return 2;
    }
    const std::vector<unsigned char> bytes = ReadWhole(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "bench_decode: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const QImage image = DecodeJpeg(bytes.data(), bytes.size(), 24);  // a deep screen, as in the runs
        std::printf("decoded %dx%d\n", image.width(), image.height());
    } catch (const Exception& error) {
        std::fprintf(stderr, "bench_decode: %s\n", error.Message().c_str());
        return 1;
    }
    return 0;
}
