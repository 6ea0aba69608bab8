// The rasters one projection draws into, as the scan converters see them.
//
// Picture rasters (id images, depth image, sub-element images) run over
// columns 0..mxpic and rows 0..mypic with the column index fastest: pixel
// (x, y) lies at x + (mxpic + 1) * y. Row 0 and column 0 exist but the
// outside test keeps every large polygon, and the centre of every small one,
// off them. The edge work image `pad` is npad x npad and indexed from 1:
// local cell (i, j) lies at (i - 1) + npad * (j - 1).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/rounding.hpp"
#include "state/shared_state.hpp"

namespace raster {

// One rounded vertex pixel: column x, row y.
struct vertex_pix {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Rounded vertex pixels of one polygon, vertices 1..nl at positions 0..nl-1.
using pol_t = std::array<vertex_pix, 4>;

// Pixel coordinates farther off the picture than this (and non-finite ones)
// are held at it before they become integers: such a pixel is refused by the
// outside tests all the same, and box widths stay within 32 bits.
inline constexpr float far_pixel = 1073741824.0f;  // 2^30

// x truncated toward zero, as a pixel column or row (points and elements).
inline std::int32_t pixel_trunc(float x) {
  if (!(x > -far_pixel)) return -static_cast<std::int32_t>(far_pixel);
  if (!(x < far_pixel)) return static_cast<std::int32_t>(far_pixel);
  return static_cast<std::int32_t>(x);
}

// x rounded to the nearest pixel, halves away from zero (polygon corners).
inline std::int32_t pixel_round(float x) {
  if (!(x > -far_pixel)) return -static_cast<std::int32_t>(far_pixel);
  if (!(x < far_pixel)) return static_cast<std::int32_t>(far_pixel);
  return rnd::nint(x);
}

// The rasters of one pass. The id image is the one the caller draws into
// (`pic`, `pic1` or `pic2`); depth and edge work images are the shared ones.
struct scan_images {
  std::int32_t* pic = nullptr;  // id image drawn into: signed polygon ids, 0 = empty
  float* zbuffer = nullptr;     // depth image: larger is nearer
  std::int32_t* pad = nullptr;  // edge work image, npad x npad
  std::int32_t mxpic = 0;       // largest column index
  std::int32_t mypic = 0;       // largest row index
  std::int32_t npad = 0;        // side of the edge work image

  std::size_t stride() const { return static_cast<std::size_t>(mxpic) + 1; }
  // Offset of picture pixel (x, y); the pixel must lie in the image.
  std::size_t at(std::int32_t x, std::int32_t y) const { return state::pixel(mxpic, x, y); }
  // True for a pixel inside columns 0..mxpic and rows 0..mypic.
  bool in_image(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x <= mxpic && y <= mypic; }
  // First cell of local row j (1-based) of the edge work image.
  std::int32_t* pad_row(std::int32_t j) const { return pad + state::pad_cell(npad, 1, j); }
};

// The rasters of the shared state, drawing into the id image pic3 (the
// member pic, pic1 or pic2 that the caller chose).
inline scan_images images_of(state::sharedef& s, state::int_array& pic3) {
  return {pic3.data(), s.zbuffer.data(), s.pad.data(), s.mxpic, s.mypic, s.npad};
}

// One drawing pass on the edge work image of s, from the opening of this
// guard to the end of its scope. Opening sets ibase to the pass's first
// marker; closing records where the marker stopped. Marks of earlier passes
// all lie below the first marker of a later pass, so they can never match
// its +-ibase, and the image need not be cleared at every pass: it is
// cleared, and the markers start again from 1, only when fewer than 2^30
// markers would be left. A pass draws what it would draw on a cleared image
// with markers from 1, and touches only the cells its polygons cover.
// Every routine that draws into pad runs its pass through this guard.
class pad_pass {
 public:
  static constexpr std::int32_t last_start = std::int32_t{1} << 30;  // highest first marker

  pad_pass(state::sharedef& s, std::int32_t& ibase) : s_(s), ibase_(ibase) {
    if (s_.pad_marker < 1 || s_.pad_marker > last_start) {
      std::fill(s_.pad.begin(), s_.pad.end(), 0);
      s_.pad_marker = 1;
    }
    first_ = s_.pad_marker;
    ibase_ = first_;
  }
  pad_pass(const pad_pass&) = delete;
  pad_pass& operator=(const pad_pass&) = delete;
  // a marker that went backwards (past 2^31 - 1) clears the image before the next pass
  ~pad_pass() { s_.pad_marker = ibase_ >= first_ ? ibase_ : 0; }

  // The first marker of the pass: ibase - first() scan calls have been made.
  std::int32_t first() const { return first_; }

 private:
  state::sharedef& s_;
  std::int32_t& ibase_;
  std::int32_t first_ = 1;
};

// Edge codes of the polygon whose vertex slots are index + 1 .. index + nl:
// element l - 1 is skips(index + l).
inline const std::int32_t* edge_codes(const state::sharedef& s, std::int32_t index) {
  return s.skips.data() + index + 1;
}

// Bounding box of a large polygon and its offsets into the edge work image:
// edge work cell (i, j) is picture pixel (minx1 + i, miny1 + j).
struct scan_box {
  std::int32_t minx = 0, maxx = 0, miny = 0, maxy = 0;
  std::int32_t mdifx1 = 0;  // box width, maxx - minx + 1
  std::int32_t mdify1 = 0;  // box height, maxy - miny + 1
  std::int32_t minx1 = 0;   // minx - 1
  std::int32_t miny1 = 0;   // miny - 1
};

inline scan_box make_box(const pol_t& pol, int nl) {
  scan_box b;
  b.minx = b.maxx = pol[0].x;
  b.miny = b.maxy = pol[0].y;
  for (int i = 1; i < nl; ++i) {
    if (pol[i].x < b.minx) b.minx = pol[i].x;
    if (pol[i].x > b.maxx) b.maxx = pol[i].x;
    if (pol[i].y < b.miny) b.miny = pol[i].y;
    if (pol[i].y > b.maxy) b.maxy = pol[i].y;
  }
  // widths of a box far off the picture may exceed 32 bits: they wrap (defined in
  // unsigned arithmetic), and the outside test refuses such a box on its corners first
  b.mdifx1 =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b.maxx) - static_cast<std::uint32_t>(b.minx) + 1u);
  b.mdify1 =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b.maxy) - static_cast<std::uint32_t>(b.miny) + 1u);
  b.minx1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(b.minx) - 1u);
  b.miny1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(b.miny) - 1u);
  return b;
}

// Outside test of a large polygon: the whole box must lie in columns
// 1..mxpic and rows 1..mypic and fit the edge work image.
inline bool box_outside(const scan_box& b, const scan_images& img) {
  return b.minx < 1 || b.miny < 1 || b.maxx > img.mxpic || b.maxy > img.mypic || b.mdifx1 > img.npad ||
         b.mdify1 > img.npad;
}

}  // namespace raster
