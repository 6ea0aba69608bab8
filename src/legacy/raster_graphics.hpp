// Drawing routines of the raster module that no program runs, made for a display
// picture of 512 x 482 pixels with 15-bit colours (value = 1024 r + 32 g + b,
// channels 0..31): one-colour and shaded triangle fills walked through a row
// table, polygon fan fills, colour packing, the picture-window writer, an
// early scene scale and a vertex de-duplication step. Several stop at once:
// they were never adapted to the images of the current rasteriser.
//
// Images are laid out as the id images: (0:mxpic, 0:mypic), columns fastest.
//
// Routines: `line`, `point`, `scan`, `save`, `scale`, `scale1`, `srgb`, `jrgb`, `lnabs2`, `lnabs3`,
// `lnabs4`, `pfilc`, `polyf1`, `polyfa`, `polyfb`, `triadd`, `trian3`, `trian4`, `trian9`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/random.hpp"
#include "state/shared_state.hpp"

namespace raster {

inline constexpr std::int32_t max_table_rows = 964;  // rows of the row table

// Row table of a triangle walk: for each picture row 1..964 the columns of
// its two span ends, and in the shaded fill the depth and the three colour
// channels there. Index [row][end], end 0 or 1.
struct row_table {
  std::vector<std::array<std::int32_t, 2>> col = std::vector<std::array<std::int32_t, 2>>(max_table_rows + 1);
  std::vector<std::array<float, 2>> depth = std::vector<std::array<float, 2>>(max_table_rows + 1);
  std::vector<std::array<std::array<std::int32_t, 2>, 3>> rgb =
      std::vector<std::array<std::array<std::int32_t, 2>, 3>>(max_table_rows + 1);
};

// Triangle corners: pixel columns xx, rows yy, corners 0..2.
using tri_i = std::array<std::int32_t, 3>;
// Corner colours: channel r, g, b of each corner.
using tri_rgb = std::array<std::array<std::int32_t, 3>, 3>;

[[noreturn]] void line(std::int32_t ix1, std::int32_t iy1, std::int32_t ix2, std::int32_t iy2,
                       std::int32_t iwidth, std::int32_t ic, std::span<std::int16_t> pic);
[[noreturn]] void point(std::int32_t ix1, std::int32_t iy1, std::int32_t iwidth, std::int32_t ic,
                        std::span<std::int16_t> pic);
[[noreturn]] void polyf1(std::span<const float> xp, std::span<const float> yp, int nl, std::int32_t ics,
                         std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic,
                         std::int32_t& jarea);
[[noreturn]] void trian4(const tri_i& xx, const tri_i& yy, std::int32_t icc, std::span<std::int16_t> pic,
                         std::int32_t& npixel);
[[noreturn]] void scale1();

// Fan fill (vertex 1, i, i + 1) with trian3 in the colour ics packed by jrgb.
void polyfa(std::span<const float> xp, std::span<const float> yp, int nl,
            const std::array<std::int32_t, 3>& ics, std::span<std::int32_t> pic, std::int32_t mxpic,
            std::int32_t mypic);
// The same fan fill with the colour value ic1 as given.
void pfilc(std::span<const float> xp, std::span<const float> yp, int nl, std::int32_t ic1,
           std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic);
// Shaded fill with its own depth buffer: 3 vertices one trian9 triangle, 4
// vertices four triangles of two neighbouring corners and the centre. tricol
// holds the colour of each vertex.
void polyfb(std::span<const float> xp, std::span<const float> yp, std::span<const float> zp, int nl,
            std::span<std::int32_t> pic, std::int32_t mxpic, std::int32_t mypic,
            std::span<const std::array<std::int32_t, 3>> tricol, std::span<float> zbuff, rng::uniform& gen);

// One-colour triangle fill.
void trian3(const tri_i& xx, const tri_i& yy, std::int32_t icc, std::span<std::int32_t> pic,
            std::int32_t mxpic, std::int32_t mypic);
// Shaded triangle fill: depths zzr and colours tricol of the corners, written
// where nearer (larger) than zbuff, with the colour dither of gen.
void trian9(const tri_i& xx, const tri_i& yy, std::span<std::int32_t> pic, std::int32_t mxpic,
            std::int32_t mypic, std::span<float> zbuff, const tri_rgb& tricol,
            const std::array<float, 3>& zzr, rng::uniform& gen);

// Walks the edge from corner `from` to corner `to` (to lying on a row not
// above from) row by row, storing in end dest of the row table the edge
// column (lnabs2), the depth (lnabs3) or the colour channel ch with dither
// rn (lnabs4). Rows before 1 are skipped, rows after mypic are not walked.
void lnabs2(int from, int to, int dest, const tri_i& xx, const tri_i& yy, row_table& t, std::int32_t mxpic,
            std::int32_t mypic);
void lnabs3(int from, int to, int dest, const tri_i& yy, const std::array<float, 3>& zz, row_table& t,
            std::int32_t mypic);
void lnabs4(int from, int to, int dest, const tri_i& yy, const tri_rgb& tricol, int ch, row_table& t,
            std::int32_t mypic, float rn, rng::uniform& gen);

// Pixels of rows y1..y2 of the row table: the sum of |left - right| + 1.
void triadd(std::int32_t y1, std::int32_t y2, const row_table& t, std::int32_t& npixel);

// Unpacks and packs a 15-bit colour.
void srgb(std::int32_t pixel, std::array<std::int32_t, 3>& rgb);
void jrgb(std::int32_t& pixel, const std::array<std::int32_t, 3>& rgb);

// Writes the window (ix1, iy1, ixx x iyy) of the picture through putpic to
// the name fylen with characters 4 to 6 replaced by the digits of iii; isize
// receives the file size in kilobytes (0 when nothing was written).
void save(const std::string& fylen, std::int32_t iii, std::span<const std::int32_t> pic, std::int32_t mxpic,
          std::int32_t mypic, std::int32_t& isize, std::int32_t ix1, std::int32_t iy1, std::int32_t ixx,
          std::int32_t iyy);

// Early pixel mapping centring the scene's vertices 1..max(zpoint(1..jj))
// in a 491 x 466 window. xvw receives the scene centre, dist its radius.
void scale(float& a, float& b, float& c, float& d, state::point3& xvw, float& dist,
           const std::vector<state::point3>& za, const std::vector<std::int32_t>& zpoint, std::int32_t jj,
           float& delx, float& dely);

// Vertex de-duplication: zpoint(jzpn) receives the index of the point among
// jza down to jza0 exactly equal to zpq, or of zpq appended with colour ic.
void scan(std::int32_t ic, std::vector<std::int32_t>& ncol, const state::point3& zpq,
          std::vector<state::point3>& za, std::vector<std::int32_t>& zpoint, std::int32_t jza0,
          std::int32_t& jza, std::int32_t jzpn, std::int32_t mza);

}  // namespace raster
