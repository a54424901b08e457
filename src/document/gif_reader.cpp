#include "document/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <gif_lib.h>

#include "document/file_bytes.h"
#include "document/raster_limits.h"

namespace tarkel {

namespace {

struct MemoryInput {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int wanted)
{
    MemoryInput* input = static_cast<MemoryInput*>(gif->UserData);
    std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), input->file.size() - input->position);
    std::memcpy(buffer, input->file.data() + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

// Rows of an interlaced image arrive in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    return order;
}

// Skips extension blocks up to the first image descriptor; false at the end of the stream or
// on a read error. Only the first image is decoded, so a hostile animation cannot make us
// decode every frame.
bool findFirstImage(GifFileType* gif)
{
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
        }
    } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
    return type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) != GIF_ERROR;
}

cv::Mat decodeFirstImage(GifFileType* gif)
{
    if (!findFirstImage(gif))
        return {};
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map || !rasterSizeAllowed(image.Width, image.Height))
        return {};
    std::array<cv::Vec3b, 256> colours{};
    const int mapSize = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < mapSize; ++i)
        colours[i] = cv::Vec3b(map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red);

    cv::Mat raster(image.Height, image.Width, CV_8UC3);
    std::vector<GifPixelType> indices(static_cast<std::size_t>(image.Width));
    for (int y : rowOrder(image.Height, image.Interlace)) {
        if (DGifGetLine(gif, indices.data(), image.Width) == GIF_ERROR)
            return {};
        cv::Vec3b* out = raster.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.Width; ++x)
            out[x] = colours[indices[x]];
    }
    return raster;
}

}  // namespace

cv::Mat decodeGif(std::span<const std::uint8_t> file)
{
    MemoryInput input{file};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readFromMemory, &error);
    if (!gif)
        return {};
    cv::Mat raster;
    try {
        raster = decodeFirstImage(gif);
    } catch (const std::exception&) {  // the raster could not be allocated
        raster.release();
    }
    DGifCloseFile(gif, &error);
    return raster;
}

cv::Mat readGifFile(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    return bytes ? decodeGif(*bytes) : cv::Mat();
}

}  // namespace tarkel
