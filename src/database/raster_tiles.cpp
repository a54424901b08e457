/*
 * Converts between a raster and its tiles: tileRect maps a tile index to the rectangle it covers,
 * packTiles copies every rectangle into its own zero-filled slot of one buffer, and unpackTile
 * copies one slot back. Both directions rely on the same tile order, so a raster of the same size,
 * type and channel count must be given to unpack.
 */
#include "database/raster_tiles.h"

#include <cstring>

namespace tarkel {

namespace {

// Rounds up: a width of 100 gives (100 + 31) / 32 = 4 tiles, the last covering 4 pixels.
int tilesAcross(int pixels) { return (pixels + kTileSide - 1) / kTileSide; }

// The part of the raster that tile `index` covers.
cv::Rect tileRect(cv::Size size, int index)
{
    int across = tilesAcross(size.width);
    // Index 5 of a 100-wide raster (4 across) starts at x 32, y 32.
    int x = index % across * kTileSide;
    int y = index / across * kTileSide;
    // Width and height are clipped at the right and bottom edges; a 100 x 100 raster's index 15
    // covers 4 x 4 pixels.
    return {x, y, std::min(kTileSide, size.width - x), std::min(kTileSide, size.height - y)};
}

}  // namespace

int tileBytes(int channels) { return kTileSide * kTileSide * channels; }

int tileCount(cv::Size size) { return tilesAcross(size.width) * tilesAcross(size.height); }

std::vector<uint8_t> packTiles(const cv::Mat& raster)
{
    const int channels = raster.channels();
    const size_t bytes = static_cast<size_t>(tileBytes(channels));
    const int count = tileCount(raster.size());
    std::vector<uint8_t> tiles(bytes * static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        cv::Rect r = tileRect(raster.size(), i);
        uint8_t* tile = tiles.data() + bytes * static_cast<size_t>(i);
        // Each covered row goes to the start of its tile row, whose stride is a full tile width,
        // so the uncovered right part keeps its zeros.
        for (int row = 0; row < r.height; ++row)
            std::memcpy(tile + static_cast<size_t>(row) * kTileSide * channels, raster.ptr(r.y + row, r.x),
                        static_cast<size_t>(r.width) * channels);
    }
    return tiles;
}

void unpackTile(cv::Mat& raster, int index, const uint8_t* tile)
{
    const int channels = raster.channels();
    cv::Rect r = tileRect(raster.size(), index);
    for (int row = 0; row < r.height; ++row)
        std::memcpy(raster.ptr(r.y + row, r.x), tile + static_cast<size_t>(row) * kTileSide * channels,
                    static_cast<size_t>(r.width) * channels);
}

}  // namespace tarkel
