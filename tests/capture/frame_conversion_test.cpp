// The tap's three pixel layouts to grey, upright.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

#include "capture/frame_conversion.h"
#include "capture_fixture.h"

namespace tarkel::test {
namespace {

cv::Mat randomBgr(int width, int height, unsigned seed)
{
    cv::Mat m(height, width, CV_8UC3);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            m.ptr(y)[i] = static_cast<uchar>(random());
    return m;
}

cv::Mat greyOfPacked(const cv::Mat& bgr, int depth)
{
    std::vector<std::uint8_t> packed;
    packFrame(bgr.data, bgr.step, bgr.cols, bgr.rows, depth, packed);
    EXPECT_EQ(packed.size(), static_cast<size_t>(bgr.cols) * bgr.rows * bytesPerPixel(depth));
    cv::Mat grey;
    frameToGrey({packed.data(), bgr.cols, bgr.rows, depth}, grey);
    return grey;
}

// A frame whose last buffer row is white and every other black, written byte by byte in each
// layout: the white row is the top of the picture.
TEST(FrameConversion, TheLastBufferRowIsImageRowZeroInEveryDepth)
{
    struct Case {
        int depth;
        std::vector<std::uint8_t> whitePixel;
        int white;  // 5 bits a channel reach 248
    } cases[] = {{16, {0xFF, 0x7F}, 248}, {24, {255, 255, 255}, 255}, {32, {255, 255, 255, 0}, 255}};
    for (const Case& k : cases) {
        const int width = 320, height = 240, bpp = static_cast<int>(k.whitePixel.size());
        std::vector<std::uint8_t> buffer(static_cast<size_t>(width) * height * bpp, 0);
        for (int x = 0; x < width; ++x)
            std::copy(k.whitePixel.begin(), k.whitePixel.end(), buffer.begin() + ((height - 1) * width + x) * bpp);
        cv::Mat grey;
        frameToGrey({buffer.data(), width, height, k.depth}, grey);
        ASSERT_EQ(grey.size(), cv::Size(width, height));
        ASSERT_EQ(grey.type(), CV_8UC1);
        EXPECT_EQ(cv::countNonZero(grey.row(0) == k.white), width) << k.depth;
        EXPECT_EQ(cv::countNonZero(grey.rowRange(1, height)), 0) << k.depth;
    }
}

TEST(FrameConversion, SixteenBitWordsAreFiveBitsOfBlueGreenAndRed)
{
    // Little-endian words: blue in the low five bits, then green, then red; the top bit ignored.
    struct Case {
        std::uint16_t word;
        int b, g, r;
    } cases[] = {
        {0x001F, 248, 0, 0}, {0x03E0, 0, 248, 0}, {0x7C00, 0, 0, 248}, {0x8000, 0, 0, 0}, {0x2108, 64, 64, 64}};
    for (const Case& k : cases) {
        std::uint8_t bytes[2] = {static_cast<std::uint8_t>(k.word), static_cast<std::uint8_t>(k.word >> 8)};
        cv::Mat grey;
        frameToGrey({bytes, 1, 1, 16}, grey);
        EXPECT_EQ(grey.at<uchar>(0, 0), expectedGrey(k.b, k.g, k.r)) << std::hex << k.word;
    }
}

TEST(FrameConversion, GreyFollowsTheFixedPointWeightsInEveryDepth)
{
    // Odd widths too: 24-bit rows of 3 x width bytes are taken exactly, without padding.
    for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(5, 7), cv::Size(321, 17)}) {
        cv::Mat bgr = randomBgr(size.width, size.height, static_cast<unsigned>(size.area()));
        cv::Mat expected = expectedGreyImage(bgr);
        EXPECT_TRUE(sameImage(greyOfPacked(bgr, 24), expected)) << size;
        EXPECT_TRUE(sameImage(greyOfPacked(bgr, 32), expected)) << size;
        cv::Mat fiveBits = bgr & cv::Scalar(0xF8, 0xF8, 0xF8);
        EXPECT_TRUE(sameImage(greyOfPacked(bgr, 16), expectedGreyImage(fiveBits))) << size;
    }
    // OpenCV's own conversion rounds differently on some colours, never by more than one.
    cv::Mat bgr = randomBgr(256, 256, 7), cvGrey;
    cv::cvtColor(bgr, cvGrey, cv::COLOR_BGR2GRAY);
    EXPECT_LE(cv::norm(greyOfPacked(bgr, 24), cvGrey, cv::NORM_INF), 1);
}

// Every colour of each layout, in rows long enough for the wide loops and their ends, through
// every row loop this processor runs: each grey level is the formula's, whatever the unused byte
// or bit holds.
TEST(FrameConversion, EveryColourOfEveryLayoutGivesTheFormulasGrey)
{
    // 64 x 64 + 35: the widest loop's steps, then one step of the next and three single pixels.
    const int width = 4131;
    for (int depth : {16, 24, 32}) {
        const int bpp = bytesPerPixel(depth);
        const long colours = depth == 16 ? 1L << 16 : 1L << 24;
        const int height = static_cast<int>((colours + width - 1) / width);
        std::vector<std::uint8_t> buffer(static_cast<size_t>(width) * height * bpp);
        for (long i = 0; i < static_cast<long>(width) * height; ++i) {
            const long c = i % colours;
            for (int k = 0; k < bpp; ++k)
                buffer[i * bpp + k] = static_cast<std::uint8_t>(c >> (8 * k));
            if (depth == 32)
                buffer[i * bpp + 3] = static_cast<std::uint8_t>(i * 77);
        }
        cv::Mat expected(height, width, CV_8UC1);
        for (long i = 0; i < static_cast<long>(width) * height; ++i) {
            const std::uint8_t* p = buffer.data() + i * bpp;
            int b = p[0], g = p[1], r = depth == 16 ? 0 : p[2];
            if (depth == 16) {
                const unsigned v = p[0] | p[1] << 8;
                b = (v & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, r = ((v >> 10) & 0x1F) << 3;
            }
            expected.at<uchar>(static_cast<int>(height - 1 - i / width), static_cast<int>(i % width)) = greyOf(b, g, r);
        }
        for (RowLoops loops : rowLoopsHere()) {
            cv::Mat grey;
            frameToGrey({buffer.data(), width, height, depth}, grey, loops);
            EXPECT_EQ(cv::countNonZero(grey != expected), 0) << depth << " bits, row loops " << static_cast<int>(loops);
        }
    }
}

TEST(FrameConversion, FrameSizesOutsideTheRasterLimitsAreRefused)
{
    struct Case {
        int width, height;
        bool usable;
    } cases[] = {{320, 240, true}, {1, 1, true},   {16384, 16384, true},  {0, 240, false},
                 {320, 0, false},  {-4, 3, false}, {70000, 70000, false}, {16385, 16384, false}};
    for (const Case& k : cases)
        EXPECT_EQ(frameSizeProblem(k.width, k.height).empty(), k.usable) << k.width << " x " << k.height;
}

}  // namespace
}  // namespace tarkel::test
