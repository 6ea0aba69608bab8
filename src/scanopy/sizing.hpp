// Sizing, allocation, clearing and release of the shared arrays of scanopy.
// The sizes come from the first records of "poly.in" and "optics.in" and from
// the command line; they are fixed once for the whole run.
#pragma once

#include <cstdint>

#include "state/scene_mapping.hpp"
#include "state/shared_state.hpp"

namespace scanopy {

inline constexpr std::int64_t maxhash_cap = 10000000;  // pair-table capacity limit
inline constexpr std::int32_t max_polygons = 536870911;  // 4N vertex slots stay a 32-bit count

struct run_sizes {
  std::int32_t n = 0;          // polygon count (maxpoly)
  std::int32_t facets = 0;     // 2N
  std::int32_t maxpoint = 0;   // 4N vertex slots
  std::int64_t maxhash = 0;    // capacity of the view-factor pair table
};

// Capacity of the pair table: N (1000 + 0.001 N) with "bidir", else
// N (3000 + 0.001 N), in single precision and truncated; 60 N with "spec";
// at most 10,000,000.
std::int64_t size_maxhash(std::int32_t n, bool loadb, bool dospec);

// Side of the edge work image: the resolution, for every polygon count (a
// narrower image would refuse polygons wider than it, such as the soil under
// a large canopy).
std::int32_t size_npad(std::int32_t n, std::int32_t mxpic);

// Reads N from "poly.in" record 3 and maxcat, maxband from "optics.in"
// record 1 (with their report lines), and derives every size; sets maxcat,
// maxband, npad and nhash in the shared state.
run_sizes read_sizes(state::sharedef& s, bool loadb);

// Allocates the driver's arrays (element 0 of numbered arrays unused) and
// prints "  >>allocate all done". A failed allocation is an unchecked failure.
void allocate_all(state::sharedef& s, const run_sizes& z);

// Allocates the images (pic, pic1, pic2, pic_sub, zbuffer: mxpic x mypic;
// pad: npad x npad), every pixel zero, in place of any held before.
void allocate_images(state::sharedef& s);

// Pictures grow pixels wider on every side at the same pixel scale: mxpic,
// mypic and npad grow by 2 grow, the offsets of s and of pix (which the
// projections take) by grow, so every point of the scene lies grow pixels
// farther from the first column and row; the images are allocated anew.
// Nothing for a growth of 0.
void widen_pictures(state::sharedef& s, state::pixel_map& pix, std::int32_t grow);

// Clears the arrays the driver owns and sets nlist to 1 in every vertex slot.
void clear_all(state::sharedef& s, const run_sizes& z);

// Releases the arrays freed at the normal end of a run; the images, pad, isc
// and islotfull stay until the process ends.
void release_all(state::sharedef& s);

}  // namespace scanopy
