// Shared vertices and edges: merges the vertex slots whose coordinates fall
// in one cell of a 1/100-pixel grid into one representative vertex, counts
// the polygon corners meeting there, lists the polygons, and gives every
// polygon edge its skips code (1: repeats an earlier edge; otherwise 2 when
// it paints the vertex pixel of its first end, plus 4 for its second end),
// so that every representative vertex is painted by exactly one edge.
//
// Edge l of a polygon with nl corners in slots j0 + 1 .. j0 + nl is filed
// under slot j0 + l; it joins corner l to corner l + 1, and the closing edge
// l = nl joins corner 1 (its first end) to corner nl.
//
// Routines: `markp`, `heaps`, `ngt`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/shared_state.hpp"

namespace scene {

// Compares the quantised coordinates (nint(a * coordinate), x then y then z)
// of the vertices zpoint[indx[i]] and zpoint[indx[j]]: 1 when the first is
// greater, -1 when smaller, 0 when equal.
std::int32_t ngt(float a, const std::vector<state::point3>& za, const std::vector<std::int32_t>& zpoint,
                 const std::vector<std::int32_t>& indx, std::int32_t i, std::int32_t j);

// Heap sort of the slots 1..n into indx[1..n], ascending by quantised
// coordinates; the order among equal ones is the one this heap procedure
// gives, which decides the representatives.
void heaps(float a, std::vector<std::int32_t>& indx, const std::vector<std::int32_t>& zpoint,
           const std::vector<state::point3>& za, std::int32_t n);

// The vertex merge and edge codes over vertex slots 1..jj of s:
//   a       quantisation factor: 100 times the pixel scale, so the grid
//           step is 1/100 pixel
//   jjc     in: the polygon count N; out: the number of polygons listed
//   maxcoef capacity of the pair table (not used: the edge keys have
//           their own scratch; indx and marker serve as scratch)
// Results: s.zpoint, s.vertexcount, s.ind, s.skips. Stops with
// "too many polygons." when the slots hold more polygons than N.
void markp(state::sharedef& s, std::int32_t maxpoint, std::int32_t jj, std::int32_t& jjc, float a,
           std::int64_t maxcoef);

// Steps of the run sequence between the scene reader and the polygon
// information pass: the pixel mapping (scale2), its report line
// "    >>a,b,c,d=", and the vertex and edge sharing quantised with 100 a.
void map_and_share(state::sharedef& s, std::int32_t maxpoint, std::int32_t jj, std::int32_t& npoly,
                   std::int64_t maxhash, float& a, float& b, float& c, float& d, float& delx, float& dely,
                   float dx, float dy, const std::array<float, 4>& smin, const std::array<float, 4>& smax);

}  // namespace scene
