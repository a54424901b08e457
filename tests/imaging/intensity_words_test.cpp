// The intensity and colour words: exact grey values from their tables, the lightness-only rule
// on colour rasters, the mask, grey conversion and the scale-and-shift.
#include <opencv2/imgproc.hpp>

#include <set>

#include "imaging/lab_colour.h"
#include "word_document.h"

namespace tarkel::test {
namespace {

TEST(LightnessWords, MapGreyValuesThroughTheirTables)
{
    struct Case {
        const char* line;
        // The ramp's column is read as the pixel whose input grey was in. _bright adds its
        // argument minus 127, so 137 adds 10 and 1 subtracts 126. _poster 4 uses a step of
        // round(255 / 4) = 64. _hat turns every grey below its level white.
        int in, out;
    } cases[] = {
        {"137 _bright", 0, 10},
        {"137 _bright", 250, 255},
        {"1 _bright", 126, 0},
        {"1 _bright", 200, 74},
        {"2147483647 _bright", 0, 255},
        {"-2147483648 _bright", 255, 0},
        {"255 _contrs", 100, 150},
        {"255 _contrs", 200, 255},
        {"255 _contrs", 0, 0},
        {"1 _contrs", 100, 51},
        {"128 _contrs", 128, 128},  // 128.5: halves go to even
        {"129 _contrs", 64, 64},
        {"129 _contrs", 192, 194},
        {"-1000 _contrs", 200, 0},
        {"2147483647 _contrs", 1, 255},
        {"2147483647 _contrs", 0, 0},
        {"4 _poster", 0, 0},
        {"4 _poster", 63, 0},
        {"4 _poster", 64, 64},
        {"4 _poster", 127, 64},
        {"4 _poster", 128, 128},
        {"4 _poster", 191, 128},
        {"4 _poster", 192, 192},
        {"4 _poster", 200, 192},
        {"4 _poster", 255, 192},
        {"100 _hat", 99, 255},
        {"100 _hat", 100, 100},
        {"100 _hat", 0, 255},
        {"100 _hat", 255, 255},
        {"1 _hat", 0, 255},
        {"1 _hat", 1, 1},
        {"256 _hat", 255, 255},
        {"2147483647 _hat", 254, 255},
    };
    for (const Case& c : cases) {
        WordDocument d(greyRamp());
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.depth(), 1) << c.line;
        EXPECT_EQ(d.raster().at<uchar>(0, c.in), c.out) << c.line << " on " << c.in;
    }
}

TEST(LightnessWords, HatWhitensEveryPixelBelowTheLevelWhateverTheWidth)
{
    for (int width : {1, 15, 37, 64, 101}) {
        // Rasters of three rows and several widths, each with its own noise.
        const cv::Mat image = noise(3, width, CV_8UC1, width);
        WordDocument d(image);
        EXPECT_EQ(d.line("100 _hat"), "");
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                uchar was = image.at<uchar>(y, x);
                wrong += d.raster().at<uchar>(y, x) != (was < 100 ? 255 : was);
            }
        EXPECT_EQ(wrong, 0) << width;
    }
}

TEST(LightnessWords, AnIdentityTableLeavesAColourRasterAsItIs)
{
    // No 8-bit L*a*b* round trip is lossless, so these must not convert at all.
    const cv::Mat colour = noise(16, 16, CV_8UC3, 7);
    // These arguments give identity tables. A _hat level of 0 or below finds no pixel beneath it.
    for (const char* line : {"127 _bright", "127 _contrs", "0 _hat", "-5 _hat"}) {
        WordDocument d(colour);
        EXPECT_EQ(d.line(line), "") << line;
        EXPECT_TRUE(sameRaster(d.raster(), colour)) << line;
    }
}

TEST(LightnessWords, PosterMakesNLevelsBetweenTheMinimumAndTheMaximum)
{
    cv::Mat from10(1, 191, CV_8UC1);  // 10 .. 200
    for (int k = 0; k < 191; ++k)
        from10.at<uchar>(0, k) = static_cast<uchar>(10 + k);
    struct Case {
        const char* line;
        int in, out;
    } cases[] = {
        {"2 _poster", 10, 10},   {"2 _poster", 105, 10},       {"2 _poster", 106, 105},
        {"2 _poster", 200, 105}, {"0 _poster", 200, 10},       {"-3 _poster", 150, 10},
        {"1 _poster", 200, 10},  {"1000000 _poster", 200, 10},  // the rounded step is 0
    };
    for (const Case& c : cases) {
        WordDocument d(from10);
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.raster().at<uchar>(0, c.in - 10), c.out) << c.line << " on " << c.in;
    }
    // On the full ramp the levels are k * round(255 / n), k = 0 .. n - 1.
    for (int n : {2, 3, 5, 7, 9, 17, 51, 85, 127}) {
        WordDocument d(greyRamp());
        d.line(std::to_string(n) + " _poster");
        std::set<int> levels(d.raster().begin<uchar>(), d.raster().end<uchar>());
        std::set<int> expected;
        // For example n 3 gives a step of 85 and the levels {0, 85, 170}.
        int s = static_cast<int>(std::nearbyint(255.0 / n));
        for (int k = 0; k < n; ++k)
            expected.insert(k * s);
        EXPECT_EQ(levels, expected) << n;
    }
}

cv::Mat colourGreys()
{
    // A colour raster whose three channels equal the grey ramp at every pixel.
    cv::Mat grey = greyRamp(), colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

bool allGrey(const cv::Mat& colour)
{
    for (auto it = colour.begin<cv::Vec3b>(); it != colour.end<cv::Vec3b>(); ++it)
        if ((*it)[0] != (*it)[1] || (*it)[1] != (*it)[2])
            return false;
    return true;
}

TEST(LightnessWords, APureGreyStaysGreyUnderEveryBrightness)
{
    // Every positive brightness must keep equal channels. The final check makes sure a bright
    // setting really lightens.
    for (int v = 1; v <= 255; ++v) {
        WordDocument d(colourGreys());
        d.line(std::to_string(v) + " _bright");
        ASSERT_TRUE(allGrey(d.raster())) << v;
    }
    WordDocument d(colourGreys());
    d.line("200 _bright");
    EXPECT_GT(d.raster().at<cv::Vec3b>(0, 64)[0], 64);
}

TEST(LightnessWords, OnColourOnlyTheLightnessChanges)
{
    cv::Mat colour(1, 3, CV_8UC3);
    colour.at<cv::Vec3b>(0, 0) = {40, 80, 200};
    colour.at<cv::Vec3b>(0, 1) = {180, 120, 30};
    colour.at<cv::Vec3b>(0, 2) = {90, 160, 70};
    cv::Mat before;
    bgrToLab8(colour, before);
    WordDocument d(colour);
    // Lightness should rise by 20 within 1, while a and b stay within 2, the slack of an 8-bit
    // round trip.
    d.line("147 _bright");  // +20
    cv::Mat after;
    bgrToLab8(d.raster(), after);
    for (int x = 0; x < 3; ++x) {
        cv::Vec3b b = before.at<cv::Vec3b>(0, x), a = after.at<cv::Vec3b>(0, x);
        EXPECT_NEAR(a[0], b[0] + 20, 1) << x;
        EXPECT_NEAR(a[1], b[1], 2) << x;
        EXPECT_NEAR(a[2], b[2], 2) << x;
    }
}

TEST(LightnessWords, PosterAndHatWorkOnTheLightnessOfColour)
{
    WordDocument hat(colourGreys());
    // 255 _hat whitens every grey below 255, and 255 is already white, so the whole raster becomes
    // white.
    hat.line("255 _hat");
    EXPECT_TRUE(sameRaster(hat.raster(), cv::Mat(1, 256, CV_8UC3, cv::Scalar::all(255))));

    WordDocument poster(colourGreys());
    poster.line("4 _poster");
    ASSERT_TRUE(allGrey(poster.raster()));
    std::set<int> levels;
    for (auto it = poster.raster().begin<cv::Vec3b>(); it != poster.raster().end<cv::Vec3b>(); ++it)
        levels.insert((*it)[0]);
    EXPECT_EQ(levels.size(), 4u);
    EXPECT_EQ(*levels.begin(), 0);
}

TEST(MaskWord, MarksThePixelsAboveTheLevelAndKeepsTheRaster)
{
    const cv::Mat colour = noise(20, 30, CV_8UC3, 3);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    struct Case {
        cv::Mat raster;
        int level;
    } cases[] = {{colour, 128}, {grey, 128}, {grey, -1}, {grey, 255}, {colour, 0}};
    for (const Case& c : cases) {
        WordDocument d(c.raster);
        d.app.current->mask = cv::Mat(20, 30, CV_8UC1, cv::Scalar(7));
        EXPECT_EQ(d.line(std::to_string(c.level) + " _mask"), "");
        EXPECT_TRUE(sameRaster(d.raster(), c.raster));
        const cv::Mat& mask = d.app.current->mask;
        ASSERT_EQ(mask.type(), CV_8UC1);
        ASSERT_EQ(mask.size(), grey.size());
        int wrong = 0;
        for (int y = 0; y < grey.rows; ++y)
            for (int x = 0; x < grey.cols; ++x)
                wrong += mask.at<uchar>(y, x) != (grey.at<uchar>(y, x) > c.level ? 255 : 0);
        EXPECT_EQ(wrong, 0) << c.level;
    }
}

TEST(ToGrayWord, ReplacesAColourRasterAndLeavesAGreyOne)
{
    cv::Mat colour(1, 3, CV_8UC3);
    colour.at<cv::Vec3b>(0, 0) = {0, 0, 255};
    colour.at<cv::Vec3b>(0, 1) = {255, 0, 0};
    colour.at<cv::Vec3b>(0, 2) = {0, 255, 0};
    WordDocument d(colour);
    EXPECT_EQ(d.line("_togray"), "");
    ASSERT_EQ(d.raster().type(), CV_8UC1);
    // These are the standard weights: red gives 0.299 * 255, which is 76; blue gives 29; and green
    // gives 150.
    EXPECT_EQ(d.raster().at<uchar>(0, 0), 76);
    EXPECT_EQ(d.raster().at<uchar>(0, 1), 29);
    EXPECT_EQ(d.raster().at<uchar>(0, 2), 150);

    // A second _togray on a grey raster must keep the same pixel buffer rather than make a new
    // one.
    const uchar* pixels = d.raster().data;
    EXPECT_EQ(d.line("_togray"), "");
    EXPECT_EQ(d.raster().data, pixels);
    EXPECT_EQ(d.depth(), 1);
}

TEST(ConvertScaleAbsWord, TakesTwoRealsAndSaturatesTheAbsoluteValue)
{
    const cv::Mat colour = noise(8, 8, CV_8UC3, 11);
    WordDocument invert(colour);
    // |-x + 255| inverts every byte.
    EXPECT_EQ(invert.line("-1 float 255 float cvConvertScaleAbs"), "");
    EXPECT_EQ(invert.depth(), 1);
    cv::Mat expected = cv::Scalar::all(255) - colour;
    EXPECT_TRUE(sameRaster(invert.raster(), expected));

    cv::Mat values = (cv::Mat_<uchar>(1, 6) << 0, 100, 150, 200, 250, 255);
    WordDocument d(values);
    d.line("2 float -300 float cvConvertScaleAbs");
    // |2x - 300|, saturated, as traced: 0 gives 300, which saturates to 255; 150 gives 0; 255
    // gives 210.
    cv::Mat want = (cv::Mat_<uchar>(1, 6) << 255, 100, 0, 100, 200, 210);
    EXPECT_TRUE(sameRaster(d.raster(), want)) << d.raster();
}

}  // namespace
}  // namespace tarkel::test
