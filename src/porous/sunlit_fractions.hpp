// Sunlit fractions of porous objects: one finished sun picture turned into
// sunlit pixel counts per facet (irea, irea2) and per-element sunlit shares,
// written to "subdarea.dat" (whole scene drawn) or "subdarea0.dat" (one
// polygon drawn, base mode); and the reader of those files.
//
// Routines: `hist_for_irad`, `hist2`, `getirea2`, `read_subdarea`, `vdiff`.
#pragma once

#include <cstdint>
#include <vector>

#include "porous/elements.hpp"
#include "state/shared_state.hpp"

namespace porous {

// How the elements of a porous object are listed for its sunlit shares,
// which decides how the codes of its pixels in pic_sub are read.
enum class listing : std::uint8_t {
  none,      // not handled (solid, skipped, or not the selected polygon)
  elements,  // sub-leaves, trunk faces or soil triangles: code j is element j
  gap,       // crown drawn as random points: code 100 disc + 10 column + row in a textured pass
  gap_trunk  // trunk drawn as random points: one element standing for the object
};

// The elements of one porous object as the sunlit shares take them.
struct element_terms {
  listing how = listing::none;
  std::int32_t n = 0;         // elements listed, at most nmax
  bool above_pixel = false;   // sub-leaves or trunk faces whose two sides both exceed a pixel of the
                              // picture: one that paints nothing stands edge-on to the sun
  std::vector<float> fupper;  // [e] upper-face share u(e): the share of its sunlit area credited to side 1
  std::vector<float> subcos;  // [e] cosine term k(e) toward the sun (rows 1 and 2 of a gap crown: q1, q2
                              // before the discs overwrite them)
};

// Lists the elements of porous object p as a sun projection draws them
// (sub-leaves, trunk faces, texture discs of a gap crown, one element for a
// gap trunk, soil triangles) and takes their terms toward the sun (zen, azim
// in radians, sun the unit vector toward it): sub-leaves and trunk faces
// u = 0.5 + 0.5 cos(inclination) and k the signed cosine of their normal;
// gap crowns u and k from the object's G-function (k = q1 + q2 per disc);
// a gap trunk u = 0.5, k = 0.5 sin(zen); soil triangles u = 0.5 + 0.5 n_z
// and k = |n . sun|. Nothing is listed (how none) for a solid polygon, a
// layer height of 0 or less, fewer than 3 corners or nmax = 1.
element_terms element_sun_terms(state::sharedef& s, std::int32_t p, float zen, float azim, const float* sun,
                                std::int32_t nmax, element_list& list);

// Counts the sun picture pic / pic_sub (drawn while crsubleaf was allocated,
// with pint holding that projection's pixel counts) into irea and irea2,
// 2 jjc entries each:
// - solid polygon k: its pixels in irea(k) when its side 1 faces the sun, else
//   in irea2(k); irea(N + k), irea2(N + k) repeat them;
// - porous object (0 < plai < 0.9): the cosine-weighted sunlit shares of the
//   upper and lower faces of its elements in irea(k), irea2(k), the plain
//   shares in irea(N + k), irea2(N + k), each times pint(k), truncated;
//   averaged over the elements that painted a pixel and those larger than a
//   pixel both ways that painted none on the picture (edge-on to the sun,
//   unlit), leaving out those marked state::beyond_picture;
// - rough soil (plai > 0.99): the cosine-weighted sunlit pixels of its 36
//   soil triangles in irea(k) = irea2(k), the plain ones in the second halves.
// sun is the unit vector toward the sun; the sun angles come from theta_sun
// and phi_sun. With polyidtodraw > 0 only that polygon is handled and the
// file is "subdarea0.dat", else "subdarea.dat".
void hist_for_irad(state::sharedef& s, std::int32_t jjc, const float* sun);

// Reads "subdarea0.dat" (which = 0) or "subdarea.dat" (any other value):
// fsubarea becomes rows x jjc with element value e of polygon p's record at
// (e, p), nnleaf (jjc + 1 entries) the element count of each record;
// everything else 0. rows is nmaxnumleaf for "subdarea0.dat"; for
// "subdarea.dat", where a textured crown drawn as points has nine cell
// values per disc, min(9 nmaxnumleaf, 2999) (at least nmaxnumleaf). A
// record of more values, or of a polygon outside 1..jjc, stops the run
// naming the file. A missing file prints
// "WARNING: <name> is missing" and leaves both tables zero.
void read_subdarea(state::real_table& fsubarea, std::int32_t which, std::vector<std::int16_t>& nnleaf,
                   std::int32_t nmaxnumleaf, std::int32_t jjc);

// irea2(k) as a real.
float getirea2(const state::sharedef& s, std::int32_t k);

// c = a - b for 3-vectors.
void vdiff(float* c, const float* a, const float* b);

// Whole-polygon sunlit/shaded classifier of a view picture: for every polygon
// the affine view-to-sun pixel map is built from its first three corners;
// each pixel of the view picture pic owned by polygon k (1..jjc, either sign)
// is mapped into the sun picture pic2 and counted into irea(k) when a pixel
// of the 3 x 3 block around the mapped position belongs to polygon k, else
// into irea2(k). (zen, azim) is the view direction in radians; the sun
// direction comes from theta_sun and phi_sun, the pixel mapping from scalea,
// offa, offb. irea and irea2 are cleared first; the sunlit and shaded totals
// are printed.
void hist2(state::sharedef& s, std::int32_t jjc, float zen, float azim);

}  // namespace porous
