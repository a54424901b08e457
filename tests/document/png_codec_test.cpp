// PNG files: every layout ImageMagick writes, read here and compared with its own 8-bit
// rendering, and written back here without a byte changing.
#include "document/png_codec.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "image_test_support.h"

namespace tarkel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// convert decodes grey files into three equal channels, so the green one stands for the grey
// value.
cv::Mat greyOf(const cv::Mat& colour)
{
    cv::Mat grey;
    cv::extractChannel(colour, grey, 1);
    return grey;
}

// The sizes include a single pixel and odd widths, and each seed differs so that every raster
// holds different bytes.
TEST(PngCodec, GreyAndColourRastersComeBackUnchanged)
{
    test::ScratchFolder folder;
    const cv::Mat rasters[] = {test::randomRaster(1, 1, CV_8UC1, 1), test::randomRaster(17, 33, CV_8UC1, 2),
                               test::randomRaster(5, 3, CV_8UC3, 3), test::randomRaster(40, 61, CV_8UC3, 4)};
    for (const cv::Mat& raster : rasters) {
        const std::string path = folder.file("round.png");
        ASSERT_TRUE(writePngFile(path, raster));
        std::optional<DepthMapping> mapping;
        const cv::Mat back = readPngFile(path, mapping);
        EXPECT_TRUE(test::sameRaster(back, raster)) << raster.size() << " x " << raster.channels();
        // An eight-bit file read back produces no depth mapping.
        EXPECT_FALSE(mapping);
    }
}

TEST(PngCodec, RefusesDamagedFilesAndWritesOnlyRasters)
{
    test::ScratchFolder folder;
    const std::string path = folder.file("valid.png");
    ASSERT_TRUE(writePngFile(path, test::randomRaster(30, 20, CV_8UC3, 5)));
    const Bytes valid = test::fileContents(path);
    Bytes badCrc = valid;
    // Bytes 0 to 7 are the signature, 8 to 15 the header chunk's length and type, and 16 to 28 its
    // 13 data bytes, so byte 29 begins its checksum.
    badCrc[29] ^= 0xFF;  // the checksum of the header chunk
    Bytes hugeHeader = valid;
    // The width is the big-endian word at bytes 16 to 19. Setting its top byte to 0x7F makes the
    // width at least 2,130,706,432.
    hugeHeader[16] = 0x7F;  // width beyond any raster, the checksum made to match nothing
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"signature only", Bytes(valid.begin(), valid.begin() + 8)},
        {"cut in the image data", Bytes(valid.begin(), valid.begin() + valid.size() / 2)},
        {"header checksum wrong", badCrc},
        {"width beyond any raster", hugeHeader},
        {"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // One mapping serves every case, and only the emptiness of each result is checked.
    std::optional<DepthMapping> mapping;
    for (const auto& c : cases)
        EXPECT_TRUE(decodePng(c.file, mapping).empty()) << c.name;

    // Old contents are planted here so that the refused writes below can be shown to leave an
    // existing file as it was.
    test::writeContents(path, {'o', 'l', 'd'});
    // Four-channel rasters and 16-bit samples are refused, as is a path inside a folder that does
    // not exist.
    EXPECT_FALSE(writePngFile(path, cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(0))));
    EXPECT_FALSE(writePngFile(path, cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(0))));
    EXPECT_FALSE(writePngFile(folder.file("missing/x.png"), cv::Mat(4, 4, CV_8UC1, cv::Scalar::all(0))));
    EXPECT_EQ(test::fileContents(path), (Bytes{'o', 'l', 'd'}));
    // A single entry means no failed write left a temporary file behind.
    EXPECT_EQ(folder.entryCount(), 1u);
}

class PngWithConvert : public test::WithConvert {};

TEST_F(PngWithConvert, EveryLayoutReadsAsImageMagickShowsItAndRoundTrips)
{
    const struct {
        const char* name;
        const char* options;   // convert's, from the colour source to the PNG
        const char* format;    // convert's prefix of the PNG's name
        int channels;          // read here
        const char* rendered;  // convert's options for its 8-bit rendering
        // Mapped layouts are compared with convert's -auto-level rendering, which stretches the
        // image's own range to 0 to 255, so one step of rounding is allowed there. The multiplies
        // by 0.3 and 0.6 keep the samples off the full range, so simply dropping the low byte
        // would not match. Unmapped layouts must match exactly.
        bool mapped;           // from 16 bits, by the image's own range
    } layouts[] = {
        {"grey 1 bit", "-colorspace Gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", "", 1, "",
         false},
        {"grey 2 bits", "-colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2", "", 1, "", false},
        {"grey 4 bits", "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", "", 1, "", false},
        {"grey 8 bits", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", "", 1, "", false},
        {"grey 16 bits", "-colorspace Gray -depth 16 -evaluate multiply 0.3 -define png:color-type=0", "", 1,
         "-auto-level", true},
        {"grey with alpha",
         "-colorspace Gray -alpha set -channel A -evaluate set 30% +channel -define png:color-type=4", "", 1,
         "-alpha off", false},
        {"palette", "-colors 50", "PNG8:", 3, "", false},
        {"palette with a transparent colour", "-colors 50 -transparent black", "PNG8:", 3, "-alpha off", false},
        {"colour", "", "PNG24:", 3, "", false},
        {"colour with alpha", "-alpha set -channel A -evaluate set 70% +channel", "PNG32:", 3, "-alpha off", false},
        {"colour 16 bits", "-depth 16 -evaluate multiply 0.6", "PNG48:", 3, "-auto-level", true},
        {"colour with alpha, 16 bits", "-depth 16 -alpha set", "PNG64:", 3, "-alpha off -auto-level", true},
        {"interlaced", "-interlace PNG", "PNG24:", 3, "", false},
    };
    // The channels stay in range without wrapping: 7 × 36 = 252, 10 × 23 = 230 and 255 − 3 × 36 −
    // 23 = 124.
    cv::Mat source(24, 37, CV_8UC3);
    for (int r = 0; r < source.rows; ++r)
        for (int x = 0; x < source.cols; ++x)
            source.at<cv::Vec3b>(r, x) =
                cv::Vec3b(std::uint8_t(7 * x), std::uint8_t(10 * r), std::uint8_t(255 - 3 * x - r));
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, source);

    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string theirs = folder.file("theirs.png");
        // The format prefix sits directly before the quoted name, giving for example PNG8:'path'.
        ASSERT_TRUE(test::runConvert("'" + ppm + "' " + layout.options + " " + layout.format + "'" + theirs + "'"));

        std::optional<DepthMapping> mapping;
        const cv::Mat ours = readPngFile(theirs, mapping);
        ASSERT_EQ(ours.channels(), layout.channels);
        ASSERT_EQ(ours.size(), source.size());
        EXPECT_EQ(mapping.has_value(), layout.mapped);
        if (mapping) {
            EXPECT_EQ(mapping->depth, "16-bit");
        }
        // Layouts with alpha are rendered with -alpha off, so convert drops the alpha rather than
        // blending it. That plain colour is what the one- or three-channel reading here must
        // equal.
        ASSERT_TRUE(test::runConvert("'" + theirs + "' " + layout.rendered + " -type TrueColor -depth 8 PPM:'" +
                                     folder.file("theirs.ppm") + "'"));
        cv::Mat rendered = test::readPnm(folder.file("theirs.ppm"));
        ASSERT_FALSE(rendered.empty());
        if (layout.channels == 1)
            rendered = greyOf(rendered);
        EXPECT_LE(test::maxDifference(ours, rendered), layout.mapped ? 1 : 0);

        // Written here and read back, here and by ImageMagick: the same bytes.
        const std::string back = folder.file("back.png");
        // The raster is written back at eight bits. Read here, it must give the same raster, and
        // read by convert, the same pixels, so the written file keeps every value exactly.
        ASSERT_TRUE(writePngFile(back, ours));
        EXPECT_TRUE(test::sameRaster(readPngFile(back, mapping), ours));
        cv::Mat theirReading = test::decodedByConvert(back, folder.file("back.ppm"));
        if (layout.channels == 1)
            theirReading = greyOf(theirReading);
        EXPECT_TRUE(test::sameRaster(theirReading, ours));
    }
}

}  // namespace
}  // namespace tarkel
