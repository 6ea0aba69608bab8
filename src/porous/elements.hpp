// Element lists of porous objects: the sub-leaves of porous crowns and leaf
// layers, the texture discs of heterogeneous objects, the trunk faces of trunk
// objects and the cells of rough soil. Every lister rebuilds its list from the
// shared state on each call (fixed seeds make it reproducible) and keeps
// nothing between calls.
//
// Routines: `list_porous_leaf`, `list_porous_leaf01`, `list_porous_leaf02`, `list_hetobj_leaf`,
// `list_porous_trunk`, `list_sub_soil`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/shared_state.hpp"

namespace porous {

// Largest number of rows of an element list.
inline constexpr std::int32_t max_elements = 3000;

// Element list: row j = 1..3000, columns 1..5 (row 0 and column 0 unused):
// [1] x, [2] y, [3] z of the element centre (m), [4] inclination (zenith
// angle of the element normal) and [5] azimuth (radians). A lister writes
// rows 1..num_leaf and leaves the others as they were.
using element_list = std::array<std::array<float, 6>, max_elements + 1>;

// Square sub-leaves of the porous crown or leaf layer |ics|: nl the polygon's
// vertex count, flen = fwd the sub-leaf side (m), num_leaf the count (at
// least 1, at most nmaxnumleaf). Count 0 and nothing else set for id 0 or
// while mustgap is set; for fewer than 3 vertices or a vertical plane only nl
// is set besides the count. Seeds the generator with |ics| + 1000.
void list_porous_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list);

// What list_porous_leaf gives besides its list.
struct leaf_listing {
  std::int32_t nl = 0;   // vertex count of the polygon
  std::int32_t num = 0;  // sub-leaves listed
  float flen = 0.0f;     // sub-leaf side, m (0 where nothing is listed)
  float fwd = 0.0f;      // the same
};

// The sub-leaves of polygon p listed into list (a work list that the caller
// keeps for all the polygons it checks) as list_porous_leaf lists them,
// without its console line, so that a run can meet the stop of a sub-leaf
// with no place before it changes any file; the state is left as it was
// found (the generator, its seed, the clumping value).
leaf_listing check_porous_leaf(state::sharedef& s, std::int32_t p, element_list& list);

// How far (m) from the scene centre xvw the corners of sub-leaf `row` of a
// listing reach at most: its centre's distance and half its diagonal.
double corner_reach(const state::sharedef& s, const std::array<float, 6>& row, const leaf_listing& listed);

// A length as the stops of sub-leaves quote it: three significant digits.
std::string three_digits(double v);

// How the stops of sub-leaves beyond the pictures of the view factors
// measure them: "<far> m from the centre of the scene, beyond the <reach> m
// that the pictures of the view factors can hold", three digits each.
std::string beyond_pictures(double far, double reach);

// What the texture discs of a crown can change of sub-leaves that reach
// beyond the pictures of the view factors.
struct reach_advice {
  std::string advice;     // the record and the value that keep them within; empty where no disc value does
  bool gathered = false;  // texture discs gather the crown's sub-leaves in clumps
  double least = 0.0;     // where they do: the farthest centre of its discs, with its layer, from xvw, m
  double far = 0.0;       // the farthest corner of its sub-leaves from the scene centre xvw, m
};

// The sub-leaves of crown p listed as check_porous_leaf lists them, for a
// crown whose sub-leaves reach farther than `reach` m from the scene centre
// xvw, which is all the pictures of the view factors can hold. Where texture
// discs gather them in clumps (a polygon crown with discs) and one reaches
// beyond, the advice names the record of "texture.in" of the disc and the
// radius that keeps its sub-leaves within (or the clumping value of
// "leaf_clump.in" that does, or, where no radius of one disc does, the discs
// and the radius that, given to each, does). It is empty where no disc
// gathers them, or where the centre of one of the crown's discs lies beyond
// (or so near the reach that no radius of a millimetre keeps them): only the
// pictures can then hold them.
reach_advice beyond_reach(state::sharedef& s, std::int32_t p, element_list& list, float reach);

// Texture discs of the heterogeneous object |ics| whose centres lie inside
// it: rows (x, y, z on the plane, 0, 0), flen = fwd = radius of the first.
// Without textures (or in the base mode) the count is 1 and nothing else set.
void list_hetobj_leaf(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                      std::int32_t& num_leaf, element_list& list);

// Six vertical faces of a hexagonal prism around every texture disc of the
// trunk object |ics|: flen the radius of the last disc (face width), fwd the
// face height plsize / 100 (m), num_leaf = 6 per disc. The prism is open at
// both ends: sun entering its top lights the inner side of its far faces.
void list_porous_trunk(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                       std::int32_t& num_leaf, element_list& list);

// The texture discs that trunk object p stands on: those of its category up
// to the first whose offsets sum to 0 or less. None without "texture.in", for
// a category that it gives no disc, or while one polygon is drawn alone (base
// mode): the trunk object is then drawn as nothing.
std::int32_t trunk_discs(const state::sharedef& s, std::int32_t p);

// 3 x 3 cells of the rough-soil polygon |ics|: rows 5c - 4 .. 5c - 1 the
// corners of cell c on the plane, row 5c its apex (columns 1..3 only);
// num_leaf = 45, flen = sqrt(area / 9), fwd = height * flen. Seeds the
// generator with |ics| + 100000.
void list_sub_soil(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                   std::int32_t& num_leaf, element_list& list);

// ---------------------------------------------------------------- earlier listers no mode calls

// Up to 50 sub-leaves of at least 8 pixels each; gives up with the line
// "wrong listing for " and the polygon number after 50 attempts in a row
// that place nothing (the count then holds the sub-leaves placed).
void list_porous_leaf01(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list);

// Up to 2000 sub-leaves (nmaxnumleaf) of at least 25 pixels each, without
// texture discs; seed |ics| + 100000.
void list_porous_leaf02(state::sharedef& s, std::int32_t& nl, std::int32_t ics, float& flen, float& fwd,
                        std::int32_t& num_leaf, element_list& list);

}  // namespace porous
