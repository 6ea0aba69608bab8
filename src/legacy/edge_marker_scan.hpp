// Members of the scan-conversion family that no program runs: the edge marker that
// marks every pixel of an edge, the id-only rasteriser built on it that the
// light profile fills its shadow pieces with, and its view-factor form that
// reports to the pair table every pixel it draws over another polygon.
//
// Routines: `drlin`, `pf00`, `pf01`.
#pragma once

#include <cstdint>

#include "raster/images.hpp"
#include "raster/pair_scan.hpp"

namespace raster {

// Marks every cell of the edge from local cell (x1, y1) to (x2, y2) of the
// edge work image with marker (vertical and horizontal runs whole, other
// edges stepped along their longer axis), and both end cells with -|marker|.
void drlin(std::int32_t x1, std::int32_t y1, std::int32_t marker, std::int32_t x2, std::int32_t y2,
           std::int32_t* pad, std::int32_t npad);

// Draws a polygon of 3 or 4 vertex pixels with id ics into img.pic without
// depth image: edges marked with drlin (-ibase for an edge whose code is 1),
// each row filled between its outermost marks, vertex pixels painted as the
// edge codes claim them. codes[l - 1] is the code of edge l. jarea is the
// pixel count, printed after the polygon; ibase advances by 1. A polygon off
// the picture or wider than the edge work image is not drawn.
void pf00(const scan_images& img, const pol_t& pol, int nl, std::int32_t ics, std::int32_t& ibase,
          const std::int32_t* codes, std::int32_t& jarea);

// The view-factor form of pf00: the same edge marks, row fills between the
// outermost marks and vertex pixels, without depth image. Every drawn pixel
// that already has an owner reports (-ics, owner) to the pair table, whatever
// lies nearer, and the polygon takes it. The vertex pixels lie in the row
// spans, so each one painted reports the polygon meeting itself. jarea counts
// the span pixels; ibase advances by 1. A polygon off the picture or wider
// than the edge work image is not drawn, jarea 0, with the line "could not
// draw polygon".
//
// Warnings, each one free-format line: "garbage!" for an edge code above 12
// (as pf00); "Error 1" for a row of the box in which the left search finds
// no mark and "Error 2" for one in which the right search finds none (the
// conditions of the depth-buffered converters; the row is skipped). drlin
// marks every row an edge passes through, so neither row warning arises
// from a polygon of joined edges: they guard the scan, as in its siblings.
void pf01(const scan_images& img, const pol_t& pol, int nl, std::int32_t ics, std::int32_t& ibase,
          const std::int32_t* codes, std::int32_t& jarea, const pair_sink& pairs);

}  // namespace raster
