// The tiled reflectance driver: a scene whose larger extent is 150 m or more
// is cut into squares of 500 m, and for every view direction and every
// square a sun picture and a view picture are drawn at full resolution with
// the mapping zoomed onto the square. The sunlit/shaded classifier counts the
// visible pixels of the square's polygons (neighbours only hide and shade);
// the counts are summed over the squares and weight the polygons' sunlit and
// shaded radiosities; the product stage writes the directional products.
//
// Set-up reads, in this order and with their progress lines, "darea.dat"
// (checked against the scene and the sun; per polygon the sums over both
// sides go to darea and fd), "optics.in" (not used further), "ref.in" (only
// its specular settings are reported), the view file and "radflux.dat" or,
// with option single, "selfflux.dat"; then it checks what the products step
// reads and removes the products of an earlier run, before its first
// projection. The options "inf" and "-infsize", records 7 to 9
// of "ref.in", the field of view and the soil letter of the view file have no
// effect here; "anis" neither: no soil correction is applied.
//
// All squares of a direction are drawn with one pixel scale, the smallest
// that fits each square's vertices into the picture, so that a pixel stands
// for the same area in every square whose counts are summed; each square is
// still centred in the picture.
//
// The view directions run side by side on the worker threads, each drawing
// the sun and view pictures of every square into a state of its own; what a
// direction leaves in the sums goes in in direction order, so the products
// are those of one thread.
//
// Routines: `brdf_sub`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "raster/polygon_entry.hpp"
#include "reflectance/product_stage.hpp"
#include "reflectance/subscene_projection.hpp"
#include "reflectance/whole_scene_driver.hpp"
#include "state/shared_state.hpp"

namespace reflectance {

// Side of a square sub-scene, m.
inline constexpr float subsize = 500.0f;

// Number of 500 m columns (rows) covering an extent, the last one possibly
// narrower; at least 1, so a flat scene still has its one row.
std::int32_t grid_count(float extent);

// One square of the grid.
struct sub_cell {
  std::int32_t ix = 0, iy = 0;  // column and row, from 1
  sub_scene sub;                // x, y bounds (lo, hi) and height range (element 2), m
  state::point3 centre{};       // centre of the box, m
  float radi = 0.0f;            // largest distance from the centre to a vertex in the square, m (0: none)
};

// The squares of the scene box smin..smax, columns outer and rows inner, and
// the pixel scale that all of them share.
struct sub_grid {
  std::int32_t nx = 0, ny = 0;
  std::vector<sub_cell> cells;
  float a = 0.0f;  // pixels per metre: the smallest of the squares with vertices (0: none has one)
};

// The grid over polygons 1..n of s with extents dx, dy. Bounds are
// inclusive for the height range and the radius; the height range runs from
// the lowest to the highest polygon centre in the square (the middle of the
// scene box when none is).
sub_grid make_sub_grid(const state::sharedef& s, std::int32_t n, const std::array<float, 4>& smin,
                       const std::array<float, 4>& smax, float dx, float dy);

// The radiosities of every polygon, read by the set-up.
struct sub_radiosity {
  state::real_table bs1, bu1, bs2, bu2;  // (b, k): sunlit and shaded radiosity of side 1, side 2
};

// Pixel counts and statistics of one direction, before the category means.
struct direction_counts {
  std::int64_t isum = 0;                // pixels that count in the pixel sum
  std::int64_t nszero = 0, nuzero = 0;  // sunlit, shaded pixels of polygons without radiosity
  std::int32_t ns = 0, nu = 0;          // polygons without sunlit, shaded radiosity
  std::array<std::int64_t, sub_categories + 1> ireas{}, ireau{};  // [c] sunlit, shaded pixels
  std::array<std::int64_t, sub_categories + 1> nlit{}, nshd{};    // [c] polygons with sunlit, shaded pixels
};

// Weighs the radiosities of polygons 1..n with the direction's counts irea,
// irea2 (facets 1..2n) into slot 0 of r, divides by the pixel sum, forms the
// category means, and stores the direction as iac at view zenith zen
// (toward the viewer: sun2): pixel sum, areal pixels, the tables, and the
// near-nadir value or the hemispheric sum. With single, shaded pixels of
// polygons without shaded radiosity stay in the pixel sum. Prints the two
// zero-radiosity lines and "zero proj. area!" for a direction without
// pixels. Stops with "isum overflow detected".
direction_counts weigh_direction(const state::sharedef& s, std::int32_t n, const sub_radiosity& rad,
                                 std::span<const std::int32_t> irea, std::span<const std::int32_t> irea2,
                                 const state::point3& sun2, std::int32_t iac, float zen, bool single,
                                 sub_sums& r);

// The near-nadir value (zen below 0.1 rad) or the hemispheric sum of the
// direction stored in slot iac of r, the last step of weigh_direction.
void albedo_sums(sub_sums& r, std::int32_t iac, float zen);

// The tiled driver over the scene of s (run gives the sun, the scene box and
// the options), ending with the product stage. view receives the basis of
// the last view direction drawn. Stops: "invalid polygon number in
// darea.dat", "isum overflow detected", one stop naming "darea.dat" and the
// radiosity file when they are older than files they are made from
// (check_ages), and, naming the file, a "darea.dat" made for another sun than
// that of s.theta_sun, s.phi_sun (from run.sun_from), a view file of more
// than 2000 directions, a radiosity file whose band count is not that of
// "optics.in", a facet number of "darea.dat" or a polygon category outside
// the tables, and what check_product_inputs refuses.
void brdf_sub(state::sharedef& s, const reflect_run& run, raster::view_dir& view);

}  // namespace reflectance
