// Fixed-size picture helpers that no program runs: a polygon fill into the 512 x 482
// display picture through a 200 x 200 marker grid, TGA picture files with
// 16-bit pixels, and two raw dumps. Nothing of the three programs calls
// them; the legacy graphics save their pictures through putpic.
//
// The display picture is 512 columns by 482 rows, row by row, with 1-based
// pixel coordinates: pixel (x, y) is element 512 * (y - 1) + (x - 1). Its
// first elements carry the mode and header values of the TGA routines:
// element 1 (index 0) the mode, elements 2..5 origin x, origin y, width,
// height, and the low bytes of the following elements the file name.
//
// Routines: `gridclear`, `gridline`, `fillpoly`, `putpic`, `getpic`, `gttpic`, `putshort`,
// `lobyte`, `mkshort`, `dumpraw`, `dumpsunraw`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace legacy {

inline constexpr int pic_cols = 512;   // display picture columns
inline constexpr int pic_rows = 482;   // display picture rows
inline constexpr int grid_side = 200;  // side of the fill grid

// Element of display pixel (x, y), both from 1.
inline std::size_t pic_at(int x, int y) {
  return static_cast<std::size_t>(pic_cols) * static_cast<std::size_t>(y - 1) +
         static_cast<std::size_t>(x - 1);
}

// Fill grid: 200 x 200 cells (cell (x, y) at 200 y + x) and its marker counter.
struct fill_grid {
  std::vector<std::int32_t> cells = std::vector<std::int32_t>(grid_side * grid_side, 0);
  std::int32_t marker = 0;
};

// All cells and the marker counter to 0.
void gridclear(fill_grid& g);
// Bresenham line from cell (x1, y1) to (x2, y2) with the current marker;
// both end cells are set. Cells off the grid are not written.
void gridline(fill_grid& g, int x1, int y1, int x2, int y2);
// Fills the polygon of n vertices (x at 2i, y at 2i + 1) with value into the
// 16-bit display picture; count is the number of pixels filled. A polygon
// whose box touches column or row 0, passes the picture or is 200 pixels or
// more wide or high is not drawn (count 0).
void fillpoly(fill_grid& g, std::span<const std::int32_t> vertices, int n, std::int16_t value,
              std::span<std::int16_t> picture, std::int32_t& count);

// Appends v as 16-bit little-endian.
void putshort(std::vector<std::uint8_t>& buf, std::int32_t v);
// Low byte of v.
inline std::int32_t lobyte(std::int32_t v) { return v & 0xFF; }
// 16-bit value from a low and a high byte.
inline std::int32_t mkshort(std::int32_t lo, std::int32_t hi) { return (lo & 0xFF) | ((hi & 0xFF) << 8); }

// Writes the display picture (32-bit elements) as a run-length encoded TGA
// file of 16-bit pixels. With a = 1024 and b = 964 the picture (then 1024 x
// 964 elements) is first reduced in place to 512 x 482 by 2 x 2 means, per
// colour channel when c = 0, as grey when c = 1. Returns 0, or 1 when the
// file cannot be opened.
int putpic(std::span<std::int32_t> picture, int a, int b, int c);
// Reads a TGA file of type 2 or 10 with 16-bit pixels into the display
// picture at its origin, clearing the rest unless the mode is 2. Returns 0,
// or 1 for a bad file or a header beyond the picture.
int getpic(std::span<std::int16_t> picture);
// As getpic, but writes only the non-zero pixels that fall in the picture
// and clears nothing.
int gttpic(std::span<std::int16_t> picture);

// Writes "<number>.raw": six 32-bit reals per pixel of the 1024 x 964 id
// picture, from the 100-entry tables (six reals an entry): t1 + t2 for a
// positive id, t3 + t4 for a negative one, zeros for 0; a line break per
// row to "a.txt". Returns 1 when a file cannot be opened.
int dumpraw(std::int8_t number, std::span<const std::int32_t> ids, std::span<const float> t1,
            std::span<const float> t2, std::span<const float> t3, std::span<const float> t4);
// Writes "sun<number>.raw": rows 1..rows of columns 1..columns of a picture
// 5001 elements wide, 32 bits each. Returns 1 when the file cannot be opened.
int dumpsunraw(std::int32_t number, std::span<const std::int32_t> picture, std::int32_t rows,
               std::int32_t columns);

inline constexpr int dump_cols = 1024;  // id picture of dumpraw
inline constexpr int dump_rows = 964;
inline constexpr int dump_entries = 100;  // entries of each dumpraw table
inline constexpr int dump_values = 6;     // reals of an entry and of a pixel
inline constexpr int sun_width = 5001;    // row width of the dumpsunraw picture

}  // namespace legacy
