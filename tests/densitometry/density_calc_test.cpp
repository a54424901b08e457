// "Calc": the records of every open image averaged, the optical density, the pixel length and
// the texts of the tab's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "densitometry/density_calc.h"
#include "document/app_state.h"
#include "pixel_blocks.h"

namespace tarkel {
namespace {

using test::block;

// Open images made in the test; Calc reads nothing but the list.
struct Images {
    // The images are kept here as owned entries; calcDensity reads only this list, and every test
    // builds a fresh AppState.
    AppState app;
    ImageEntry& add(cv::Mat raster, std::vector<Contour> contours = {}, cv::Mat mask = {})
    {
        // Each entry is a separate heap object, so the reference returned below stays valid when a
        // later push_back moves the vector's storage.
        app.images.push_back(std::make_unique<ImageEntry>());
        ImageEntry& e = *app.images.back();
        // Assigning a cv::Mat shares its pixel buffer, so the entry sees the same pixels as the
        // caller's matrix.
        e.raster = raster;
        e.contours = std::move(contours);
        e.mask = mask;
        return e;
    }
};

// 100 x 100 pixels of `background`, with `object` in the 50 x 20 block at (10, 10).
cv::Mat twoLevels(int object, int background)
{
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(background));
    // The object block is 50 x 20 = 1000 of the 10000 pixels, so a contour on it has an area ratio
    // of 0.1.
    m(cv::Rect(10, 10, 50, 20)) = object;
    return m;
}

std::string field(const DensityCalc& calc, const std::string& name)
{
    // Returns the text of the first field whose name matches exactly, including the tab's own
    // punctuation.
    for (const DensityField& f : densityFields(calc))
        if (name == f.name)
            return f.text;
    // Marks the test failed but lets it go on; the empty text then fails the caller's comparison
    // too.
    ADD_FAILURE() << "no field " << name;
    return {};
}

TEST(DensityCalc, AveragesOverEveryImage)
{
    struct Case {
        const char* what;
        // In the second case, image 2's contour covers 500 pixels of 200, leaving 1000 of 50 and
        // 8500 of 200 as background. Image 1's contour takes all the 50s, leaving pure 200, hence
        // the two means averaged.
        std::vector<std::vector<Contour>> chains;  // one image each, all twoLevels(50, 200)
        int64_t count;
        double areaRatio, fgMean, bgMean;
    } cases[] = {
        {"one image, 10 % and 5 % contours", {{block(10, 10, 50, 20), block(70, 70, 25, 20)}}, 2, 0.15, 125, 200},
        {"two images, a 10 % and a 5 % contour",
         {{block(10, 10, 50, 20)}, {block(70, 70, 25, 20)}},
         2,
         0.075,
         125,
         (200 + (50.0 * 1000 + 200.0 * 8500) / 9500) / 2},
        // The image without objects adds zeros and still counts; its background is its whole raster.
        {"three contours and an image without objects",
         {{block(10, 10, 50, 20), block(70, 70, 10, 10), block(70, 50, 10, 10)}, {}},
         3,
         0.12 / 2,
         (50 + 200 + 200) / 3.0 / 2,
         (200 + (50.0 + 200 * 9) / 10) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Images images;
        for (const auto& chain : c.chains)
            images.add(twoLevels(50, 200), chain);
        // With a pixel length of 1, curve lengths are not scaled; this test checks only the
        // averages.
        DensityCalc calc = calcDensity(images.app, 1);
        EXPECT_EQ(calc.count, c.count);
        EXPECT_NEAR(calc.areaRatio, c.areaRatio, 1e-12);
        EXPECT_NEAR(calc.fgMean, c.fgMean, 1e-9);
        EXPECT_NEAR(calc.bgMean, c.bgMean, 1e-9);
        // The optical density follows from the two averaged means. For example, 125 / 200 gives
        // log10 of 0.625.
        EXPECT_NEAR(calc.opticalDensity, std::log10(c.fgMean / c.bgMean), 1e-12);
    }
}

TEST(DensityCalc, OpticalDensityIsZeroForNearZeroMeans)
{
    struct Case {
        int object, background;
        bool withMask;
        const char* shown;
    } cases[] = {
        {50, 200, true, "-0.602"}, {200, 50, true, "0.602"}, {0, 200, true, "0.000"},  // foreground 0
        {50, 0, true, "0.000"},                                                        // background 0
        {50, 200, false, "0.000"},                                                     // no objects: foreground 0
    };
    for (const auto& c : cases) {
        Images images;
        cv::Mat raster = twoLevels(c.object, c.background);
        // A mask with 0 in the object block and 255 elsewhere makes that block the one object,
        // because no contours are given.
        cv::Mat mask = c.withMask ? twoLevels(0, 255) : cv::Mat();
        images.add(raster, {}, mask);
        // 50 over 200 gives log10(0.25), shown to three decimals as -0.602. A zero foreground or
        // background mean shows 0.000 instead of an infinite logarithm.
        EXPECT_EQ(field(calcDensity(images.app, 1), "Optical density(log10(Fg/Bg)"), c.shown)
            << c.object << " " << c.background << " " << c.withMask;
    }
}

TEST(DensityCalc, PixelLengthScalesTheCurveLength)
{
    Images images;
    images.add(twoLevels(50, 200), {block(0, 60, 11, 11)});  // the open length of this square is 30
    images.add(twoLevels(50, 200), {block(0, 60, 21, 11), block(0, 80, 11, 11)});  // (50 + 30) / 2
    // Zero, negative, tiny, NaN and infinite pixel lengths all show the unscaled 35, as a length
    // of 1 does.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double pixelLength;
        const char* shown;
    } cases[] = {{1, "35"},  {0.5, "17.5"}, {2.5, "87.5"}, {0, "35"},
                 {-3, "35"}, {1e-8, "35"},  {nan, "35"},   {inf, "35"}};
    for (const auto& c : cases)
        EXPECT_EQ(field(calcDensity(images.app, c.pixelLength), "Curve length in au"), c.shown) << c.pixelLength;
}

TEST(DensityCalc, FieldsInTheOrderAndFormatsOfTheTab)
{
    Images images;
    images.add(twoLevels(50, 200), {block(10, 10, 50, 20), block(70, 70, 25, 20)});
    // The mask's zero block makes one object of grey 7 on a ground of 9 in this image. It adds 1
    // to the count, 0.1 to the ratio and nothing to the length.
    images.add(twoLevels(7, 9), {}, twoLevels(0, 255));
    std::vector<std::pair<std::string, std::string>> got;
    for (const DensityField& f : densityFields(calcDensity(images.app, 0.25)))
        got.emplace_back(f.name, f.text);
    // (0.15 + 0.1) / 2; (200 + 9) / 2; (125 + 7) / 2; log10(66 / 104.5); 92 / 2 * 0.25
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Objects processed", "3"},
        {"Objects area ratio", "0.125"},
        {"Background mean gray level", "104.5"},
        {"Foreground mean gray level", " 66.0"},
        {"Optical density(log10(Fg/Bg)", "-0.200"},
        {"Curve length in au", "11.5"},
    };
    // Comparing the whole vector checks the field order as well as the texts. Note that the
    // foreground mean is padded to five characters, " 66.0".
    EXPECT_EQ(got, want);
}

TEST(DensityCalc, NoImagesGiveZeros)
{
    AppState app;
    DensityCalc calc = calcDensity(app, 1);
    EXPECT_EQ(calc.count, 0);
    // With no images every value must be exactly 0; a NaN from dividing by a zero image count
    // would fail these checks.
    for (double v : {calc.areaRatio, calc.bgMean, calc.fgMean, calc.opticalDensity, calc.curveLength})
        EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace tarkel
