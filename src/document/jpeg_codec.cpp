#include "document/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "document/cmyk_colour.h"
#include "document/file_bytes.h"
#include "document/file_replace.h"
#include "document/raster_limits.h"

namespace tarkel {

namespace {

// Progressive files can hold any number of scans, each a full pass over the image; past this
// many the file is taken as hostile rather than decoded for minutes.
constexpr int kMaxScans = 500;

// What decoding may cost in memory for each byte of file, and what any file may cost. Photographs
// and scans decode to some tens of bytes per byte of file, a nearly blank image to a few hundred;
// a header that declares a huge image in a few bytes (hostile, or a file cut short that holds a
// tiny share of its image) would take far more, and is refused before anything is allocated.
// With the copy the document keeps of what was loaded, a file under 1 MiB then costs under
// 512 MiB to open.
constexpr std::int64_t kMaxDecodingBytesPerFileByte = 224;
constexpr std::int64_t kDecodingBytesAnyFileMay = std::int64_t{64} << 20;

// Follows the codec's message about data that ends early.
constexpr char kMissingPartGrey[] = ": the missing part of the image is grey";

// setjmp's value when the jump comes from data ending early rather than from an error.
constexpr int kJumpDataEnded = 2;

// How far the decoder has come, for what data ending early means.
enum class DecodeStage {
    headers,     // no picture yet: a file that ends here is all missing, or refused before its size
    rowByRow,    // one scan decoded as rows go out: rows not yet out are missing
    wholeImage,  // several scans decoded into one buffer first: what never arrived stays zero (grey)
};

// libjpeg reports errors by calling error_exit, which must not return: we jump back to the
// setjmp of the function that drives the codec, with the codec's message kept here. The
// functions holding a setjmp keep only trivially destructible locals, so the jump skips no
// destructor.
struct CodecError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    DecodeStage stage;
    bool dataEndedEarly;
    JDIMENSION firstMissingRow;  // for rowByRow
};

[[noreturn]] void failWithCodecMessage(j_common_ptr cinfo)
{
    CodecError* error = reinterpret_cast<CodecError*>(cinfo->err);
    error->manager.format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are ignored except those for compressed data that ends before the image does, at
// the end of the file or at a marker in the middle of a scan. Before the frame header, which
// gives the size, the file is refused; after it but before the image data, the whole picture is
// missing. A single scan stops at once: rows from the one being decoded on are missing,
// and the caller fills them grey instead of letting the codec make up the rest row by row. A
// file of several scans has been decoded as far as it goes before rows come out; the codec's
// missing coefficients are zero, which shows grey.
void noteMissingData(j_common_ptr cinfo, int level)
{
    CodecError* error = reinterpret_cast<CodecError*>(cinfo->err);
    const int code = error->manager.msg_code;
    if (level >= 0 || (code != JWRN_JPEG_EOF && code != JWRN_HIT_MARKER))
        return;
    const j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (error->stage == DecodeStage::headers && decoder->image_width == 0)
        failWithCodecMessage(cinfo);  // not even the frame header: no size to show
    if (!error->dataEndedEarly)
        error->manager.format_message(cinfo, error->message);
    error->dataEndedEarly = true;
    if (error->stage != DecodeStage::wholeImage) {
        error->firstMissingRow = error->stage == DecodeStage::headers ? 0 : decoder->output_scanline;
        std::longjmp(error->jump, kJumpDataEnded);
    }
}

void limitScans(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        CodecError* error = reinterpret_cast<CodecError*>(cinfo->err);
        std::snprintf(error->message, sizeof error->message, "JPEG file has more than %d scans", kMaxScans);
        std::longjmp(error->jump, 1);
    }
}

void installErrorHandler(CodecError& error)
{
    jpeg_std_error(&error.manager);
    error.manager.error_exit = failWithCodecMessage;
    error.manager.emit_message = noteMissingData;
    error.message[0] = '\0';
    error.stage = DecodeStage::headers;
    error.dataEndedEarly = false;
    error.firstMissingRow = 0;
}

std::int64_t roundedUp(std::int64_t value, std::int64_t step) { return (value + step - 1) / step * step; }

// The memory decoding takes: the raster and, for a file of several scans, the codec's buffer of
// every block's coefficients, two bytes each, its rows and columns of blocks padded to whole
// groups of the component's sampling (known once the first scan's header is read).
std::int64_t decodingBytes(const jpeg_decompress_struct& cinfo, bool withCoefficients)
{
    std::int64_t bytes = std::int64_t{cinfo.image_width} * cinfo.image_height * (cinfo.num_components == 1 ? 1 : 3);
    if (withCoefficients)
        for (int i = 0; i < cinfo.num_components; ++i) {
            const jpeg_component_info& c = cinfo.comp_info[i];
            bytes += roundedUp(c.width_in_blocks, c.h_samp_factor) * roundedUp(c.height_in_blocks, c.v_samp_factor) *
                     DCTSIZE2 * std::int64_t{sizeof(JCOEF)};
        }
    return bytes;
}

// Whether the file may cost what decoding it takes; says why not when it may not.
bool decodingAffordable(const jpeg_decompress_struct& cinfo, std::size_t fileSize, bool withCoefficients,
                        CodecError& error)
{
    const std::int64_t allowed =
        std::max(kDecodingBytesAnyFileMay, static_cast<std::int64_t>(fileSize) * kMaxDecodingBytesPerFileByte);
    if (decodingBytes(cinfo, withCoefficients) <= allowed)
        return true;
    std::snprintf(error.message, sizeof error.message, "JPEG file of %zu bytes declares %u x %u pixels", fileSize,
                  cinfo.image_width, cinfo.image_height);
    return false;
}

// Drives the decoder; `raster` and `cmykRow` are the caller's, so they survive a jump out.
bool runDecoder(jpeg_decompress_struct& cinfo, jpeg_progress_mgr& progress, CodecError& error,
                std::span<const std::uint8_t> file, cv::Mat& raster, std::vector<std::uint8_t>& cmykRow)
{
    switch (setjmp(error.jump)) {
    case 0: break;
    case kJumpDataEnded:
        // Cut within the tables after the frame header: the picture is all missing, but its size
        // and kind are known.
        if (raster.empty() && error.stage == DecodeStage::headers &&
            rasterSizeAllowed(cinfo.image_width, cinfo.image_height) &&
            (cinfo.num_components == 1 || cinfo.num_components == 3 || cinfo.num_components == 4) &&
            decodingAffordable(cinfo, file.size(), false, error))
            raster.create(int(cinfo.image_height), int(cinfo.image_width),
                          cinfo.num_components == 1 ? CV_8UC1 : CV_8UC3);
        return !raster.empty();
    default: return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = limitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    const int components = cinfo.num_components;
    if (components == 1)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (components == 3)
        cinfo.out_color_space = JCS_EXT_BGR;
    else if (components == 4)
        cinfo.out_color_space = JCS_CMYK;
    else
        return false;
    if (!rasterSizeAllowed(cinfo.image_width, cinfo.image_height))
        return false;
    if (!decodingAffordable(cinfo, file.size(), jpeg_has_multiple_scans(&cinfo), error))
        return false;
    error.stage = jpeg_has_multiple_scans(&cinfo) ? DecodeStage::wholeImage : DecodeStage::rowByRow;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    raster.create(static_cast<int>(cinfo.output_height), width, components == 1 ? CV_8UC1 : CV_8UC3);
    if (components == 4)
        cmykRow.resize(4 * static_cast<std::size_t>(width));
    while (cinfo.output_scanline < cinfo.output_height) {
        const int row = static_cast<int>(cinfo.output_scanline);
        JSAMPROW target = components == 4 ? cmykRow.data() : raster.ptr(row);
        jpeg_read_scanlines(&cinfo, &target, 1);
        // Four-channel files are CMYK or YCCK (decoded to CMYK); files with an Adobe marker
        // store the inks inverted, as Photoshop writes them.
        if (components == 4)
            cmykRowToBgr(cmykRow.data(), raster.ptr(row), width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Drives the encoder into `out`.
bool runEncoder(std::FILE* out, const cv::Mat& raster, CodecError& error)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(raster.cols);
    cinfo.image_height = static_cast<JDIMENSION>(raster.rows);
    const bool grey = raster.channels() == 1;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults give YCbCr with 2x2 chroma subsampling for colour and one grey component.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.ptr(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

cv::Mat decodeJpeg(std::span<const std::uint8_t> file, std::string& codecError)
{
    codecError.clear();
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    jpeg_progress_mgr progress{};
    CodecError error;
    installErrorHandler(error);
    cinfo.err = &error.manager;
    cv::Mat raster;
    std::vector<std::uint8_t> cmykRow;
    bool ok = false;
    try {
        ok = runDecoder(cinfo, progress, error, file, raster, cmykRow);
    } catch (const std::exception&) {  // the raster could not be allocated
        ok = false;
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        codecError = error.message;
        return {};
    }
    if (error.dataEndedEarly) {
        if (error.stage == DecodeStage::rowByRow)
            raster.rowRange(int(std::min<JDIMENSION>(error.firstMissingRow, JDIMENSION(raster.rows))), raster.rows)
                .setTo(cv::Scalar::all(128));
        codecError = std::string(error.message) + kMissingPartGrey;
    }
    return raster;
}

cv::Mat readJpegFile(const std::string& path, std::string& codecError)
{
    codecError.clear();
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    return bytes ? decodeJpeg(*bytes, codecError) : cv::Mat();
}

bool writeJpegFile(const std::string& path, const cv::Mat& raster, std::string& codecError)
{
    codecError.clear();
    if (raster.empty() || raster.dims != 2 || (raster.type() != CV_8UC1 && raster.type() != CV_8UC3))
        return false;
    CodecError error;
    installErrorHandler(error);
    bool ok = writeFileReplacing(path, [&](std::FILE* out) { return runEncoder(out, raster, error); });
    if (!ok)
        codecError = error.message;
    return ok;
}

}  // namespace tarkel
