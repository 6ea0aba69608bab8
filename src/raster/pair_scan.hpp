// View-factor scan conversion: the polygon is drawn into the id and depth
// images as by pf00new, and every pixel where it meets a polygon already in
// the picture reports one facet pair to the view-factor pair table.
//
// Signs of a reported pair (new = the drawn id with its image sign, owner =
// the id already in the pixel; the table orders the two itself):
//   row span, new strictly nearer     (-new, owner), pixel taken
//   row span, new equal or farther    (new, -owner), pixel kept
//   horizontal bottom or top edge     (-new, owner), depth-tested write
//   vertex rule, vertex 1 of a large
//   polygon, small-polygon pixels     (-new, owner), pixel taken
// Empty pixels report nothing.
//
// Routines: `pf01new`, `delhori01`.
#pragma once

#include <array>
#include <cstdint>

#include "raster/images.hpp"
#include "raster/pair_table.hpp"
#include "state/shared_state.hpp"

namespace raster {

// Where the pairs of one projection go: the pair table of the shared state,
// its capacity, the projection's fill counter and the polygon count N (ids
// above N are replica ids, folded back by the table).
struct pair_sink {
  state::sharedef& s;
  std::int32_t maxpoly;   // N
  std::int64_t maxhash;   // capacity of the pair table
  std::int32_t& itest1;   // fill counter of the running projection
  std::int32_t jjc;       // N: ids above it are replica ids

  // Reports one pixel of the pair; returns the table entry that holds it, 0
  // when none does (see addq).
  std::int64_t operator()(std::int32_t first, std::int32_t second) const {
    return pairtab::addq(s, maxpoly, maxhash, first, second, 1, itest1, jjc);
  }
};

// Draws polygon ics2 and reports its facet pairs. Arguments as pf00new
// (codes[l-1] is the edge code of edge l); jarea counts every span pixel,
// taken or not, plus every painted vertex or small-polygon pixel. A row
// span leaves out an end mark always, and a boundary pixel on an edge mark
// every second row, each end alternating by itself.
void pf01new(const scan_images& img, const pol_t& pol, const std::array<float, 4>& zp, int nl,
             std::int32_t ics2, std::int32_t& jarea, const pair_sink& pairs, std::int32_t& ibase,
             const std::array<std::int32_t, 4>& vcount, const std::int32_t* codes, bool& outside,
             std::int32_t& ifarea1);

// Horizontal edge from column x1 to x2 on picture row yy, drawn sparsely:
// nothing unless it covers three pixels or more; then every second column
// from one past its left end (bottom row of the box: ibottom advanced, the
// omission state set to ilomit = 0, iromit = 1) or from two past it (any
// other row: mdify1 lowered, so the row scan stops one row earlier), up to
// one before its right end. Each visited pixel with an owner reports
// (-new, owner) whatever the depths, then gets the depth-tested write.
void delhori01(const scan_images& img, std::int32_t x1, std::int32_t x2, std::int32_t yy, std::int32_t miny1,
               std::int32_t& mdify1, std::int32_t& ibottom, std::int32_t& jarea, std::int32_t& ilomit,
               std::int32_t& iromit, std::int32_t ics, std::int32_t invics, const pair_sink& pairs, float fa,
               float fb, float fc);

}  // namespace raster
