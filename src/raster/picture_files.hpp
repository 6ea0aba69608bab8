// Raw picture files for inspection: the drawable area of an id image as
// "s<n>.raw" (signed 32-bit little-endian) and of a sub-element image as
// "sub<n>.raw" (signed 16-bit little-endian). No header: rows 1..h, each
// holding columns 1..w; row 0 and column 0 are not written.
//
// The same family holds four routines that no program calls: readpic and
// readraw read such an id-image file back, writeraw writes one under a name
// of its own, and writepad saves the edge work image.
//
// Routines: `writepic`, `writepicsub`, `readpic`, `readraw`, `writeraw`, `writepad`.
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

// Reads "s<n>.raw" (the number written in four columns, blanks dropped) into
// rows 1..h, columns 1..w of the id image picture, between the lines
// "restoring projected Image" and "restore done". A missing or short file is
// an unchecked input/output failure.
void readpic(std::int32_t n, std::int32_t* picture, std::int32_t w, std::int32_t h);

// "<prefix><n>.raw", the number as in picname.
std::string rawname(char prefix, std::int32_t n);
// Writes the id image as writepic does (the same lines), to rawname(prefix, n).
void writeraw(char prefix, std::int32_t n, const std::int32_t* picture, std::int32_t w, std::int32_t h);
// Reads rawname(prefix, n) back into rows 1..h, columns 1..w; no lines. A
// missing or short file is an unchecked input/output failure.
void readraw(char prefix, std::int32_t n, std::int32_t* picture, std::int32_t w, std::int32_t h);

// Writes the edge work image, w x h cells from 1 (cell (i, j) at
// (i - 1) + w (j - 1)), as rows 1..h of columns 1..w to "pad<n>.raw" (the
// number as in picname), after the line "    >>saving PAD Image " with the
// name.
void writepad(std::int32_t n, const std::int32_t* pad, std::int32_t w, std::int32_t h);

}  // namespace raster
