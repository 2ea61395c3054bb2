// Pixel memory for decoded pictures: blocks handed out in order, reused once
// everything after them is back, and ordinary images when the region is full.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "graphics/PictureMemory.h"

namespace {

const uchar* Pixels(const QImage& image) { return image.constBits(); }

TEST(PictureMemoryTest, GivesWritable32BitImagesOfTheSizeAsked) {
    QImage image = NewPictureImage(37, 5);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(37, 5));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.bytesPerLine(), 37 * 4);
    image.fill(qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(36, 4), qRgb(10, 20, 30));
    EXPECT_EQ(reinterpret_cast<quintptr>(Pixels(image)) % 64, 0u);
}

TEST(PictureMemoryTest, BlocksAreReusedOnlyWhenEverythingAfterThemIsBack) {
    const std::size_t before = PictureMemoryInUse();
    std::optional<QImage> first = NewPictureImage(100, 100);
    std::optional<QImage> second = NewPictureImage(100, 100);
    ASSERT_NE(Pixels(*first), Pixels(*second));
    EXPECT_EQ(PictureMemoryInUse(), before + 2 * 100 * 100 * 4);

    // The last block comes back: the next picture takes its place.
    const uchar* secondPixels = Pixels(*second);
    second.reset();
    second = NewPictureImage(100, 100);
    EXPECT_EQ(Pixels(*second), secondPixels);

    // A block in the middle comes back: it stays unused while a later one lives.
    const uchar* firstPixels = Pixels(*first);
    first.reset();
    EXPECT_EQ(PictureMemoryInUse(), before + 100 * 100 * 4);
    std::optional<QImage> third = NewPictureImage(10, 10);
    EXPECT_GT(Pixels(*third), Pixels(*second));

    third.reset();
    second.reset();
    EXPECT_EQ(PictureMemoryInUse(), before);
    const QImage again = NewPictureImage(100, 100);
    EXPECT_EQ(Pixels(again), firstPixels) << "everything after it back: its space is handed out again";
}

// Whether the memory page holding `address` is resident.
bool Resident(const uchar* address) {
    const auto pageSize = std::size_t(sysconf(_SC_PAGESIZE));
    auto* page = reinterpret_cast<void*>(reinterpret_cast<quintptr>(address) / pageSize * pageSize);
    unsigned char state = 0;
    return mincore(page, pageSize, &state) == 0 && (state & 1);
}

TEST(PictureMemoryTest, MemoryGivenBackReturnsToTheSystem) {
    std::optional<QImage> picture = NewPictureImage(1024, 768);
    picture->fill(Qt::white);
    const uchar* middle = Pixels(*picture) + picture->sizeInBytes() / 2;
    ASSERT_TRUE(Resident(middle));
    picture.reset();
    EXPECT_FALSE(Resident(middle));
}

TEST(PictureMemoryTest, ACopyThatIsChangedGetsPixelsOfItsOwnAndOutlivesTheOriginal) {
    std::optional<QImage> original = NewPictureImage(8, 8);
    original->fill(Qt::black);
    QImage copy = *original;
    copy.setPixel(0, 0, qRgb(255, 0, 0));
    EXPECT_EQ(original->pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_NE(Pixels(copy), Pixels(*original));

    QImage shared = *original;
    original.reset();
    EXPECT_EQ(shared.pixel(7, 7), qRgb(0, 0, 0)) << "the block lives while a copy shares it";
}

// Fills what is left of the region with ever smaller pictures, down to one
// pixel, so that its last page is in use; nothing is written to them.
std::vector<QImage> FillTheRegion() {
    // Far more blocks than a region of some MiB holds at these sizes: a region
    // that never fills ends the loop too.
    constexpr std::size_t kMostBlocks = 4096;
    std::vector<QImage> blocks;
    for (int pixels = 1 << 18; pixels > 0 && blocks.size() < kMostBlocks;) {
        const std::size_t before = PictureMemoryInUse();
        QImage block = NewPictureImage(pixels, 1);
        if (PictureMemoryInUse() == before)
            pixels /= 2;
        else
            blocks.push_back(std::move(block));
    }
    return blocks;
}

TEST(PictureMemoryTest, AFullRegionGivesOrdinaryImagesEvenForOnePixel) {
    const std::size_t before = PictureMemoryInUse();
    std::vector<QImage> blocks = FillTheRegion();
    ASSERT_GT(PictureMemoryInUse(), before);
    ASSERT_LT(blocks.size(), 4096u) << "the region never filled";
    QImage last = NewPictureImage(1, 1);
    ASSERT_FALSE(last.isNull());
    last.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(last.pixel(0, 0), qRgb(1, 2, 3));
    blocks.clear();
    EXPECT_EQ(PictureMemoryInUse(), before);
}

TEST(PictureMemoryTest, WhatDoesNotFitIsAnOrdinaryImage) {
    const std::size_t before = PictureMemoryInUse();
    // 8192 x 4096 x 4 bytes = 128 MiB, more than the region holds.
    const QImage big = NewPictureImage(8192, 4096);
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSize(8192, 4096));
    EXPECT_EQ(PictureMemoryInUse(), before);
    EXPECT_TRUE(NewPictureImage(0, 5).isNull());
}

}  // namespace
