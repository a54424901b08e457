// The 8-bit L*a*b* form without gamma that the lightness words work in.
#include <opencv2/imgproc.hpp>

#include "imaging/lab_colour.h"
#include "word_document.h"

namespace tarkel::test {
namespace {

// Converts one pixel by running bgrToLab8 on a 1×1 image, so each test can check single colours.
// The input Vec3b is in blue, green, red order.
cv::Vec3b toLab(cv::Vec3b bgr)
{
    cv::Mat in(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2])), out;
    bgrToLab8(in, out);
    return out.at<cv::Vec3b>(0, 0);
}

TEST(LabColour, GreysHaveTheLinearLightnessAndNoColour)
{
    // The expected lightness applies the CIE L* formula to the grey taken as linear light, then
    // scales it to 0..255. For 64: Y = 64/255 ≈ 0.251, L* = 116·∛0.251 − 16 ≈ 57.2, and 57.2·2.55
    // ≈ 146. The a and b channels stay at 128.
    struct Case {
        int grey, lightness;
    } cases[] = {{0, 0}, {64, 146}, {128, 194}, {192, 228}, {255, 255}};
    for (const Case& c : cases) {
        auto g = static_cast<uchar>(c.grey);
        EXPECT_EQ(toLab({g, g, g}), cv::Vec3b(c.lightness, 128, 128)) << c.grey;
    }
}

TEST(LabColour, ChannelsAreBlueGreenRed)
{
    // Each input lists blue, green, red, so {0, 0, 255} is pure red. Index 1 of the result is a
    // and index 2 is b.
    cv::Vec3b red = toLab({0, 0, 255}), blue = toLab({255, 0, 0}), green = toLab({0, 255, 0});
    EXPECT_GT(red[1], 180);   // red: a well above neutral
    EXPECT_LT(blue[2], 60);   // blue: b well below
    EXPECT_LT(green[1], 80);  // green: a below
    // Lightness ranks the three primaries: green above red above blue.
    EXPECT_GT(green[0], red[0]);
    EXPECT_GT(red[0], blue[0]);
}

TEST(LabColour, EveryLightnessOfAGreyComesBackGrey)
{
    cv::Mat lab(1, 256, CV_8UC3), bgr;
    for (int l = 0; l < 256; ++l)
        lab.at<cv::Vec3b>(0, l) = {static_cast<uchar>(l), 128, 128};
    lab8ToBgr(lab, bgr);
    int previous = -1;
    for (int l = 0; l < 256; ++l) {
        cv::Vec3b p = bgr.at<cv::Vec3b>(0, l);
        // ASSERT rather than EXPECT stops the test at the first tinted pixel, because the order
        // check below only means something for greys.
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << l;
        // The grey level may never fall as L rises, so the inverse keeps lightness order across
        // all 256 steps.
        EXPECT_GE(p[0], previous) << l;
        previous = p[0];
    }
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0)[0], 0);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 255)[0], 255);
}

TEST(LabColour, ARoundTripStaysWithinFourLevels)
{
    // Every colour of a coarse cube, through the 8-bit form and back.
    cv::Mat cube(1, 32 * 32 * 32, CV_8UC3), lab, back;
    int i = 0;
    // Blue takes 0 and then 15, 23, …, 255 (b + 7 for every b above 0), so the cube reaches full
    // blue as well as zero. Green and red run 0, 8, …, 248, giving 32·32·32 colours.
    for (int b = 0; b < 256; b += 8)
        for (int g = 0; g < 256; g += 8)
            for (int r = 0; r < 256; r += 8)
                cube.at<cv::Vec3b>(0, i++) = {static_cast<uchar>(b + 7 * (b > 0)), static_cast<uchar>(g),
                                              static_cast<uchar>(r)};
    bgrToLab8(cube, lab);
    lab8ToBgr(lab, back);
    // NORM_INF is the largest absolute difference in any channel of any pixel, so no single
    // channel may move by more than four levels.
    EXPECT_LE(cv::norm(cube, back, cv::NORM_INF), 4);
}

// The one-pass lightness map against its three steps: to L*a*b*, L through the table, back.
void expectSameAsThreeSteps(const cv::Mat& bgr, const cv::Mat& table)
{
    // mapped starts as a copy because mapLabLightness rewrites its image in place, while bgr must
    // stay as it was for the three-step reference.
    cv::Mat lab, lightness, expected, mapped = bgr.clone();
    bgrToLab8(bgr, lab);
    cv::extractChannel(lab, lightness, 0);
    cv::LUT(lightness, table, lightness);
    cv::insertChannel(lightness, lab, 0);
    lab8ToBgr(lab, expected);
    mapLabLightness(mapped, table.ptr<uchar>());
    // A norm of zero demands bit-identical results, not merely close ones.
    EXPECT_EQ(cv::norm(mapped, expected, cv::NORM_INF), 0) << bgr.size();
}

TEST(LabColour, MappingTheLightnessInOnePassEqualsTheThreeSteps)
{
    cv::Mat shift(1, 256, CV_8U), scramble(1, 256, CV_8U);
    for (int k = 0; k < 256; ++k) {
        shift.at<uchar>(k) = cv::saturate_cast<uchar>(k + 37);
        // 97 is odd, so k·97 + 11 modulo 256 is a permutation of 0..255 that sends neighbouring
        // levels far apart. shift instead saturates, sending 219..255 all to 255.
        scramble.at<uchar>(k) = static_cast<uchar>(k * 97 + 11);
    }
    cv::Mat everyColour(4096, 4096, CV_8UC3);
    for (int i = 0; i < 4096 * 4096; ++i)
        everyColour.at<cv::Vec3b>(i / 4096, i % 4096) = {static_cast<uchar>(i), static_cast<uchar>(i >> 8),
                                                         static_cast<uchar>(i >> 16)};
    expectSameAsThreeSteps(everyColour, shift);
    expectSameAsThreeSteps(everyColour, scramble);
    cv::Mat oddWidth(13, 37, CV_8UC3);  // a row that ends in a part block
    // The upper bound of randu is exclusive, so every channel falls in 0..255.
    cv::randu(oddWidth, cv::Scalar::all(0), cv::Scalar::all(256));
    expectSameAsThreeSteps(oddWidth, scramble);
}

}  // namespace
}  // namespace tarkel::test
