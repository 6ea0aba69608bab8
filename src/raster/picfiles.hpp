// Raw picture files for inspection: the drawable area of an id image as
// "s<n>.raw" (signed 32-bit little-endian) and of a sub-element image as
// "sub<n>.raw" (signed 16-bit little-endian). No header: rows 1..h, each
// holding columns 1..w; row 0 and column 0 are not written.
#pragma once

#include <cstdint>
#include <string>

namespace raster {

// File names: the prefix, then n in decimal without leading zeros or blanks,
// then ".raw". The sub-element name is held in 10 characters.
std::string picname(std::int32_t n);
std::string picsubname(std::int32_t n);

// picture: an image of (w + 1) x (h + 1) values, column index fastest.
// A file that cannot be written is an unchecked input/output failure.
void writepic(std::int32_t n, const std::int32_t* picture, std::int32_t w, std::int32_t h);
void writepicsub(std::int32_t n, const std::int16_t* picture, std::int32_t w, std::int32_t h);

}  // namespace raster
