// Sub-leaf classification: every visible pixel of a view picture is judged
// sunlit (counted on side 1 or side 2) or shaded by carrying it into the sun
// picture through the view-to-sun map of the element under it; in the base
// scene (one porous polygon drawn) and over a whole scene (the alternative
// reflectance routines); and the sub-leaf view table "subview.dat" with its
// reader.
//
// "subview.dat" (free format, no header, possibly empty): record pairs
//   p n           polygon 1..N and sub-leaf count 0..min(3000, nmaxnumleaf)
//   v1 .. vn      one value per sub-leaf, -128..127
// Nothing writes records into it: the classification creates it empty when
// it is absent and leaves an existing one as it is.
//
// Routines: `hist5`, `hist5new`, `read_subview`.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/large_array.hpp"
#include "state/shared_state.hpp"

namespace porous {

// Name of the sub-leaf view table.
inline constexpr const char* subview_file = "subview.dat";

// The view and sun pictures of one classification.
struct picture_pair {
  const state::int_array& pic;                           // id image of the view picture
  const state::int_array& pic1;                          // id image of the sun picture
  const foundation::large_array<std::int16_t>& picsub;   // element codes of the view picture
  const foundation::large_array<std::int16_t>& pic1sub;  // element codes of the sun picture
};

// View and sun bases and the pixel mapping (column = a u + b, row = c v + d, a = c).
struct view_sun_frame {
  const float* xh;  // screen vectors of the view direction
  const float* yh;
  const float* xhs;  // screen vectors of the sun direction
  const float* yhs;
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// What one call counted (also printed as its summary).
struct hist5_counts {
  std::int32_t sunlit = 0;
  std::int32_t shaded = 0;
  std::int8_t xspmax = -1;  // largest neighbourhood half-width of the drawn polygon's elements
  std::int8_t yspmax = -1;
};

// Classifies the pixels (columns 1..mxpic, rows 1..mypic) of the view picture
// for polygons 1..jjc into irea and irea2 of s (2 jjc facets, cleared first):
// irea(k) sunlit on side 1, irea(N + k) sunlit on side 2, irea2(k) shaded.
// Only polygon polyidtodraw gets element maps; pixels of any other polygon
// count as shaded. Creates "subview.dat" empty when absent. Prints the
// eight summary lines.
hist5_counts hist5new(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
                      const view_sun_frame& f);

// The same classification over the whole scene, for the alternative
// reflectance routines: irea and irea2 of s (2 jjc facets) are cleared, then
// every visible pixel of every polygon 1..jjc is carried into the sun
// picture through the map of the element under it, the elements being those
// the image-mode rasteriser drew (sub-leaves and trunk faces by their list
// rows, the 36 triangles of rough soil, the polygon itself for a solid one):
// sunlit on the face seen to irea(k), sunlit mainly on the other face to
// irea(N + k), shaded to irea2(k). Crowns and trunks drawn as random points
// (the gap options) have no element to map: their pixels count shaded.
// In a scene with textures every porous polygon (0 < plai < 0.9) drawn as
// points with more than one sub-leaf in "subdarea.dat" (read here) and
// pixels seen then has t = irea(k) + irea2(k) split anew, irea(k) =
// trunc(t f), irea2(k) = t - irea(k), irea(N + k) kept (a crown drawn as
// sub-leaves keeps the verdict of its pixels, and with it the hot spot):
// f is the mean sunlit share of its sub-leaves in
// the sun picture (a value of "subdarea.dat" over the sub-leaf's absolute
// cosine to the sun, at most 1), each weighted by its pixels painted in this
// view (crsubleaf). sun_zen and sun_azim are the sun's angles in radians.
// Creates "subview.dat" empty when absent. Prints the eight summary lines of
// the pixel classification.
hist5_counts hist5new_scene(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
                            const view_sun_frame& f, float sun_zen, float sun_azim);

// Sub-leaf view table: value (m, p) of sub-leaf m = 1..rows of polygon
// p = 1..cols at (m - 1) + rows (p - 1).
struct subview_table {
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<std::int8_t> v;

  std::int8_t& operator()(std::int32_t m, std::int32_t p) { return v[at(m, p)]; }
  std::int8_t operator()(std::int32_t m, std::int32_t p) const { return v[at(m, p)]; }
  std::size_t at(std::int32_t m, std::int32_t p) const {
    return static_cast<std::size_t>(m - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(p - 1);
  }
};

// Sizes fsubview to nmaxnumleaf x jjc, all 0, and fills it from the record
// pairs of "subview.dat"; a later pair for the same polygon overwrites the
// sub-leaves it covers. A polygon outside 1..jjc, a count above 3000 or
// nmaxnumleaf, or a value outside -128..127 stops the run naming the file.
void read_subview(subview_table& fsubview, std::int32_t nmaxnumleaf, std::int32_t jjc);

// Older classification that no mode calls: for every porous crown or leaf
// layer (0.1 < plai <= 0.9) it places its own sub-leaves (seed polygon +
// 100000: centres in the bounding box shrunk by a quarter leaf width, heights
// within the layer, inclinations from the category's leaf angle table), takes
// the element of a view pixel from the one-byte image elem (0: the polygon
// itself), and counts the pixel sunlit (irea(k)) when more than a quarter of
// the 3 x 3 sun pixels around its mapped position show polygon k, else
// shaded (irea2(k)). Solid polygons are mapped through their own plane.
void hist5(state::sharedef& s, std::int32_t jjc, const picture_pair& pics,
           const std::vector<std::uint8_t>& elem, const view_sun_frame& f);

}  // namespace porous
