// bench_decode FILE: decodes one JPEG file once through the program's own
// decoding path, as a process of its own, like `djpeg -dct float` does. The
// runner takes the process's CPU time; a run on a tiny picture gives the part
// that is process start and end, which it subtracts, for djpeg alike.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ui/Exception.h"
#include "ui/JpegDecoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_decode FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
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
