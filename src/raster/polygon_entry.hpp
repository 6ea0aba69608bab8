// Per-polygon entries of the rasteriser and the dispatch by polygon kind.
//
// Every polygon of a projection enters through polyf2new (image mode: view
// and sun pictures, polygon information) or newpf2new (view-factor mode,
// with facet pairs). The entry rounds the projected corners to pixels, takes
// the pixel area, drops a solid polygon that covers no pixel and hands the
// rest to the dispatch of its mode, which draws the polygon by its kind:
//   solid          the plain scan conversion of the mode (pf00new, pf01new)
//   trunk object   its trunk faces, or random points with "gap"/"gapall"
//   crown, layer   its sub-leaves, or random points when "gapall" is given or
//                  "gap" is given and the sub-leaves come out too large
//   rough soil     its 36 soil triangles (image mode only)
// Image mode draws elements far to near with a signed element code each and
// records per-element pixel counts in crsubleaf: every pixel the element
// paints, those over farther elements of its polygon included, while the
// polygon's own count takes each pixel once (state::beyond_picture for an
// element whose scan refused it as reaching beyond the picture); view-factor
// mode draws them in list order with the polygon's own id, reporting pairs.
//
// Routines: `polyf2new`, `newpf2new`, `brfscan5`, `gapscan5`, `polyf2new_sub`, `brfscan5_sub`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "porous/elements.hpp"
#include "raster/images.hpp"
#include "raster/scan_records.hpp"
#include "state/shared_state.hpp"

namespace raster {

// The direction of one projection with its view basis (view2).
struct view_dir {
  float zen = 0.0f;           // zenith, rad
  float azim = 0.0f;          // azimuth, rad
  std::array<float, 3> xh{};  // screen horizontal
  std::array<float, 3> yh{};  // screen vertical
  std::array<float, 3> zh{};  // toward the viewer or the sun
};

// The view basis of (zen, azim) in one record.
view_dir make_view(float zen, float azim);

// Image-mode entry: rounds the corners of poly, takes its pixel area and
// draws it with its signed id into out.pic (the shared pic, pic1 or pic2)
// through brfscan5. The result holds the pixel count (hidden pixels
// included, 0 when nothing was drawn), whether the (last) scan found the
// polygon or element off the picture, and the corner count drawn with;
// out.ibase has been advanced once per scan call.
scan_result polyf2new(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                      const scan_target& out);

// View-factor entry: as polyf2new, and every pixel where the polygon meets
// one already in out.pic reports a facet pair to the shared pair table
// (capacity, fill counter and polygon count N in pairs; ids above N are
// replica ids).
scan_result newpf2new(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                      const scan_target& out, const pair_counting& pairs);

// Image-mode dispatch of poly, rounded to pol with pixel area ifarea1, by
// its kind.
scan_result brfscan5(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                     const pol_t& pol, std::int32_t ifarea1, const scan_target& out);

// View-factor dispatch of poly, rounded to pol with pixel area ifarea1, by
// its kind (no rough soil: every porous value from 0.1 up is a crown).
scan_result gapscan5(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                     const pol_t& pol, std::int32_t ifarea1, const scan_target& out,
                     const pair_counting& pairs);

// Sub-scene entry: as polyf2new, but the pictures receive the draw code
// idraw (the signed id of a member of the sub-scene, or the occluder code
// -(N+1)), while the kind and the elements are those of polygon |poly.ics|.
// Porous polygons are always drawn as elements (never as points); a trunk
// face or sub-leaf reaching outside the picture is skipped with its
// crsubleaf entry left at 0; a soil triangle across the picture's border
// keeps its pixels inside; 0.9 < plai <= 0.99 and vertical porous polygons
// draw nothing.
scan_result polyf2new_sub(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                          std::int32_t idraw, const scan_target& out);

// polyf2new_sub for a polygon that reaches beyond the picture. A solid
// polygon is cut to the picture in floating point and drawn as the fan of
// triangles of the cut (see raster/clip.hpp): its pixels inside the picture
// are drawn and counted, and corners far off the picture never become
// integers. A porous polygon goes to polyf2new_sub, whose elements beyond the
// picture are skipped and whose soil triangles are cut to the picture.
scan_result polyf2new_sub_clipped(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                                  std::int32_t idraw, const scan_target& out);

// Kind dispatch of polyf2new_sub for poly rounded to pol (pixel area ifarea1).
scan_result brfscan5_sub(state::sharedef& s, const view_dir& view, const projected_polygon& poly,
                         std::int32_t idraw, const pol_t& pol, std::int32_t ifarea1, const scan_target& out);

// The projections of a run, for check_element_lists.
struct listed_kinds {
  bool view_factors = false;  // the view-factor projection (newpf2new)
  bool pictures = false;      // the picture projections (polyf2new, polyf2new_sub)
  bool points = false;        // crowns drawn as points where the gap options ask for it
  float scale = 0.0f;         // pixels per metre that the projections draw at
};

// Lists once the sub-leaves of every polygon that the projections of `kinds`
// draw as a crown or leaf layer, and, with points, the first points of each
// such crown that the gap options draw as points: the stops of the sub-leaf
// lister ("no place found for sub-leaf ...") and of the point renderer ("no
// point falls inside polygon") come here, before a run removes a file or
// writes a product. Nothing else stops: trunk faces and soil cells always list. The state
// is left as it was, so the run's results are those of a run without the check.
void check_element_lists(state::sharedef& s, std::int32_t npoly, const listed_kinds& kinds);

// Names on the console each trunk object that the projections of `kinds`
// draw as a trunk and that stands on no texture disc (its category has none
// in "texture.in", or there is no "texture.in"): it is drawn as nothing, and
// the run goes on.
void name_undrawn_trunks(const state::sharedef& s, std::int32_t npoly, const listed_kinds& kinds);

// Lists the sub-leaves of polygon p into list, as check_element_lists does,
// where a projection of `kinds` draws it as a crown or leaf layer of
// sub-leaves (not as points); false, with nothing listed or the listing
// not drawn, for any other polygon. The state is left as it was.
bool list_drawn_crown(state::sharedef& s, std::int32_t p, const listed_kinds& kinds,
                      porous::element_list& list, porous::leaf_listing& listed);

// What the texture discs of crown p can change of sub-leaves, listed as the
// projections of `kinds` list them, that reach farther than `reach` m from
// the scene centre, which is all the pictures of the view factors can hold
// (porous::beyond_reach).
porous::reach_advice crown_beyond_reach(state::sharedef& s, std::int32_t p, const listed_kinds& kinds,
                                        float reach);

// Sub-leaf `row` of a crown listed as `listed`, projected toward view as the
// view-factor and picture projections project it, into the pictures of s
// widened by grow pixels on every side at the same pixel scale (the scene
// centre grow pixels farther from their first column and row): 0 where the
// scan draws it, else, where the scan refuses it as outside and draws none
// of its pixels, how many pixels its corners lie beyond those pictures (at
// least 1).
std::int32_t element_overshoot(const state::sharedef& s, const view_dir& view,
                               const std::array<float, 6>& row, const porous::leaf_listing& listed,
                               std::int32_t grow);

}  // namespace raster
