#include "graphics/PictureMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallPage = 4096;
// Room for every built-in picture several times over, and for their copies
// enlarged for a screen of twice the density; only what is written is
// backed by memory.
constexpr std::size_t kRegionBytes = std::size_t(96) << 20;
// Each block starts this far past a page boundary. Copies of its rows to
// rows that start a little after them in their page (the images and window
// surfaces Qt paints into start 0 or 16 bytes past a page) would stall on
// false store-to-load dependencies, costing a sixth of every full drawing.
constexpr std::size_t kBlockLead = 64;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

class TPictureRegion {
public:
    TPictureRegion() { Reserve(); }

    unsigned char* Take(std::size_t bytes) {
        const std::size_t offset = RoundUp(top_, kSmallPage) + kBlockLead;
        if (!base_ || offset > kRegionBytes || bytes > kRegionBytes - offset) return nullptr;
        blocks_.push_back({offset, bytes, true});
        top_ = offset + bytes;
        return base_ + offset;
    }

    void GiveBack(unsigned char* pixels) {
        const std::size_t offset = std::size_t(pixels - base_);
        for (TBlock& block : blocks_)
            if (block.offset == offset) block.inUse = false;
        const std::size_t oldTop = top_;
        while (!blocks_.empty() && !blocks_.back().inUse) blocks_.pop_back();
        top_ = blocks_.empty() ? 0 : blocks_.back().offset + blocks_.back().bytes;
        // Freed pages read back as zeros and are backed again at the next write.
        const std::size_t keep = RoundUp(top_, kSmallPage);
        if (oldTop > keep) madvise(base_ + keep, RoundUp(oldTop, kSmallPage) - keep, MADV_DONTNEED);
    }

    std::size_t InUse() const {
        std::size_t bytes = 0;
        for (const TBlock& block : blocks_)
            if (block.inUse) bytes += block.bytes;
        return bytes;
    }

private:
    struct TBlock {
        std::size_t offset;
        std::size_t bytes;
        bool inUse;
    };

    // Reserves address space only, aligned to a huge page so that every
    // 2 MiB of it can be one page.
    void Reserve() {
        const std::size_t span = kRegionBytes + kHugePage;
        void* raw =
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) return;
        auto* start = static_cast<unsigned char*>(raw);
        auto* aligned =
            reinterpret_cast<unsigned char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
        if (aligned > start) munmap(start, std::size_t(aligned - start));
        const std::size_t tail = std::size_t(start + span - (aligned + kRegionBytes));
        if (tail) munmap(aligned + kRegionBytes, tail);
        // Without huge pages (a kernel that has them off) the region still works.
        madvise(aligned, kRegionBytes, MADV_HUGEPAGE);
        base_ = aligned;
    }

    unsigned char* base_ = nullptr;
    std::size_t top_ = 0;
    std::vector<TBlock> blocks_;
};

// Never destroyed: images may outlive every other static object.
TPictureRegion& Region() {
    static TPictureRegion* region = new TPictureRegion;
    return *region;
}

void GiveBackPixels(void* pixels) { Region().GiveBack(static_cast<unsigned char*>(pixels)); }

}  // namespace

QImage NewPictureImage(int width, int height) {
    constexpr QImage::Format kFormat = QImage::Format_RGB32;
    if (width <= 0 || height <= 0) return QImage(width, height, kFormat);
    const std::size_t bytesPerLine = std::size_t(width) * 4;
    unsigned char* pixels = Region().Take(bytesPerLine * std::size_t(height));
    if (!pixels) return QImage(width, height, kFormat);
    QImage image(pixels, width, height, qsizetype(bytesPerLine), kFormat, GiveBackPixels, pixels);
    if (image.isNull()) GiveBackPixels(pixels);
    return image;
}

std::size_t PictureMemoryInUse() { return Region().InUse(); }
