#include "document/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "image_test_support.h"

namespace tarkel {
namespace {

using test::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

cv::Mat smoothGrey(int rows, int cols)
{
    cv::Mat m(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cols; ++x)
            m.at<std::uint8_t>(r, x) = static_cast<std::uint8_t>(40 + 3 * x + 2 * r);
    return m;
}

// Four 16x16 blocks, so that chroma subsampling does not blur one colour into the next.
cv::Mat fourColours()
{
    cv::Mat m(32, 32, CV_8UC3);
    m(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(0, 0, 255));   // red
    m(cv::Rect(16, 0, 16, 16)).setTo(cv::Scalar(0, 255, 0));  // green
    m(cv::Rect(0, 16, 16, 16)).setTo(cv::Scalar(255, 0, 0));  // blue
    m(cv::Rect(16, 16, 16, 16)).setTo(cv::Scalar(255, 255, 255));
    return m;
}

// The centre pixel of each block of fourColours, as blue-green-red.
void expectFourColours(const cv::Mat& raster, int tolerance)
{
    ASSERT_EQ(raster.type(), CV_8UC3);
    const struct {
        int x, y;
        cv::Vec3b colour;
    } blocks[] = {{8, 8, {0, 0, 255}}, {24, 8, {0, 255, 0}}, {8, 24, {255, 0, 0}}, {24, 24, {255, 255, 255}}};
    for (const auto& b : blocks) {
        const cv::Vec3b got = raster.at<cv::Vec3b>(b.y, b.x);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], b.colour[c], tolerance) << "block at " << b.x << "," << b.y << " channel " << c;
    }
}

// What a JPEG file declares, read with libjpeg directly.
struct JpegFacts {
    int components = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    std::vector<std::pair<int, int>> sampling;
    std::vector<int> lumaTableRow;  // first row of quantisation table 0
};

JpegFacts jpegFacts(const Bytes& file)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    JpegFacts facts;
    facts.components = cinfo.num_components;
    facts.colourSpace = cinfo.jpeg_color_space;
    for (int i = 0; i < cinfo.num_components; ++i)
        facts.sampling.emplace_back(cinfo.comp_info[i].h_samp_factor, cinfo.comp_info[i].v_samp_factor);
    for (int i = 0; i < 8; ++i)
        facts.lumaTableRow.push_back(cinfo.quant_tbl_ptrs[0]->quantval[i]);
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

// A JPEG made with libjpeg directly: CMYK pixels (written with an Adobe marker, as libjpeg
// does for CMYK) or colour pixels with extra markers in front.
Bytes libjpegFile(const cv::Mat& pixels, J_COLOR_SPACE inSpace, const Bytes& app1 = {})
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(pixels.cols);
    cinfo.image_height = static_cast<JDIMENSION>(pixels.rows);
    cinfo.input_components = pixels.channels();
    cinfo.in_color_space = inSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    for (int r = 0; r < pixels.rows; ++r) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.ptr(r));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

TEST(JpegCodec, GreyInGreyOut)
{
    ScratchFolder folder;
    const cv::Mat raster = smoothGrey(30, 41);
    const std::string path = folder.file("grey.jpg");
    std::string error;
    ASSERT_TRUE(writeJpegFile(path, raster, error)) << error;
    const JpegFacts facts = jpegFacts(test::fileContents(path));
    EXPECT_EQ(facts.components, 1);
    EXPECT_EQ(facts.colourSpace, JCS_GRAYSCALE);
    const cv::Mat back = readJpegFile(path, error);
    ASSERT_EQ(back.type(), CV_8UC1) << error;
    ASSERT_EQ(back.size(), raster.size());
    EXPECT_LE(test::maxDifference(back, raster), 6);
}

TEST(JpegCodec, ColourKeepsItsChannelOrderAndIsSubsampled2x2AtQuality75)
{
    ScratchFolder folder;
    const std::string path = folder.file("colour.JPG");
    std::string error;
    ASSERT_TRUE(writeJpegFile(path, fourColours(), error)) << error;
    const JpegFacts facts = jpegFacts(test::fileContents(path));
    EXPECT_EQ(facts.colourSpace, JCS_YCbCr);
    EXPECT_EQ(facts.sampling, (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}}));
    // The standard luminance table's first row (16 11 10 16 24 40 51 61) scaled to quality 75.
    EXPECT_EQ(facts.lumaTableRow, (std::vector<int>{8, 6, 5, 8, 12, 20, 26, 31}));
    const cv::Mat back = readJpegFile(path, error);
    ASSERT_EQ(back.size(), cv::Size(32, 32)) << error;
    expectFourColours(back, 12);
}

TEST(JpegCodec, FourChannelFilesOpenAsColour)
{
    // Adobe CMYK stores each ink inverted: 255 is no ink. Red is full magenta and yellow.
    cv::Mat cmyk(32, 32, CV_8UC4);
    cmyk(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(255, 0, 0, 255));   // red
    cmyk(cv::Rect(16, 0, 16, 16)).setTo(cv::Scalar(0, 255, 0, 255));  // green
    cmyk(cv::Rect(0, 16, 16, 16)).setTo(cv::Scalar(0, 0, 255, 255));  // blue
    cmyk(cv::Rect(16, 16, 16, 16)).setTo(cv::Scalar(255, 255, 255, 255));
    const Bytes file = libjpegFile(cmyk, JCS_CMYK);
    ASSERT_EQ(jpegFacts(file).components, 4);
    std::string error;
    expectFourColours(decodeJpeg(file, error), 8);
}

TEST(JpegCodec, KeepsTheStoredOrientation)
{
    // An Exif block whose orientation tag (0x0112) says "rotate 90 degrees" (6).
    const Bytes exif = {'E', 'x', 'i',  'f',  0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,  //
                        1,   0,   0x12, 0x01, 3, 0, 1,   0,   0,  0, 6, 0, 0, 0, 0, 0, 0, 0};
    cv::Mat picture(16, 48, CV_8UC3, cv::Scalar(255, 255, 255));
    picture(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(0, 0, 0));
    std::string error;
    const cv::Mat raster = decodeJpeg(libjpegFile(picture, JCS_EXT_BGR, exif), error);
    ASSERT_EQ(raster.size(), cv::Size(48, 16)) << error;
    EXPECT_LT(raster.at<cv::Vec3b>(8, 8)[0], 20);
    EXPECT_GT(raster.at<cv::Vec3b>(8, 40)[0], 235);
}

TEST(JpegCodec, RefusesDamagedFilesWithTheCodecsMessage)
{
    const Bytes valid = libjpegFile(fourColours(), JCS_EXT_BGR);
    std::string error;
    ASSERT_FALSE(decodeJpeg(valid, error).empty());
    Bytes notJpeg = valid;
    notJpeg[0] = 'P';
    Bytes noHeight = valid;
    for (std::size_t i = 0; i + 7 < noHeight.size(); ++i)
        if (noHeight[i] == 0xFF && noHeight[i + 1] == 0xC0) {  // start of frame: height at +5
            noHeight[i + 5] = noHeight[i + 6] = 0;
            break;
        }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"not a JPEG", notJpeg},
        {"header only", Bytes(valid.begin(), valid.begin() + 100)},
        {"height 0 in the frame header", noHeight},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(decodeJpeg(c.file, error).empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    decodeJpeg(Bytes(valid.begin(), valid.begin() + 100), error);
    EXPECT_NE(error.find("Premature end"), std::string::npos) << error;
}

// Rows are colour stripes, so that any row the codec made up instead of decoding would show.
cv::Mat colourStripes(int rows, int cols)
{
    cv::Mat m(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3b>(r, x) = cv::Vec3b(std::uint8_t(7 * r), std::uint8_t(200 - 3 * x), std::uint8_t(40 + r + x));
    return m;
}

// The number of leading rows of `part` equal to those of `whole`, and whether every row after
// them is mid grey.
std::pair<int, bool> decodedRowsThenGrey(const cv::Mat& part, const cv::Mat& whole)
{
    int same = 0;
    while (same < part.rows && cv::norm(part.row(same), whole.row(same), cv::NORM_INF) == 0)
        ++same;
    bool grey = true;
    for (int r = same; r < part.rows; ++r)
        grey = grey &&
               cv::norm(part.row(r), cv::Mat(part.row(r).size(), part.type(), cv::Scalar::all(128)), cv::NORM_INF) == 0;
    return {same, grey};
}

// Most viewers show what arrived of a file cut short; so do we, with the rest grey and a message.
TEST(JpegCodec, AFileCutShortInItsDataOpensWithTheRestGrey)
{
    const Bytes valid = libjpegFile(colourStripes(96, 64), JCS_EXT_BGR);
    std::string error;
    const cv::Mat whole = decodeJpeg(valid, error);
    ASSERT_FALSE(whole.empty()) << error;
    // An end-of-image marker in the middle of the compressed data: the rest of the pixels are
    // missing, though the file goes on.
    Bytes markerInScan = valid;
    for (std::size_t i = 0; i + 1 < markerInScan.size(); ++i)
        if (markerInScan[i] == 0xFF && markerInScan[i + 1] == 0xDA) {  // start of scan
            const std::size_t middle = i + (markerInScan.size() - i) / 2;
            markerInScan[middle] = 0xFF;
            markerInScan[middle + 1] = 0xD9;
            break;
        }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"cut in the middle of the data", Bytes(valid.begin(), valid.begin() + valid.size() / 2)},
        {"cut 40 bytes before the end", Bytes(valid.begin(), valid.end() - 40)},
        {"end marker inside the scan", markerInScan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat part = decodeJpeg(c.file, error);
        ASSERT_EQ(part.size(), whole.size());
        ASSERT_EQ(part.type(), whole.type());
        EXPECT_NE(error.find("remature end"), std::string::npos) << error;
        EXPECT_NE(error.find("grey"), std::string::npos) << error;
        const auto [decoded, greyAfter] = decodedRowsThenGrey(part, whole);
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, whole.rows);
        EXPECT_TRUE(greyAfter) << "rows from " << decoded << " on";
    }
}

// The file with the size in its frame header (baseline or progressive) replaced.
Bytes withDeclaredSize(Bytes file, int width, int height)
{
    for (std::size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = std::uint8_t(height >> 8);
            file[i + 6] = std::uint8_t(height);
            file[i + 7] = std::uint8_t(width >> 8);
            file[i + 8] = std::uint8_t(width);
            return file;
        }
    ADD_FAILURE() << "no frame header";
    return file;
}

// The file with comment segments of `bytes` in all after its start marker: a file that size
// that holds what the original holds.
Bytes withComments(const Bytes& file, std::size_t bytes)
{
    Bytes out(file.begin(), file.begin() + 2);
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t part = std::min<std::size_t>(left, 60000);
        const std::size_t length = part - 4 + 2;  // the marker's two bytes are not counted
        out.insert(out.end(), {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length)});
        out.insert(out.end(), part - 4, 'c');
        left -= part;
    }
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

// A small file cut short opens with the missing part grey; one whose header declares far more
// than so small a file can hold would take gigabytes for grey pixels, and is refused. The charge
// is against the file's size, as for the other readers: the same header in a larger file opens.
TEST(JpegCodec, AHeaderDeclaringFarMoreThanTheFileHoldsIsRefused)
{
    const Bytes grey = libjpegFile(smoothGrey(64, 64), JCS_GRAYSCALE);
    const Bytes colour = libjpegFile(colourStripes(96, 64), JCS_EXT_BGR);
    std::size_t scanStart = 0;
    while (scanStart + 1 < colour.size() && !(colour[scanStart] == 0xFF && colour[scanStart + 1] == 0xDA))
        ++scanStart;
    const struct {
        const char* name;
        Bytes file;
    } refused[] = {
        {"16384 x 16384, cut in the data", withDeclaredSize(Bytes(colour.begin(), colour.begin() + 977), 16384, 16384)},
        {"16384 x 16384, whole", withDeclaredSize(colour, 16384, 16384)},
        {"16384 x 16384, cut before the data",
         withDeclaredSize(Bytes(colour.begin(), colour.begin() + scanStart), 16384, 16384)},
        {"grey, a little over what any file may take", withDeclaredSize(grey, 8193, 8192)},
    };
    std::string error;
    for (const auto& c : refused) {
        EXPECT_TRUE(decodeJpeg(c.file, error).empty()) << c.name;
        EXPECT_NE(error.find("declares"), std::string::npos) << c.name << ": " << error;
    }
    // 8193 x 8192 grey pixels are 224 bytes for each of 300,000 bytes of file.
    const cv::Mat opened = decodeJpeg(withComments(withDeclaredSize(grey, 8193, 8192), 300000), error);
    EXPECT_EQ(opened.size(), cv::Size(8193, 8192)) << error;
    EXPECT_NE(error.find("grey"), std::string::npos) << error;
}

TEST(JpegCodec, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    ScratchFolder folder;
    const std::string path = folder.file("keep.jpg");
    test::writeContents(path, {'o', 'l', 'd'});
    std::string error;
    // Wider than the format allows: the codec itself refuses it, with its message.
    EXPECT_FALSE(writeJpegFile(path, cv::Mat(1, 70000, CV_8UC1, cv::Scalar(0)), error));
    EXPECT_NE(error.find("65500"), std::string::npos) << error;
    EXPECT_FALSE(writeJpegFile(path, cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(0)), error));
    EXPECT_FALSE(writeJpegFile(folder.file("missing/x.jpg"), smoothGrey(4, 4), error));
    EXPECT_EQ(test::fileContents(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.entryCount(), 1u);
}

class JpegWithConvert : public test::WithConvert {};

TEST_F(JpegWithConvert, ReadsOurFiles)
{
    std::string error;
    const std::string grey = folder.file("grey.jpg");
    ASSERT_TRUE(writeJpegFile(grey, smoothGrey(30, 41), error));
    cv::Mat theirs = test::decodedByConvert(grey, folder.file("grey.ppm"));
    ASSERT_FALSE(theirs.empty());
    cv::Mat theirGrey;
    cv::extractChannel(theirs, theirGrey, 1);
    EXPECT_LE(test::maxDifference(theirGrey, smoothGrey(30, 41)), 6);

    const std::string colour = folder.file("colour.jpg");
    ASSERT_TRUE(writeJpegFile(colour, fourColours(), error));
    expectFourColours(test::decodedByConvert(colour, folder.file("colour.ppm")), 12);
}

// A progressive file holds the whole picture coarsely in its first scans: cut later, it opens
// whole at a lower quality, what never arrived grey.
TEST_F(JpegWithConvert, AProgressiveFileCutShortOpensWithWhatItsScansHold)
{
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, colourStripes(96, 64));
    const std::string jpg = folder.file("progressive.jpg");
    ASSERT_TRUE(test::runConvert("'" + ppm + "' -interlace Plane '" + jpg + "'"));
    const Bytes valid = test::fileContents(jpg);
    std::string error;
    const cv::Mat whole = decodeJpeg(valid, error);
    ASSERT_FALSE(whole.empty()) << error;
    const cv::Mat part = decodeJpeg(Bytes(valid.begin(), valid.begin() + valid.size() * 2 / 3), error);
    ASSERT_EQ(part.size(), whole.size());
    EXPECT_NE(error.find("grey"), std::string::npos) << error;
    EXPECT_GT(test::maxDifference(part, whole), 0);
    EXPECT_LE(cv::norm(part, whole, cv::NORM_L1) / double(whole.total() * 3), 12.0);  // coarse, not lost
}

// Progressive files keep every coefficient of the image while they decode, which doubles what a
// declared size costs: a 1.2 KB colour or 2 KB CMYK file declaring 16384 x 16384 took 2.3 and
// 2.9 GB. Each is refused before anything is allocated.
TEST_F(JpegWithConvert, ProgressiveFilesDeclaringHugeImagesAreRefused)
{
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, colourStripes(128, 128));
    const struct {
        const char* options;
        std::size_t cut;
    } forms[] = {{"-interlace Plane", 1211}, {"-colorspace CMYK -interlace Plane", 2026}};
    for (const auto& form : forms) {
        const std::string jpg = folder.file("progressive.jpg");
        ASSERT_TRUE(test::runConvert("'" + ppm + "' " + form.options + " '" + jpg + "'")) << form.options;
        const Bytes whole = test::fileContents(jpg);
        ASSERT_GT(whole.size(), form.cut);
        std::string error;
        ASSERT_FALSE(decodeJpeg(whole, error).empty()) << form.options << ": " << error;
        const Bytes hostile = withDeclaredSize(Bytes(whole.begin(), whole.begin() + form.cut), 16384, 16384);
        EXPECT_TRUE(decodeJpeg(hostile, error).empty()) << form.options;
        EXPECT_NE(error.find("declares 16384 x 16384"), std::string::npos) << form.options << ": " << error;
    }
}

TEST_F(JpegWithConvert, WeReadTheFilesItMakes)
{
    cv::Mat source(24, 40, CV_8UC3);
    for (int r = 0; r < source.rows; ++r)
        for (int x = 0; x < source.cols; ++x)
            source.at<cv::Vec3b>(r, x) =
                cv::Vec3b(std::uint8_t(6 * x), std::uint8_t(10 * r), std::uint8_t(128 + 3 * (x - r)));
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, source);
    const struct {
        const char* options;
        int channels;
    } forms[] = {
        {"", 3},
        {"-interlace Plane", 3},  // progressive
        {"-sampling-factor 1x1", 3},
        {"-colorspace Gray", 1},
        {"-colorspace CMYK", 3},
    };
    for (const auto& form : forms) {
        const std::string jpg = folder.file("theirs.jpg");
        ASSERT_TRUE(test::runConvert("'" + ppm + "' " + form.options + " '" + jpg + "'")) << form.options;
        std::string error;
        const cv::Mat ours = readJpegFile(jpg, error);
        ASSERT_EQ(ours.channels(), form.channels) << form.options << ": " << error;
        cv::Mat theirs = test::decodedByConvert(jpg, folder.file("theirs.ppm"));
        ASSERT_FALSE(theirs.empty()) << form.options;
        if (form.channels == 1)
            cv::extractChannel(theirs, theirs, 1);
        EXPECT_LE(test::maxDifference(ours, theirs), 2) << form.options;
    }
}

}  // namespace
}  // namespace tarkel
