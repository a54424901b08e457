// Rasters cut into 32 x 32 tiles for the blob rows: rows of tiles from the top, each row from the
// left; a tile is the whole pixel buffer of a 32 x 32 image of the raster's channel count, and a
// short tile at the right or bottom edge fills its top-left part.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tarkel {

constexpr int kTileSide = 32;

// 1024 bytes for one channel, 3072 for three.
int tileBytes(int channels);
int tileCount(cv::Size size);

// Every tile of the raster in tiling order, one after the other; the bytes a short tile does
// not cover are 0.
std::vector<uint8_t> packTiles(const cv::Mat& raster);
// Copies the covered part of tile `index` into the raster.
void unpackTile(cv::Mat& raster, int index, const uint8_t* tile);

}  // namespace tarkel
